/*
 * Runs MessageStore against real ini files and checks both its answers and the values it leaves on
 * disk. Policies pushed into a user's directory are read back, which also clears out those outside
 * their validity window; the remaining ones are converted and given a state by id. That state is a
 * list of four texts (end, match count, counter, image file name), which advanceDisplayCounter and
 * writeShownState move on until the message is no longer pending. Device entries live in a file of
 * their own, which maps a message hash to its end.
 */
#include "messages/MessageStore.h"
#include "messages/PolicyConversion.h"

#include "MessageTestSupport.h"
#include "TestDataLocation.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <QtTest>

using namespace MessageTestSupport;

class tst_MessageStore : public QObject
{
    Q_OBJECT

private:
    static QByteArray json(const char* text) { return QByteArray(text).replace('\'', '"'); }

    static QByteArray window(qint64 from, qint64 end, const QByteArray& id = "x")
    {
        return "{\"id\":\"" + id + "\",\"from\":" + QByteArray::number(from)
            + ",\"end\":" + QByteArray::number(end) + "}";
    }

    static QStringList ids(const QList<QJsonDocument>& documents)
    {
        QStringList result;
        for (const QJsonDocument& d : documents)
            result << d.object().value(QLatin1String("id")).toString();
        return result;
    }

    // What Qt itself writes for the same value, to compare the files byte for byte.
    static QByteArray qtWrites(const QString& key, const QVariant& value)
    {
        QTemporaryDir dir;
        const QString path = dir.path() + QStringLiteral("/reference.ini");
        {
            // QSettings is sure to have written its file once it is destroyed, so this scope must
            // close before the bytes are read.
            QSettings settings(path, QSettings::IniFormat);
            settings.setValue(key, value);
        }
        return readFile(path);
    }

    // What a load does with the pushed store: the valid documents, converted,
    // each given a state in the message store.
    static QList<OperationMessage> load(const QString& userDir)
    {
        QList<QJsonDocument> documents;
        MessageStore::readPushedMessages(userDir, documents);
        QList<OperationMessage> messages;
        for (const QJsonDocument& document : qAsConst(documents))
            messages.append(convertPolicy(document.object()).message);
        MessageStore(userDir).addStates(messages);
        return messages;
    }

private slots:
    // used says whether the document is returned, kept whether its entry is still in the store
    // afterwards. A document that parses but is not inside a valid window is removed, while a
    // value that cannot be parsed is skipped and left in place.
    void validityWindow_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("used");
        QTest::addColumn<bool>("kept");

        // The rows are built before the test runs on them, so the open limits lie an hour away and
        // a slow run does not carry a row across one.
        const qint64 now = nowMs();
        const qint64 hour = 3600000;
        QTest::newRow("inside") << window(now - hour, now + hour) << true << true;
        QTest::newRow("not yet begun") << window(now + hour, now + 2 * hour) << false << false;
        QTest::newRow("ended") << window(now - hour, now - 1) << false << false;
        // As a number this end would lie far ahead; as text it is not read, and the document is
        // handled like the next one, which has none.
        QTest::newRow("end as text")
            << json("{'id':'x','from':0,'end':'99999999999999'}") << false << false;
        QTest::newRow("no end") << json("{'id':'x','from':0}") << false << false;
        QTest::newRow("end beyond 64 bits")
            << json("{'id':'x','from':0,'end':1e300}") << true << true;
        // Spelled out by hand because window() takes qint64 and cannot carry -1e300.
        QTest::newRow("from below 64 bits") << (QByteArray("{\"id\":\"x\",\"from\":-1e300,\"end\":")
                                                + QByteArray::number(now + hour) + "}")
                                            << true << true;
        QTest::newRow("top level array")
            << json("[{'id':'x','from':0,'end':1e300}]") << false << false;
        QTest::newRow("not JSON") << QByteArray("{\"id\":\"x\",\"from\":0,") << false << true;
        QTest::newRow("garbage bytes")
            << QByteArray("\x00\xff\xfe\x01\x80 binary", 13) << false << true;
        QTest::newRow("empty value") << QByteArray() << false << true;
        // The brackets are well formed but too deep for the parser, so the entry stays like the
        // other unreadable ones.
        QTest::newRow("nested beyond the parser's limit")
            << (QByteArray(5000, '[') + QByteArray(5000, ']')) << false << true;
        QTest::newRow("large document")
            << (QByteArray("{\"id\":\"x\",\"from\":0,\"end\":1e300,\"pad\":\"")
                + QByteArray(4 * 1024 * 1024, 'p') + "\"}")
            << true << true;
        QTest::newRow("non-ASCII text")
            << QString::fromUtf8("{\"id\":\"x\",\"from\":0,\"end\":1e300,\"name\":\"确定 ü\"}")
                   .toLocal8Bit()
            << true << true;
    }

    void validityWindow()
    {
        QFETCH(QByteArray, value);
        QFETCH(bool, used);
        QFETCH(bool, kept);
        TestDataLocation location;
        const QString dir = location.userDir(QStringLiteral("ann"));

        // A valid neighbour must load whatever its sibling holds.
        pushRaw(dir, QStringLiteral("neighbour"), window(0, nowMs() + 3600000, "n"));
        pushRaw(dir, QStringLiteral("candidate"), value);

        QList<QJsonDocument> documents;
        MessageStore::readPushedMessages(dir, documents);
        QCOMPARE(ids(documents).contains(QStringLiteral("x")), used);
        QCOMPARE(documents.size(), used ? 2 : 1);
        QCOMPARE(pushedKeys(dir).contains(QStringLiteral("candidate")), kept);
        QVERIFY(pushedKeys(dir).contains(QStringLiteral("neighbour")));
    }

    // Follows one message with match count 2 through its counter: -1 when new, 0 and 1 after the
    // first two counted actions, due on the third with the counter still at 1, and 2 once shown.
    // Where a step opens a new MessageStore, the counter has to come from the file.
    void stateLifecycle()
    {
        TestDataLocation location;
        const QString dir = location.userDir(QStringLiteral("ann"));

        QJsonObject policy
            = imagePolicy(QStringLiteral("m1"), QStringLiteral("http://127.0.0.1:9/pic.png"));
        policy.insert(QStringLiteral("matchCount"), 2);
        push(dir, policy);
        const QString end = QString::number(qint64(policy.value("end").toDouble()));

        const QList<OperationMessage> messages = load(dir);
        QCOMPARE(messages.size(), 1);
        const OperationMessage message = messages.first();
        const QStringList fresh = {end, "2", "-1", "pic.png"};
        QCOMPARE(storedState(dir, "m1").toStringList(), fresh);
        // Qt's own list notation, byte for byte.
        QCOMPARE(readFile(MessageStore::messageStorePath(dir)), qtWrites("m1", fresh));

        QVERIFY(MessageStore(dir).isPending(message));
        QVERIFY(!MessageStore(dir).advanceDisplayCounter(message));
        QCOMPARE(storedState(dir, "m1").toStringList().at(2), QStringLiteral("0"));

        // A reload keeps the counter.
        load(dir);
        QCOMPARE(storedState(dir, "m1").toStringList().at(2), QStringLiteral("0"));
        {
            // One store for several operations: each sees the one before.
            MessageStore store(dir);
            QVERIFY(!store.advanceDisplayCounter(message));
            // Due now: the entry waits one below until the popup is shown.
            QVERIFY(store.advanceDisplayCounter(message));
            QVERIFY(store.isPending(message));
        }
        QCOMPARE(storedState(dir, "m1").toStringList().at(2), QStringLiteral("1"));
        QVERIFY(MessageStore(dir).isPending(message));

        // Being shown sets the counter to the match count, and from then on the message is neither
        // pending nor counted; the reload below must not start it afresh.
        MessageStore(dir).writeShownState(message);
        QCOMPARE(storedState(dir, "m1").toStringList(), QStringList({end, "2", "2", "pic.png"}));
        QVERIFY(!MessageStore(dir).isPending(message));
        QVERIFY(!MessageStore(dir).advanceDisplayCounter(message));
        load(dir);
        QCOMPARE(storedState(dir, "m1").toStringList().at(2), QStringLiteral("2"));
    }

    // A state that already exists under the id is left alone by a load, so the old count and image
    // name remain although the policy now says 5 and b.png.
    void resentPolicyKeepsStoredMatchCount()
    {
        TestDataLocation location;
        const QString dir = location.userDir(QStringLiteral("ann"));

        QJsonObject policy
            = imagePolicy(QStringLiteral("m1"), QStringLiteral("http://127.0.0.1:9/a.png"));
        policy.insert(QStringLiteral("matchCount"), 2);
        push(dir, policy);
        load(dir);

        policy.insert(QStringLiteral("matchCount"), 5);
        policy.insert(QStringLiteral("image"), QStringLiteral("http://127.0.0.1:9/b.png"));
        push(dir, policy);
        const QList<OperationMessage> resent = load(dir);
        QCOMPARE(storedState(dir, "m1").toStringList().mid(1), QStringList({"2", "-1", "a.png"}));

        // The first counted action writes the new policy's values.
        QVERIFY(!MessageStore(dir).advanceDisplayCounter(resent.first()));
        QCOMPARE(storedState(dir, "m1").toStringList().mid(1), QStringList({"5", "0", "b.png"}));
    }

    // pending and due are the answers of isPending and advanceDisplayCounter, and after is the
    // state left behind. A state that is too short or not made of numbers must be refused without
    // being rewritten.
    void storedStates_data()
    {
        QTest::addColumn<QVariant>("state");
        QTest::addColumn<bool>("pending");
        QTest::addColumn<bool>("due");
        QTest::addColumn<QVariant>("after");

        const QVariant single = QStringLiteral("5");
        QTest::newRow("one item") << single << false << false << single;
        const QVariant three = QStringList({"1", "3", "0"});
        QTest::newRow("three items") << three << false << false << three;
        const QVariant texts = QStringList({"x", "y", "z", "w"});
        QTest::newRow("items not numbers") << texts << false << false << texts;
        // The message itself asks for 4, so being due shows that the stored 0 decides. The state
        // stays as it is, since a due message is not counted further until it is shown.
        QTest::newRow("match count 0 is due at once")
            << QVariant(QStringList({"1", "0", "-1", "f"})) << true << true
            << QVariant(QStringList({"1", "0", "-1", "f"}));
        // The counter -1 is not below the match count -1, so nothing is pending.
        const QVariant negative = QStringList({"1", "-1", "-1", "f"});
        QTest::newRow("negative match count") << negative << false << false << negative;
        // The stored counter goes from 0 to 1, while the other items are taken from the message:
        // 1, 3 and f become 7, 4 and pic.png.
        QTest::newRow("counting") << QVariant(QStringList({"1", "3", "0", "f"})) << true << false
                                  << QVariant(QStringList({"7", "4", "1", "pic.png"}));
        QTest::newRow("no state") << QVariant() << false << false << QVariant();
    }

    void storedStates()
    {
        QFETCH(QVariant, state);
        QFETCH(bool, pending);
        QFETCH(bool, due);
        QFETCH(QVariant, after);
        TestDataLocation location;
        const QString dir = location.userDir(QStringLiteral("ann"));
        // The row without a state passes an invalid variant, and nothing is written. The settings
        // object must be gone before MessageStore opens the same file.
        if (state.isValid()) {
            QSettings store(MessageStore::messageStorePath(dir), QSettings::IniFormat);
            store.setValue(QStringLiteral("m1"), state);
        }

        OperationMessage message;
        message.id = QStringLiteral("m1");
        message.end = 7;
        message.matchCount = 4;
        message.imageFileName = QStringLiteral("pic.png");
        QCOMPARE(MessageStore(dir).isPending(message), pending);
        QCOMPARE(MessageStore(dir).advanceDisplayCounter(message), due);
        QCOMPARE(storedState(dir, "m1"), after);
    }

    void deviceEntry()
    {
        TestDataLocation location;
        const QString root = location.messageRoot();

        OperationMessage message;
        message.messageHash = QStringLiteral("h-1");
        // Needs more than 32 bits, so a narrowing on the way to the file would show.
        message.end = 1712345678901;
        MessageStore::writeDeviceEntry(root, message);
        // The name is appended without a separator, so the root has to bring its own.
        QCOMPARE(MessageStore::deviceStorePath(root), root + "deviceMessage.ini");
        QCOMPARE(readFile(MessageStore::deviceStorePath(root)),
                 qtWrites(QStringLiteral("h-1"), QStringLiteral("1712345678901")));
        QCOMPARE(MessageStore::deviceKeys(root), QSet<QString>({"h-1"}));
    }
};

QTEST_GUILESS_MAIN(tst_MessageStore)
#include "tst_messagestore.moc"
