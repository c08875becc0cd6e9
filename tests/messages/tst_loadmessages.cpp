/*
 * Puts message policies into a user's store, lets the service load them, and compares the list,
 * the state store, the log and the downloads with what the store holds. Policies get there through
 * the tarn-push program, the push and pushRaw helpers, or text appended by hand. A load reads the
 * directory chosen by the context, so setContext comes before loadMessages. The list follows the
 * order of the store's keys, while states are filed under message ids. Downloads and reports need
 * a running event loop, so they are awaited with the QTRY macros.
 */
#include "service/TarnOperationMessageService.h"

#include "ServiceInternals.h"

#include "messages/TarnFileDownloader.h"

#include "MessageTestSupport.h"
#include "ServiceFixture.h"
#include "TestDataLocation.h"
#include "TestHttpServer.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace MessageTestSupport;

class tst_LoadMessages : public QObject
{
    Q_OBJECT

private:
    // Keeps the order of the list, so comparing the result checks the sorting as well as the
    // content. A message without an id shows up as an empty string instead of being left out.
    static QStringList ids(const TarnOperationMessageService& service)
    {
        QStringList result;
        for (const OperationMessage& m : ServiceInternals::messageList(service))
            result << m.id;
        return result;
    }

private slots:
    // A policy pushed with tarn-push is loaded, gets its state and its file, and
    // its read report reaches the message server.
    void pushedPolicyEndToEnd()
    {
        ServiceFixture fixture;
        ScriptedReply picture;
        // The length counts bytes, not escape characters: one for \x89, three for PNG, one space
        // and seven for "picture" make 12.
        picture.body = QByteArray("\x89PNG picture", 12);
        picture.contentType = "image/png";
        fixture.server.setReply("GET", "/img/pic.png", picture);
        ScriptedReply answer;
        answer.body = "{\"code\":0,\"msg\":\"ok\",\"data\":{\"result\":true}}";
        fixture.server.setReply("POST", "/read", answer);
        fixture.configure({{"LogEnable", true},
                           {"OperationMessageServer", fixture.server.baseUrl()},
                           {"ReadReportCode", "24680"}});
        TarnOperationMessageService& service = fixture.startService();
        // Account selects the directory the load reads; MossID and Version come back in the read
        // report as gid and clientVer.
        service.setContext(QVariantMap {{"Account", "ann"}, {"MossID", "u-1"}, {"Version", "6.2"}});

        const QJsonObject policy = imagePolicy("m1", fixture.server.url("/img/pic.png"));
        QTemporaryDir files;
        const QString policyPath = files.filePath("m1.json");
        {
            // The braces close the file, which flushes it, before the other process reads it.
            QFile file(policyPath);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QJsonDocument(policy).toJson());
        }
        QProcess push;
        // QStringLiteral needs a literal, so TARN_PUSH_PATH has to expand to a quoted string. The
        // account must match the one in the context, or the load would look in another directory.
        push.start(QStringLiteral(TARN_PUSH_PATH), {"add", policyPath, "--account", "ann"});
        QVERIFY(push.waitForFinished(30000));
        QCOMPARE(push.exitCode(), 0);

        service.loadMessages();
        QCOMPARE(ids(service), QStringList({"m1"}));
        QCOMPARE(ServiceInternals::fncodeHash(service).value("%-Main-QPushButton-OK"),
                 QStringLiteral("F1"));
        const QString dir = fixture.location.userDir("ann");
        // The JSON number is a double, and QString::number on a double would give six significant
        // digits with an exponent. Going through qint64 yields the plain decimal text that the
        // state holds.
        const QString end = QString::number(qint64(policy.value("end").toDouble()));
        // A state is a list of four strings, with the end time first and the file name last. It is
        // expected straight after the load, without waiting for the picture.
        QCOMPARE(storedState(dir, "m1").toStringList(), QStringList({end, "1", "-1", "pic.png"}));

        QTRY_COMPARE(readFile(dir + "pic.png"), picture.body);
        // The file can be on disk before its downloader has been taken off the list, so this needs
        // a wait of its own. The local path is compared after both.
        QTRY_VERIFY(ServiceInternals::downloaders(service).isEmpty());
        QCOMPARE(ServiceInternals::messageList(service).first().imageLocalPath, dir + "pic.png");

        // Calls the slot by name; invokeMethod returns false if no slot takes two strings. The
        // receiver lives in this thread, so the slot has run by the time the call returns, but the
        // request it sends still needs the event loop.
        QVERIFY(QMetaObject::invokeMethod(&service, "slotHandlePopupAction", Q_ARG(QString, "m1"),
                                          Q_ARG(QString, "close")));
        QTRY_COMPARE(fixture.server.requestCount("/read"), 1);
        const RecordedRequest report = fixture.server.requests("/read").first();
        // The comparison is byte for byte, so the order of the fields counts, and the client JSON
        // is expected with its braces and quotes unescaped. cloudVer and location stay empty with
        // the context given above.
        const QByteArray body = "id=m1&gid=u-1&type=close&client={\"clientVer\":\"6.2\","
                                "\"cloudVer\":\"\",\"location\":\"\"}&loch=true";
        QCOMPARE(report.body, body);
        // Base64 of the configured ReadReportCode, with no scheme word in front.
        QCOMPARE(report.header("Authorization"), QByteArray("MjQ2ODA="));
        QCOMPARE(report.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));

        // The fourth entry depends on the server's answer, so the count is awaited before the
        // whole log is compared.
        QTRY_COMPARE(logEntries(fixture.location.messageRoot()).size(), 4);
        // The first context names where the module looks, once.
        QCOMPARE(
            logEntries(fixture.location.messageRoot()),
            QStringList(
                {"MessageRoot: " + fixture.location.messageRoot() + "    UserMessageDir: " + dir,
                 "MessagePolicyReply: "
                     + QString::fromUtf8(QJsonDocument(policy).toJson(QJsonDocument::Compact)),
                 "SendReadMessageRequest: " + fixture.server.url("/read") + "?"
                     + QString::fromUtf8(body),
                 "ReadMessageReply: " + QString::fromUtf8(answer.body)}));
    }

    // With MessageDisable set, a load must leave memory and disk as they were: no list, no
    // downloads, no state store, and no clearing of expired entries from the pushed store.
    void messageDisableStopsEverything()
    {
        ServiceFixture fixture;
        const QString dir = fixture.location.userDir();
        QJsonObject expired = imagePolicy("old", "http://127.0.0.1:9/old.png");
        // One millisecond after the epoch, so the entry has long expired. An enabled load would
        // remove it from the store, which makes the unchanged bytes below proof that the load
        // stopped before that step.
        expired.insert("end", 1.0);
        push(dir, expired);
        push(dir, imagePolicy("m1", "http://127.0.0.1:9/pic.png"));
        const QByteArray pushedBefore = readFile(dir + "operationMessage_LOCHMSG.ini");

        fixture.configure({{"LogEnable", true}, {"MessageDisable", true}});
        TarnOperationMessageService& service = fixture.startService();
        service.setContext(QVariantMap());
        service.loadMessages();
        QVERIFY(ServiceInternals::messageList(service).isEmpty());
        QVERIFY(ServiceInternals::downloaders(service).isEmpty());
        QCOMPARE(readFile(dir + "operationMessage_LOCHMSG.ini"), pushedBefore);
        QVERIFY(!QFileInfo::exists(dir + "operationMessage.ini"));
        // Only the directories, written by the context.
        QCOMPARE(logEntries(fixture.location.messageRoot()),
                 QStringList({"MessageRoot: " + fixture.location.messageRoot()
                              + "    UserMessageDir: " + dir}));

        // Messages loaded while enabled stay in memory once disabled.
        {
            // The config object lives until the closing brace, so just the load inside this block
            // runs with it. That load drops "old" and keeps "m1".
            ScopedServerConfig enabled;
            service.loadMessages();
        }
        QCOMPARE(ids(service), QStringList({"m1"}));
        service.loadMessages();
        QCOMPARE(ids(service), QStringList({"m1"}));
    }

    // One bad entry must not keep its neighbours from loading. The entries differ in where they
    // fail: text that does not parse, JSON that is no object, numbers out of range, a missing id
    // and unusual keys.
    void badEntriesBesideValidOnes()
    {
        ServiceFixture fixture;
        TarnOperationMessageService& service = fixture.startService();
        service.setContext(QVariantMap());
        const QString dir = fixture.location.userDir();
        const QString storePath = dir + "operationMessage_LOCHMSG.ini";
        const qint64 later = nowMs() + 3600000;

        push(dir, imagePolicy("valid", "http://127.0.0.1:9/valid.png"));
        // The explicit length is needed because the first byte is zero; without it the literal
        // would count as empty.
        pushRaw(dir, "garbage", QByteArray("\x00\x01\xfe\xff\x80", 5));
        pushRaw(dir, "notjson", "{\"id\":\"notjson\",");
        pushRaw(dir, "array", "[1,2,3]");
        // Nested far deeper than Qt's JSON parser accepts, so it fails to parse and is kept like
        // "notjson", whereas the small array above parses and is removed.
        pushRaw(dir, "deep", QByteArray(100000, '[') + QByteArray(100000, ']'));
        pushRaw(dir, "huge",
                "{\"id\":\"huge\",\"from\":0,\"end\":" + QByteArray::number(later) + ",\"pad\":\""
                    + QByteArray(8 * 1024 * 1024, 'x') + "\"}");
        // These doubles do not fit the integer fields, and a plain cast of such a value is
        // undefined in C++. The checks below expect matchCount to fall back to 0 and end to stop
        // at the largest qint64.
        pushRaw(dir, "ranges",
                "{\"id\":\"ranges\",\"from\":-1e308,\"end\":1e308,\"matchCount\":1e20,"
                "\"createdAt\":-1e308}");
        pushRaw(dir, "noid", "{\"from\":0,\"end\":" + QByteArray::number(later) + "}");
        // QSettings treats the slash as a group separator, so the load has to reach keys inside
        // groups too. The id differs from the key to show which of the two is used where.
        pushRaw(dir, "group/key", "{\"id\":\"grouped\",\"from\":0,\"end\":1e300}");
        {
            // Written by hand: an entry with an empty key and one Qt cannot decode.
            QFile file(storePath);
            // QSettings refuses to set an empty key, so these lines are appended as text.
            QVERIFY(file.open(QIODevice::Append));
            file.write("\n[General]\n=@ByteArray({\"id\":\"emptykey\",\"from\":0,\"end\":1e300})\n"
                       "broken=@ByteArray(\n");
        }

        service.loadMessages();
        // Ordered by key: group/key, huge, noid, ranges, valid. The empty string is "noid", which
        // loads despite having no id, and neither hand-written entry appears.
        QCOMPARE(ids(service), QStringList({"grouped", "huge", "", "ranges", "valid"}));
        const OperationMessage ranges = ServiceInternals::messageList(service).at(3);
        QCOMPARE(ranges.matchCount, 0);
        QCOMPARE(ranges.end, std::numeric_limits<qint64>::max());

        // Text that cannot be parsed stays in the store, though it yields no message. Of the
        // pushed entries, "array" alone is gone.
        const QStringList kept = pushedKeys(dir);
        for (const char* key :
             {"valid", "garbage", "notjson", "deep", "huge", "ranges", "noid", "group/key"})
            QVERIFY2(kept.contains(key), key);
        QVERIFY(!kept.contains("array"));

        // States only for messages with an id; the valid one is ready to count.
        QCOMPARE(storedState(dir, "valid").toStringList().at(2), QStringLiteral("-1"));
        QSettings states(dir + "operationMessage.ini", QSettings::IniFormat);
        QCOMPARE(states.allKeys(), QStringList({"grouped", "huge", "ranges", "valid"}));
        QVERIFY(service.isMessagePending(ServiceInternals::messageList(service).last()));

        // A second run leaves the same list.
        service.loadMessages();
        QCOMPARE(ids(service), QStringList({"grouped", "huge", "", "ranges", "valid"}));
    }

    void laterRunsFollowTheStore_data()
    {
        QTest::addColumn<bool>("log");
        QTest::newRow("log off") << false;
        QTest::newRow("log on") << true;
    }

    // A later run gives what a first run over the same store would: changed texts, new,
    // removed and expired entries, the same text under another key.
    void laterRunsFollowTheStore()
    {
        QFETCH(bool, log);
        TestDataLocation location;
        // Declared before the service, as the location is, so that both outlive it when the locals
        // are destroyed in reverse order.
        ScopedServerConfig config({{"LogEnable", log}});
        TarnOperationMessageService service;
        service.setContext(QVariantMap());
        const QString dir = location.userDir();

        QJsonObject changing = imagePolicy("changing", "http://127.0.0.1:9/a.png");
        QJsonObject expiring
            = imagePolicy("expiring", "http://127.0.0.1:9/e.png", "%-Main-QPushButton-Soon", "F2");
        // The first two loads must be done within these 1.5 seconds, as both still expect this
        // message.
        expiring.insert("end", double(nowMs() + 1500));
        push(dir, changing);
        push(dir, expiring);
        push(dir, imagePolicy("removed", "http://127.0.0.1:9/r.png"));
        service.loadMessages();
        QCOMPARE(ids(service), QStringList({"changing", "expiring", "removed"}));
        // Nothing has changed since the first load, so the list must come out the same, without
        // doubled entries.
        service.loadMessages();
        QCOMPARE(ids(service), QStringList({"changing", "expiring", "removed"}));

        changing.insert("matchCount", 7);
        changing.insert("image", "http://127.0.0.1:9/b.png");
        changing.insert("fncodeList",
                        QJsonObject {{"describe", "%-Main-QPushButton-New"}, {"fncode", "F3"}});
        push(dir, changing);
        // The same id under a second key. Entries are not merged by id, so the list gets two
        // "changing" messages: the one under "changing" has matchCount 7, the one under "copy"
        // keeps the 1 that imagePolicy gives.
        pushRaw(dir, "copy",
                QJsonDocument(imagePolicy("changing", "http://127.0.0.1:9/b.png"))
                    .toJson(QJsonDocument::Compact));
        {
            // The QSettings destructor writes the removal to disk at the end of the block, before
            // the next load.
            QSettings store(dir + "operationMessage_LOCHMSG.ini", QSettings::IniFormat);
            store.remove("removed");
        }
        push(dir, imagePolicy("added", "http://127.0.0.1:9/n.png"));
        QTRY_VERIFY_WITH_TIMEOUT(nowMs() > qint64(expiring.value("end").toDouble()), 10000);

        service.loadMessages();
        QCOMPARE(ids(service), QStringList({"added", "changing", "changing"}));
        const QList<OperationMessage>& messages = ServiceInternals::messageList(service);
        QCOMPARE(messages.at(1).matchCount, 7);
        QCOMPARE(messages.at(1).imageFileName, QStringLiteral("b.png"));
        QCOMPARE(messages.at(1).fncode, QStringLiteral("F3"));
        QCOMPARE(messages.at(2).matchCount, 1);
        QCOMPARE(ServiceInternals::fncodeHash(service).value("%-Main-QPushButton-New"),
                 QStringLiteral("F3"));
        QVERIFY(!pushedKeys(dir).contains("expiring"));

        // Unchanged texts are logged again on the second run, and the expired entry adds no line
        // to the last: 3 + 3 + 3 = 9.
        const int replies = logEntries(location.messageRoot())
                                .filter(QRegularExpression("^MessagePolicyReply: "))
                                .size();
        // Three documents in each of the first two runs, three in the last.
        QCOMPARE(replies, log ? 9 : 0);
    }

    // A load that finds the same messages and a store left alone skips the states; whatever
    // changed the store or the messages in between, every message has its state after it.
    void statesFollowTheStore_data()
    {
        // The text selects a branch in the test below. "remove file" is handled by the final else,
        // so a new row needs a branch ahead of it.
        QTest::addColumn<QString>("change");
        QTest::newRow("state removed by another writer") << "remove state";
        QTest::newRow("store deleted") << "delete store";
        QTest::newRow("message added") << "add message";
        QTest::newRow("entry rewritten with another id") << "rewrite entry";
        QTest::newRow("file removed") << "remove file";
    }

    void statesFollowTheStore()
    {
        QFETCH(QString, change);
        TestDataLocation location;
        ScopedServerConfig config;
        TarnOperationMessageService service;
        service.setContext(QVariantMap());
        // Must be shorter than the 300 ms wait further down, or the store would not yet count as
        // settled.
        ServiceInternals::setSettleMs(service, 100);
        const QString dir = location.userDir();
        const QString storePath = dir + "operationMessage.ini";
        push(dir, imagePolicy("first", "http://127.0.0.1:9/first.png"));
        push(dir, imagePolicy("second", "http://127.0.0.1:9/second.png"));
        for (const char* name : {"first.png", "second.png"}) {
            // Opening for writing creates an empty file, which is enough for the picture to count
            // as present, so neither message starts a download.
            QFile file(dir + name);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        service.loadMessages();
        // Left alone past the settle time, the store and the directory are trusted from the
        // next load on.
        QTest::qWait(300);
        service.loadMessages();
        service.loadMessages();

        if (change == "remove state") {
            // The temporary QSettings is destroyed at the end of the statement, which writes the
            // change out before the next load.
            QSettings(storePath, QSettings::IniFormat).remove("second");
        } else if (change == "delete store") {
            QVERIFY(QFile::remove(storePath));
        } else if (change == "add message") {
            push(dir, imagePolicy("third", "http://127.0.0.1:9/third.png"));
        } else if (change == "rewrite entry") {
            // The key stays "first" while the id becomes "renamed". States are filed under ids, so
            // a look at the keys alone would miss that a new state is due.
            pushRaw(dir, "first",
                    QJsonDocument(imagePolicy("renamed", "http://127.0.0.1:9/first.png"))
                        .toJson(QJsonDocument::Compact));
        } else {
            QVERIFY(QFile::remove(dir + "second.png"));
        }
        service.loadMessages();

        QSettings store(storePath, QSettings::IniFormat);
        for (const OperationMessage& message : ServiceInternals::messageList(service)) {
            const QStringList state = store.value(message.id).toStringList();
            // Checked before at(2), which must not be called on a shorter list; a failing QCOMPARE
            // leaves the test.
            QCOMPARE(state.size(), 4);
            QCOMPARE(state.at(2), QStringLiteral("-1"));
        }
        QCOMPARE(ServiceInternals::messageList(service).size(), change == "add message" ? 3 : 2);
        if (change == "rewrite entry")
            QCOMPARE(ServiceInternals::messageList(service).at(0).id, QStringLiteral("renamed"));
        // Index 1 in every row: the keys sort as first, second, third, and the renamed message
        // still sits under "first".
        const OperationMessage second = ServiceInternals::messageList(service).at(1);
        QCOMPARE(second.id, QStringLiteral("second"));
        // A file gone is fetched again rather than taken for present.
        QCOMPARE(second.imageLocalPath.isEmpty(), change == "remove file");
        QCOMPARE(ServiceInternals::downloaders(service).contains("second.png"),
                 change == "remove file");
    }
};

// Supplies a QCoreApplication, whose event loop the network and the waiting macros need, without a
// GUI. The moc include after it is required because the Q_OBJECT class is defined in a source
// file.
QTEST_GUILESS_MAIN(tst_LoadMessages)
#include "tst_loadmessages.moc"
