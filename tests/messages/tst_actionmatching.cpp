// Action matching and popup dispatch: real stores in a fresh data location, real
// image popups, read reports received by a real local HTTP server.

#include "service/TarnOperationMessageService.h"

#include "messages/ActionMatching.h"
#include "messages/MessageStore.h"

#include "ServiceInternals.h"

#include "MessageTestSupport.h"
#include "ServiceFixture.h"
#include "TestContent.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPushButton>
#include <QtTest>

#include <memory>

using namespace MessageTestSupport;

namespace {

// Finds popups by class name through the meta-object system, so the string has to match the popup
// class exactly. After a mismatch the list would be empty and the tests that expect no popup would
// still pass.
QList<QWidget*> openPopups()
{
    QList<QWidget*> popups;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        // The visibility check drops popups that are closed but still waiting for deletion, so the
        // counts reflect what is on screen.
        if (widget->inherits("TarnOperationGraphPopup") && widget->isVisible())
            popups.append(widget);
    }
    return popups;
}

} // namespace

// Tests push policies into the account's store, call loadMessages(), replay actions with act() and
// then check three traces: visible popups, the counter in the state file and the reports the
// server received. The store must be filled before loadMessages(), and the account signed in
// before its messages are loaded.
class tst_ActionMatching : public QObject
{
    Q_OBJECT

private:
    // Replaced in init() and released in cleanup(), so stores, server and service are not carried
    // over from one data row to the next.
    std::unique_ptr<ServiceFixture> m_fixture;

    QString userDir(const QString& account = QString()) const
    {
        // Callers append file names directly to the result, so the path has to end with a
        // separator.
        return m_fixture->location.userDir(account);
    }

    // An image message whose picture is already in the user directory.
    QJsonObject message(const QString& id, const QString& fncode, double createdAt,
                        int matchCount = 0, const QString& account = QString())
    {
        // The describe key is the wildcard form of the action: fncode "F" gives
        // "%-Main-QPushButton-F", which the action "w-Main-QPushButton-F" finds once its first
        // field is replaced by "%".
        QJsonObject policy
            = imagePolicy(id, m_fixture->server.url(QStringLiteral("/img/") + id + ".png"),
                          QStringLiteral("%-Main-QPushButton-") + fncode, fncode);
        // Overrides the clock-based time, so tests can rank messages with small numbers such as 5
        // and 7.
        policy.insert(QStringLiteral("createdAt"), createdAt);
        // With a match count of n, n actions are counted and the next one opens the popup. The
        // default 0 therefore shows the message on the first action.
        policy.insert(QStringLiteral("matchCount"), matchCount);
        // The file name must be the id plus ".png", the name the stored state carries later. With
        // the picture in place before loading, the popup does not have to wait for a download.
        QFile file(userDir(account) + id + ".png");
        if (file.open(QIODevice::WriteOnly))
            file.write(TestContent::pngBytes(QSize(8, 8), Qt::red));
        return policy;
    }

    void setPushType(QJsonObject& policy, const QString& pushType)
    {
        // QJsonObject hands out nested objects by value, so the edited copy has to be inserted
        // again to take effect.
        QJsonObject window = policy.value(QStringLiteral("window")).toObject();
        window.insert(QStringLiteral("pushType"), pushType);
        policy.insert(QStringLiteral("window"), window);
    }

    void signIn(const QString& account)
    {
        // The MossID is the same for every account and comes back as "gid=U1" in the read reports.
        m_fixture->service->setContext(
            QVariantMap {{QStringLiteral("Account"), account},
                         {QStringLiteral("MossID"), QStringLiteral("U1")}});
    }

    void act(const QString& url)
    {
        const QDateTime now = QDateTime::currentDateTime();
        // The slot is invoked by name, and a wrong name or argument list makes the call return
        // false. The direct connection runs it before act() returns, so callers can check counters
        // and popups on the next line. A failing QVERIFY here leaves act() but not the calling
        // test, which runs on with the failure recorded.
        QVERIFY(QMetaObject::invokeMethod(m_fixture->service.get(), "onControlLogAction",
                                          Qt::DirectConnection, Q_ARG(QDateTime, now),
                                          Q_ARG(QDateTime, now), Q_ARG(QString, url)));
    }

    QStringList openedIds() const
    {
        QStringList ids;
        for (const RecordedRequest& request : m_fixture->server.requests(QStringLiteral("/read"))) {
            const QString body = QString::fromUtf8(request.body);
            // Close and click reports go to the same path and are skipped here. The ampersands on
            // both sides make the whole field match.
            if (body.contains(QStringLiteral("&type=open&")))
                ids << body.section(QLatin1Char('&'), 0, 0).mid(3);
        }
        return ids;
    }

    void closeAllPopups()
    {
        for (QWidget* popup : openPopups())
            popup->close();
        // Deferred deletions normally wait for the event loop to run. Delivering them here
        // destroys closed popups before the next step or the fixture's teardown.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

private slots:
    void init()
    {
        // The order matters: the server must be listening before its base URL goes into the
        // configuration, and both configuration and reply are set before the service starts.
        m_fixture.reset(new ServiceFixture);
        QVERIFY(m_fixture->server.isListening());
        // The report code returns Base64-encoded in the Authorization header, and the log has to
        // be enabled for urlsFindTheirFunctionCode().
        m_fixture->configure({
            {QStringLiteral("OperationMessageServer"), m_fixture->server.baseUrl()},
            {QStringLiteral("ReadReportCode"), QStringLiteral("12345")},
            {QStringLiteral("LogEnable"), true},
        });
        m_fixture->server.setReply(
            QStringLiteral("POST"), QStringLiteral("/read"),
            ScriptedReply {
                200, R"({"code":0,"msg":"","data":{"result":true}})", "application/json", {}, 0});
        m_fixture->startService();
        // Starts each test on the empty account, the one userDir() refers to when called without
        // an argument.
        signIn(QString());
    }

    void cleanup()
    {
        // Qt Test runs cleanup() after a failed test too, so a popup left open cannot be counted
        // by the next one. The popups go first because they can outlive the service.
        closeAllPopups();
        m_fixture.reset();
    }

    // The matching function alone, over a real message store: which message
    // answers, and that only its counter moves.
    void selectionOverAStore_data()
    {
        QTest::addColumn<QVariantList>("messages"); // createdAt, fncode, broadcast, state, expired
        QTest::addColumn<QStringList>("deviceKeys");
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("due");
        QTest::addColumn<QStringList>("counters"); // stored display counters afterwards

        // The defaults describe a pending, unexpired login-user message for the code "F", so each
        // row spells out just what makes it differ.
        const auto m = [](int createdAt, const QString& state = QStringLiteral("new"),
                          const QString& fncode = QStringLiteral("F"), bool broadcast = false,
                          bool expired = false) {
            return QVariantMap {{"createdAt", createdAt},
                                {"state", state},
                                {"fncode", fncode},
                                {"broadcast", broadcast},
                                {"expired", expired}};
        };
        // Message 1 has the later time, so its counter steps from -1 to 0 while the loser keeps
        // -1.
        QTest::newRow("newest wins")
            << QVariantList {m(5), m(7)} << QStringList() << 1 << false << QStringList {"-1", "0"};
        QTest::newRow("equal times: the first")
            << QVariantList {m(7), m(7)} << QStringList() << 0 << false << QStringList {"0", "-1"};
        QTest::newRow("created at 0 never")
            << QVariantList {m(0)} << QStringList() << -1 << false << QStringList {"-1"};
        QTest::newRow("another function code") << QVariantList {m(5, "new", "G")} << QStringList()
                                               << -1 << false << QStringList {"-1"};
        // The time 9 would win, but a counter of 2 has reached the match count of 2, so the older
        // pending message is chosen.
        QTest::newRow("shown is not pending") << QVariantList {m(9, "shown"), m(3)} << QStringList()
                                              << 1 << false << QStringList {"2", "0"};
        // Without a stored state the newer message is passed over, and no state is created for it:
        // its counter reads back as an empty string.
        QTest::newRow("no state") << QVariantList {m(9, "none"), m(3)} << QStringList() << 1
                                  << false << QStringList {"", "0"};
        QTest::newRow("window over") << QVariantList {m(9, "new", "F", false, true), m(3)}
                                     << QStringList() << 1 << false << QStringList {"-1", "0"};
        // Message 0 gets the hash "m0-hash", which is among the device keys, so the broadcast
        // gives way to the older message.
        QTest::newRow("broadcast seen on this device")
            << QVariantList {m(9, "new", "F", true), m(3)} << QStringList {"m0-hash"} << 1 << false
            << QStringList {"-1", "0"};
        QTest::newRow("broadcast not seen yet")
            << QVariantList {m(9, "new", "F", true), m(3)} << QStringList {"other"} << 0 << false
            << QStringList {"0", "-1"};
        // Counter 1 is one short of the match count 2, so the message is due. The selection leaves
        // the counter at 1; the step to 2 belongs to showing the popup.
        QTest::newRow("due now") << QVariantList {m(4, "due")} << QStringList() << 0 << true
                                 << QStringList {"1"};
    }

    void selectionOverAStore()
    {
        QFETCH(QVariantList, messages);
        QFETCH(QStringList, deviceKeys);
        QFETCH(int, index);
        QFETCH(bool, due);
        QFETCH(QStringList, counters);

        const QString dir = userDir();
        const qint64 now = nowMs();
        QList<OperationMessage> list;
        {
            // The inner scope destroys this QSettings, which writes the file out, before
            // MessageStore opens the same path.
            QSettings states(MessageStore::messageStorePath(dir), QSettings::IniFormat);
            for (int i = 0; i < messages.size(); ++i) {
                const QVariantMap row = messages.at(i).toMap();
                OperationMessage message;
                message.id = QStringLiteral("m%1").arg(i);
                message.messageHash = message.id + QStringLiteral("-hash");
                message.fncode = row.value("fncode").toString();
                message.pushType = row.value("broadcast").toBool() ? Broadcast : LoginUser;
                message.createdAt = row.value("createdAt").toInt();
                message.matchCount = 2;
                message.from = now - 60000;
                // An end one millisecond in the past is enough to count as over; the others stay
                // valid for an hour.
                message.end = row.value("expired").toBool() ? now - 1 : now + 3600000;
                const QString state = row.value("state").toString();
                if (state != QLatin1String("none")) {
                    // All messages have match count 2, so 2 stands for already shown, 1 for due on
                    // the next action and -1 for not yet counted.
                    const QString counter = state == QLatin1String("shown") ? "2"
                        : state == QLatin1String("due")                     ? "1"
                                                                            : "-1";
                    // The display counter is the third field, which is why the tests read
                    // value(2). The end time comes first, and the picture's file name last.
                    states.setValue(message.id, QStringList {"0", "2", counter, "f.png"});
                }
                list.append(message);
            }
        }

        {
            MessageStore store(dir);
            const ActionMatching::Selection selection
                = ActionMatching::select(list, QStringLiteral("F"), store,
                                         QSet<QString>(deviceKeys.cbegin(), deviceKeys.cend()));
            QCOMPARE(selection.index, index);
            QCOMPARE(selection.due, due);
        }
        // Holds for this table because a broadcast, where there is one, is the first message of
        // its row. A new row with a broadcast further down would need a different expectation.
        QCOMPARE(ActionMatching::needsDeviceKeys(list),
                 messages.first().toMap().value("broadcast").toBool());

        QStringList stored;
        // Reads the counters back from disk rather than from the store object. value(2) on a
        // message without state yields an empty string instead of an out-of-range access.
        for (const OperationMessage& message : qAsConst(list))
            stored << storedState(dir, message.id).toStringList().value(2);
        QCOMPARE(stored, counters);
    }

    void urlsFindTheirFunctionCode_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("fncode"); // empty: no match, no trace

        // Both "A-W-C-T" and "%-W-C-T" are in the table, so this row shows that the exact key
        // takes precedence over the wildcard.
        QTest::newRow("exact key") << "A-W-C-T"
                                   << "FA";
        QTest::newRow("wildcard key") << "B-W-C-T"
                                      << "FW";
        // The wildcard replaces the text up to the first dash and nothing more: "x-y-W-C-T"
        // becomes "%-y-W-C-T".
        QTest::newRow("dash inside the first field") << "x-y-W-C-T"
                                                     << "FY";
        // An empty first field is replaced as well, so "--QPushButton-OK" is looked up as
        // "%--QPushButton-OK".
        QTest::newRow("empty first field") << "--QPushButton-OK"
                                           << "FE";
        QTest::newRow("case counts") << "A-w-C-T"
                                     << "";
        QTest::newRow("no dash") << "AWCT"
                                 << "";
        // Neither "A-W-C-X" nor its wildcard form "%-W-C-X" is a key, so both lookups fail.
        QTest::newRow("wildcard itself unknown") << "A-W-C-X"
                                                 << "";
    }

    void urlsFindTheirFunctionCode()
    {
        QFETCH(QString, url);
        QFETCH(QString, fncode);
        const QList<QPair<QString, QString>> table = {
            {"A-W-C-T", "FA"}, {"%-W-C-T", "FW"}, {"%-y-W-C-T", "FY"}, {"%--QPushButton-OK", "FE"}};
        // imagePolicy() sets a match count of 1, so the single action below is counted but opens
        // no popup.
        for (const auto& entry : table)
            push(userDir(),
                 imagePolicy(QStringLiteral("id-") + entry.second, m_fixture->server.url("/i.png"),
                             entry.first, entry.second));
        m_fixture->service->loadMessages();
        // Entries written before the action are cut off by this count, leaving just what act()
        // adds.
        const int before = logEntries(m_fixture->location.messageRoot()).size();

        act(url);

        const QStringList added = logEntries(m_fixture->location.messageRoot()).mid(before);
        if (fncode.isEmpty())
            QCOMPARE(added, QStringList());
        else
            QCOMPARE(added,
                     QStringList {QStringLiteral("action = ") + url
                                  + QStringLiteral("    fncode = ") + fncode});
    }

    void newestMessageWins_data()
    {
        QTest::addColumn<double>("firstCreatedAt");
        QTest::addColumn<double>("secondCreatedAt");
        QTest::addColumn<QString>("shown");

        QTest::newRow("later one newer") << 5.0 << 7.0 << "m2";
        QTest::newRow("earlier one newer") << 7.0 << 5.0 << "m1";
        QTest::newRow("equal: list order") << 6.0 << 6.0 << "m1";
        // Creation times of zero or less cannot win, even when no other message competes.
        QTest::newRow("zero and negative: none") << 0.0 << -3.0 << "";
    }

    void newestMessageWins()
    {
        QFETCH(double, firstCreatedAt);
        QFETCH(double, secondCreatedAt);
        QFETCH(QString, shown);
        push(userDir(), message("m1", "F", firstCreatedAt, 1));
        push(userDir(), message("m2", "F", secondCreatedAt, 1));
        m_fixture->service->loadMessages();
        // Both messages are loaded even with a creation time of 0 or -3, so an absent popup is due
        // to the selection and not to loading.
        QCOMPARE(ServiceInternals::messageList(*m_fixture->service).size(), 2);

        act("w-Main-QPushButton-F"); // counted: not due yet
        act("w-Main-QPushButton-F"); // due and shown

        const QString loser = shown == "m1" ? "m2" : "m1";
        if (shown.isEmpty()) {
            QVERIFY(openPopups().isEmpty());
            QCOMPARE(storedState(userDir(), "m1").toStringList().value(2), QStringLiteral("-1"));
            QCOMPARE(storedState(userDir(), "m2").toStringList().value(2), QStringLiteral("-1"));
            return;
        }
        QCOMPARE(openPopups().size(), 1);
        // The winner goes from -1 to 0 on the first action and to 1, its match count, when shown.
        // The loser is not counted at all.
        QCOMPARE(storedState(userDir(), shown).toStringList().value(2), QStringLiteral("1"));
        QCOMPARE(storedState(userDir(), loser).toStringList().value(2), QStringLiteral("-1"));
        // Reports travel asynchronously, so the check retries while the event loop runs.
        QTRY_COMPARE(openedIds(), QStringList {shown});
    }

    void popupOpensWhenDueAndOnlyOnce()
    {
        // Match count 2 makes the counter run -1, 0, 1, 2, with the popup opening on the step to
        // 2. The older a2 must wait although it would be due at once.
        QJsonObject first = message("a1", "F", 10, 2);
        push(userDir(), first);
        push(userDir(), message("a2", "F", 5, 0));
        m_fixture->service->loadMessages();

        act("w-Main-QPushButton-F");
        QCOMPARE(storedState(userDir(), "a1").toStringList().value(2), QStringLiteral("0"));
        act("w-Main-QPushButton-F");
        QCOMPARE(storedState(userDir(), "a1").toStringList().value(2), QStringLiteral("1"));
        QVERIFY(openPopups().isEmpty());

        act("w-Main-QPushButton-F");
        QCOMPARE(openPopups().size(), 1);
        const QStringList finalState = storedState(userDir(), "a1").toStringList();
        // The end time is a double in JSON but is stored as a plain integer string, hence the
        // conversion through qint64.
        QCOMPARE(
            finalState,
            (QStringList {QString::number(qint64(first["end"].toDouble())), "2", "2", "a1.png"}));
        QCOMPARE(ServiceInternals::messageList(*m_fixture->service).size(), 1);
        QTRY_COMPARE(openedIds(), QStringList {"a1"});
        const RecordedRequest open = m_fixture->server.requests("/read").first();
        // This is the Base64 form of the configured report code "12345".
        QCOMPARE(open.header("Authorization"), QByteArray("MTIzNDU="));

        // The shown message is gone from the list: the same action now picks the next one.
        act("w-Main-QPushButton-F");
        // The first popup is still open, so the one for a2 makes two.
        QCOMPARE(openPopups().size(), 2);
        QTRY_COMPARE(openedIds(), (QStringList {"a1", "a2"}));

        // Back after a reload, but no longer pending.
        closeAllPopups();
        // message() also writes the picture again, so a missing file cannot be what keeps the
        // popup away. The stored counter of 2 is what rules a1 out.
        push(userDir(), message("a1", "F", 10, 2));
        m_fixture->service->loadMessages();
        act("w-Main-QPushButton-F");
        QVERIFY(openPopups().isEmpty());
    }

    void popupActionsAreReported_data()
    {
        QTest::addColumn<bool>("close");
        QTest::newRow("close button") << true;
        QTest::newRow("click on the picture") << false;
    }

    void popupActionsAreReported()
    {
        QFETCH(bool, close);
        QJsonObject policy = message("r1", "F", 10, 0);
        // An empty target keeps the system's URL handler out of the test.
        QJsonObject window = policy.value(QStringLiteral("window")).toObject();
        window.insert(QStringLiteral("target"), QString());
        policy.insert(QStringLiteral("window"), window);
        push(userDir(), policy);
        m_fixture->service->loadMessages();
        act("w-Main-QPushButton-F");
        QCOMPARE(openPopups().size(), 1);
        QWidget* popup = openPopups().first();
        // Waiting for the open report first guarantees that the request at index 1 is the one
        // caused by the click.
        QTRY_COMPARE(m_fixture->server.requestCount("/read"), 1);

        const char* widget = close ? "closeButton" : "imageLabel";
        // Looks the child up by object name, so the popup has to keep the names "closeButton" and
        // "imageLabel".
        QWidget* target = popup->findChild<QWidget*>(QLatin1String(widget));
        QVERIFY(target);
        QTest::mouseClick(target, Qt::LeftButton);
        QTRY_COMPARE(m_fixture->server.requestCount("/read"), 2);
        const QByteArray body = m_fixture->server.requests("/read").at(1).body;
        // Compares the leading fields and leaves the rest of the body open; a failure prints the
        // whole body.
        QVERIFY2(body.startsWith(close ? "id=r1&gid=U1&type=close&" : "id=r1&gid=U1&type=click&"),
                 body.constData());
    }

    void missingFilePostponesThePopup()
    {
        m_fixture->server.setReply(
            QStringLiteral("GET"), QStringLiteral("/img/late.png"),
            ScriptedReply {200, TestContent::pngBytes(QSize(8, 8), Qt::red), "image/png", {}, 300});
        // Built with imagePolicy() directly, because message() would put the picture on disk and
        // leave nothing to wait for.
        QJsonObject policy = imagePolicy("late", m_fixture->server.url("/img/late.png"),
                                         "%-Main-QPushButton-F", "F");
        policy.insert(QStringLiteral("matchCount"), 0);
        push(userDir(), policy);
        m_fixture->service->loadMessages();
        QVERIFY(!QFile::exists(userDir() + "late.png"));

        act("w-Main-QPushButton-F");
        QVERIFY(openPopups().isEmpty());
        // The action is not counted while the picture is missing, so the message loses no step
        // towards being due.
        QCOMPARE(storedState(userDir(), "late").toStringList().value(2), QStringLiteral("-1"));

        // The retry loop keeps events running, which lets the download finish and fill in the
        // local path.
        QTRY_VERIFY(
            !ServiceInternals::messageList(*m_fixture->service).first().imageLocalPath.isEmpty());
        act("w-Main-QPushButton-F");
        QCOMPARE(openPopups().size(), 1);
        QTRY_COMPARE(openedIds(), QStringList {"late"});
    }

    void broadcastOncePerDeviceLoginUserOncePerAccount()
    {
        qint64 broadcastEnd = 0;
        for (const QString& account : {QStringLiteral("alice"), QStringLiteral("bob")}) {
            signIn(account);
            QJsonObject broadcast = message("b1", "F", 20, 0, account);
            setPushType(broadcast, "broadcast");
            // Keeps the end time from the first account, alice, whose popup is the one that
            // records the broadcast for the device.
            if (!broadcastEnd)
                broadcastEnd = qint64(broadcast["end"].toDouble());
            push(userDir(account), broadcast);
            QJsonObject perUser = message("u1", "F", 10, 0, account);
            setPushType(perUser, "login_user");
            push(userDir(account), perUser);
            m_fixture->service->loadMessages();

            // For alice the three actions show b1, then u1, then nothing. For bob b1 is already
            // known on the device, so the first shows u1 and the other two find nothing.
            act("w-Main-QPushButton-F");
            act("w-Main-QPushButton-F");
            act("w-Main-QPushButton-F");
            closeAllPopups();
        }
        // Reports of different messages travel on parallel connections, so
        // their arrival order is free.
        const auto sortedOpenedIds = [this] {
            QStringList ids = openedIds();
            ids.sort();
            return ids;
        };
        QTRY_COMPARE(sortedOpenedIds(), (QStringList {"b1", "u1", "u1"}));

        QSettings device(m_fixture->location.messageRoot() + "deviceMessage.ini",
                         QSettings::IniFormat);
        // The device file lies in the common message root, not in an account's directory. It is
        // keyed by message hash, and login-user messages leave no entry in it.
        QCOMPARE(device.allKeys(), QStringList {"b1-hash"});
        // The value is alice's end time; bob's copy of the broadcast has its own end but does not
        // replace the entry.
        QCOMPARE(device.value("b1-hash").toString(), QString::number(broadcastEnd));
    }

    void expiredSinceLoadingIsPassedOver()
    {
        QJsonObject policy = message("e1", "F", 10, 0);
        // Far enough ahead for the message to pass loading, and short enough to wait out below.
        const qint64 end = nowMs() + 200;
        policy.insert(QStringLiteral("end"), double(end));
        push(userDir(), policy);
        m_fixture->service->loadMessages();
        QCOMPARE(ServiceInternals::messageList(*m_fixture->service).size(), 1);
        QTRY_VERIFY(QDateTime::currentMSecsSinceEpoch() > end);

        act("w-Main-QPushButton-F");
        QVERIFY(openPopups().isEmpty());
        // An expired message is not counted either, so its state stays as loading left it.
        QCOMPARE(storedState(userDir(), "e1").toStringList().value(2), QStringLiteral("-1"));
    }

    void popupOutlivesTheService()
    {
        // The report's reply and a download are still under way when the service goes.
        m_fixture->server.setReply(
            QStringLiteral("POST"), QStringLiteral("/read"),
            ScriptedReply {200, R"({"code":0})", "application/json", {}, 400});
        m_fixture->server.setReply(
            QStringLiteral("GET"), QStringLiteral("/img/slow.png"),
            ScriptedReply {200, TestContent::pngBytes(QSize(8, 8), Qt::red), "image/png", {}, 400});
        push(userDir(), message("s1", "F", 10, 0));
        // Keeps the default key ending in "OK", so the "F" action does not select it and it serves
        // purely as a running download.
        push(userDir(), imagePolicy("slow", m_fixture->server.url("/img/slow.png")));
        m_fixture->service->loadMessages();
        act("w-Main-QPushButton-F");
        QCOMPARE(openPopups().size(), 1);
        // The QPointer turns null when the widget is destroyed, which is how the test later sees
        // that the popup deleted itself.
        QPointer<QWidget> popup = openPopups().first();
        // Both requests must have reached the server before the service stops; otherwise nothing
        // would be in flight to interrupt.
        QTRY_COMPARE(m_fixture->server.requestCount("/read"), 1);
        QTRY_COMPARE(m_fixture->server.requestCount("/img/slow.png"), 1);

        m_fixture->stopService();
        auto* button = popup->findChild<QPushButton*>(QStringLiteral("closeButton"));
        QVERIFY(button);
        QTest::mouseClick(button, Qt::LeftButton);
        // Deletion happens through the event loop, so it has to be awaited before the files are
        // checked.
        QTRY_VERIFY(!popup);
        QVERIFY(!QFile::exists(userDir() + "s1.png"));
        // The download went with its owner: its file never lands.
        QVERIFY(!QFile::exists(userDir() + "slow.png"));
    }
};

// The popups are widgets and need the QApplication this macro sets up. The moc include below is
// required because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(tst_ActionMatching)
#include "tst_actionmatching.moc"
