// tarn-push status and reset over stores written by the module's own code,
// each verdict checked against what the module then does with real actions.

#include "messages/MessageStore.h"
#include "messages/PolicyConversion.h"
#include "service/TarnOperationMessageService.h"

#include "MessageTestSupport.h"
#include "ScopedServerConfig.h"
#include "TarnPushRun.h"
#include "TestContent.h"
#include "TestDataLocation.h"

#include <QApplication>
#include <QJsonArray>
#include <QSettings>
#include <QtTest>

#include <memory>

using namespace MessageTestSupport;

namespace {

const QString kId = QStringLiteral("m");
// The binding has "%" as its first part where the reported url has "X"; the other parts are equal.
// The verdicts name the binding, while the service is called with the url, so the two must be
// changed together.
const QString kBinding = QStringLiteral("%-Main-QPushButton-OK");
const QString kUrl = QStringLiteral("X-Main-QPushButton-OK");

int openPopupCount()
{
    int count = 0;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        // The popup is recognised by its class name, so its header is not needed. Hidden ones do
        // not count, as they may still wait for their deletion.
        if (widget->inherits("TarnOperationGraphPopup") && widget->isVisible())
            ++count;
    }
    return count;
}

} // namespace

class tst_TarnPushStatus : public QObject
{
    Q_OBJECT

private:
    // The location has to exist before the configuration and to outlive it; init() and cleanup()
    // keep that order.
    std::unique_ptr<TestDataLocation> m_location;
    std::unique_ptr<ScopedServerConfig> m_config;

    QString userDir() const { return m_location->userDir(); }

    // Builds the store the way the module and the outside writer leave it.
    // Steps: matchCount=N, file, loaded (the load's new state), counted (one
    // counted action), shown, broadcast, device (its device entry), expired,
    // notbegun, nocreatedAt, taken (a later policy binds the same url),
    // rival (a newer pending message of the same function code),
    // unsafe (a reserved file name), fileurl (a file: picture URL), damaged (a hand-written state),
    // notjson.
    void build(const QStringList& steps)
    {
        // The picture has an address on this machine but is not fetched from there: the "file"
        // step writes it directly. A match count of 0 makes the message show at the first action
        // unless a step says otherwise.
        QJsonObject policy = imagePolicy(kId, QStringLiteral("http://127.0.0.1:9/m.png"));
        policy.insert(QStringLiteral("matchCount"), 0);
        bool notJson = false;
        // This first pass only shapes the policy and adds competing messages. Steps that write a
        // picture or a state wait for the second pass, because they need the message converted
        // from the finished policy.
        for (const QString& step : steps) {
            if (step.startsWith(QLatin1String("matchCount=")))
                policy.insert(QStringLiteral("matchCount"), step.section('=', 1).toInt());
            else if (step == QLatin1String("broadcast")) {
                // The nested object is a copy, so it has to be put back into the policy after the
                // change.
                QJsonObject window = policy.value(QStringLiteral("window")).toObject();
                window.insert(QStringLiteral("pushType"), QStringLiteral("broadcast"));
                policy.insert(QStringLiteral("window"), window);
            } else if (step == QLatin1String("expired"))
                policy.insert(QStringLiteral("end"), double(nowMs() - 1000));
            else if (step == QLatin1String("notbegun"))
                policy.insert(QStringLiteral("from"), double(nowMs() + 3600000));
            else if (step == QLatin1String("nocreatedAt"))
                policy.remove(QStringLiteral("createdAt"));
            else if (step == QLatin1String("fileurl"))
                policy.insert(QStringLiteral("image"), QStringLiteral("file:///tmp/m.png"));
            else if (step == QLatin1String("unsafe"))
                policy.insert(QStringLiteral("image"),
                              QStringLiteral("http://127.0.0.1:9/aux.png"));
            else if (step == QLatin1String("taken"))
                push(userDir(),
                     imagePolicy(QStringLiteral("z"), QStringLiteral("http://127.0.0.1:9/z.png"),
                                 kBinding, QStringLiteral("F2")));
            else if (step == QLatin1String("notjson"))
                notJson = true;
            else if (step == QLatin1String("rival")) {
                QJsonObject rival
                    = imagePolicy(QStringLiteral("r"), QStringLiteral("http://127.0.0.1:9/r.png"));
                // With a match count of 10 the rival needs eleven actions, more than the six that
                // moduleActionsUntilShown() tries. It is counted in place of the tested message,
                // so neither opens a popup and the row expects 0.
                rival.insert(QStringLiteral("matchCount"), 10);
                rival.insert(QStringLiteral("createdAt"), double(nowMs()));
                push(userDir(), rival);
            }
        }
        if (notJson)
            pushRaw(userDir(), kId, "{\"id\": \"m\", ");
        else
            push(userDir(), policy);

        // Converted from the well-formed policy even after "notjson", which spoils just the text
        // in the store.
        const OperationMessage message = convertPolicy(policy).message;
        // Runs in the order of the list, so "loaded" has to stand before "counted" or "shown"
        // where a row wants the state that a load leaves first.
        for (const QString& step : steps) {
            if (step == QLatin1String("file")) {
                QFile file(userDir() + message.fileName());
                QVERIFY(file.open(QIODevice::WriteOnly));
                file.write(TestContent::pngBytes(QSize(8, 8), Qt::red));
            } else if (step == QLatin1String("loaded")) {
                MessageStore(userDir()).addStates({message});
            } else if (step == QLatin1String("counted")) {
                // The call returns false as long as the message is not due, so this step fits rows
                // whose match count needs more than one action.
                QVERIFY(!MessageStore(userDir()).advanceDisplayCounter(message));
            } else if (step == QLatin1String("shown")) {
                MessageStore(userDir()).writeShownState(message);
            } else if (step == QLatin1String("device")) {
                // The device entry is written below the message root, not in the user directory,
                // because it holds for the system user whatever the account is.
                MessageStore::writeDeviceEntry(m_location->messageRoot(), message);
            } else if (step == QLatin1String("damaged")) {
                // The temporary settings object is destroyed at the end of the statement and
                // writes its file then, so the tool finds the value in its next run.
                QSettings(MessageStore::messageStorePath(userDir()), QSettings::IniFormat)
                    .setValue(kId, QStringLiteral("5"));
            }
        }
    }

    static QJsonObject status(const QString& id)
    {
        // A failed run is returned as an object with the error text under "error". Looking up
        // "verdict" in it gives an empty string, so a comparison with a real verdict fails instead
        // of passing by accident.
        const TarnPushRun run = TarnPushRun::run({"status", id, "--json"});
        if (run.exitCode != 0)
            return QJsonObject {{"error", QString::fromLocal8Bit(run.err)}};
        return QJsonDocument::fromJson(run.out).array().first().toObject();
    }

    // Loads the store into the real service and acts on the bound control
    // until the popup opens: the number of actions it took, 0 if not within six.
    static int moduleActionsUntilShown(const QString& account = QString())
    {
        TarnOperationMessageService service;
        service.setContext(QVariantMap {{QStringLiteral("Account"), account}});
        // Loading can change the store, as it adds new states and removes messages outside their
        // window. A test that wants the verdict for the store as built must ask for it before this
        // method runs.
        service.loadMessages();
        // The highest count a row expects is 3, so six actions leave room to notice a popup that
        // comes too late. The count starts at 1, which leaves 0 free for "not shown".
        for (int action = 1; action <= 6; ++action) {
            const QDateTime now = QDateTime::currentDateTime();
            // The slot is called by name and directly, so it has finished when the call returns
            // and the popup can be looked for at once. If the service has no slot of this name and
            // these arguments, the result is -1, which no row compares with.
            if (!QMetaObject::invokeMethod(&service, "onControlLogAction", Qt::DirectConnection,
                                           Q_ARG(QDateTime, now), Q_ARG(QDateTime, now),
                                           Q_ARG(QString, kUrl)))
                return -1;
            if (openPopupCount() > 0) {
                for (QWidget* widget : QApplication::topLevelWidgets())
                    widget->close();
                // No event loop runs here to carry out pending deletions, so they are delivered by
                // hand before the service goes out of scope. The next call then starts without old
                // popups.
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                return action;
            }
        }
        return 0;
    }

private slots:
    void init()
    {
        // Made anew for each row, so that no state, picture or device entry is carried over from
        // the row before.
        m_location.reset(new TestDataLocation);
        m_config.reset(new ScopedServerConfig);
    }

    void cleanup()
    {
        // Released in the reverse order of init(), while the data location is still in place.
        m_config.reset();
        m_location.reset();
    }

    void verdicts_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("verdict"); // BOUND stands for the bound control url
        QTest::addColumn<int>("moduleActions"); // -1: not checked against the module

        QTest::newRow("new, match count 0") << QStringList {"file", "loaded"} << "new"
                                            << "shows at the next qualifying action of BOUND" << 1;
        // A match count of N shows at action N + 1: 2 needs three actions. The message was not
        // loaded before, and the module has to come to the same number when its own load creates
        // the state.
        QTest::newRow("no state yet, match count 2")
            << QStringList {"matchCount=2", "file"} << "none yet (new at the next load)"
            << "needs 3 more actions of BOUND" << 3;
        // One of the three actions is already in the store, so the tool and the module must both
        // count on from there and find two left, not three.
        QTest::newRow("one action counted of match count 2")
            << QStringList {"matchCount=2", "file", "loaded", "counted"} << "1 of 3"
            << "needs 2 more actions of BOUND" << 2;
        QTest::newRow("shown") << QStringList {"file", "loaded", "shown"} << "shown"
                               << "already shown" << 0;
        // The state of the account is still "new"; it is the device entry alone that keeps the
        // message from showing.
        QTest::newRow("broadcast seen by this system user")
            << QStringList {"broadcast", "device", "file", "loaded"} << "new"
            << "already shown (broadcast, to this system user)" << 0;
        // Not compared with the module, whose result would depend on a download.
        QTest::newRow("file missing") << QStringList {"loaded"} << "new"
                                      << "file missing: downloads at the next load" << -1;
        QTest::newRow("expired") << QStringList {"expired", "file", "loaded"} << "new"
                                 << "expired: removed at the next load" << 0;
        QTest::newRow("not begun")
            << QStringList {"notbegun", "file"} << "none yet (new at the next load)"
            << "not begun: removed at the next load" << 0;
        QTest::newRow("no createdAt") << QStringList {"nocreatedAt", "file", "loaded"} << "new"
                                      << "never shows: no \"createdAt\" above 0" << 0;
        // The load itself gives such a message the state "shown", so the verdict has to name the
        // match count as the cause and not say that it was already shown.
        QTest::newRow("negative match count")
            << QStringList {"matchCount=-1", "file", "loaded"} << "shown"
            << "never shows: negative match count" << 0;
        // The id "z" comes after "m" in the store and binds the same control to another function
        // code, so it takes the url and actions on it no longer reach "m".
        QTest::newRow("url taken by a later binding")
            << QStringList {"taken", "file", "loaded"} << "new"
            << "never shows: its control url \"%-Main-QPushButton-OK\" is taken by \"z\"" << 0;
        QTest::newRow("a newer message of the same function code")
            << QStringList {"rival", "file", "loaded"} << "new"
            << "waits behind \"r\": the newer message of its function code is counted first" << 0;
        QTest::newRow("reserved file name") << QStringList {"unsafe", "file", "loaded"} << "new"
                                            << "never shows: file name \"aux.png\" is unsafe or "
                                               "reserved"
                                            << 0;
        QTest::newRow("file URL not http") << QStringList {"fileurl", "loaded"} << "new"
                                           << "never shows: its file URL is not http or https" << 0;
        // There is no "loaded" step, so the hand-written value is the only state the message has.
        QTest::newRow("damaged state")
            << QStringList {"file", "damaged"} << "damaged"
            << "never shows: its state in operationMessage.ini is damaged (reset it)" << 0;
        // The empty state means that it is not compared, since an entry that cannot be parsed is
        // judged by its text alone.
        QTest::newRow("not JSON") << QStringList {"notjson"} << QString()
                                  << "never shows: not JSON (the module leaves it in the store)"
                                  << 0;
    }

    void verdicts()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, state);
        QFETCH(QString, verdict);
        QFETCH(int, moduleActions);
        build(steps);

        const QJsonObject entry = status(kId);
        // The replacement works in place, so it is done on a copy and the fetched text keeps its
        // placeholder for the text form below.
        QCOMPARE(entry.value("verdict").toString(), QString(verdict).replace("BOUND", kBinding));
        if (!state.isEmpty())
            QCOMPARE(entry.value("state").toString(), state);

        // The text form carries the same verdict.
        const TarnPushRun text = TarnPushRun::run({"status"});
        QCOMPARE(text.exitCode, 0);
        QVERIFY2(text.out.contains(
                     "  verdict:  " + QString(verdict).replace("BOUND", kBinding).toUtf8() + '\n'),
                 text.out.constData());

        // Comes last because the module's load and actions change the store that both forms of
        // status have just described.
        if (moduleActions >= 0)
            QCOMPARE(moduleActionsUntilShown(), moduleActions);
    }

    void statusNamesTheFileTheUrlsAndTheDevice()
    {
        // Without the "device" step, so the broadcast message has no device entry and the last
        // comparison can expect "not shown".
        build({"broadcast", "file", "loaded"});
        const QJsonObject entry = status(kId);
        QCOMPARE(entry.value("window").toString(), QStringLiteral("open"));
        QCOMPARE(entry.value("file").toString(), QStringLiteral("m.png"));
        QCOMPARE(entry.value("filePresent").toBool(), true);
        QCOMPARE(entry.value("boundUrls").toArray(), QJsonArray {kBinding});
        QCOMPARE(entry.value("device").toString(), QStringLiteral("not shown to this system user"));
        // An unknown id makes the tool fail, which status() hands on as the "error" member.
        QVERIFY(status(QStringLiteral("ghost"))
                    .value("error")
                    .toString()
                    .contains("no entry \"ghost\""));
    }

    void resetShowsItAgain_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("resetOptions");
        QTest::addColumn<QString>("before");

        QTest::newRow("shown message")
            << QStringList {"file", "loaded", "shown"} << QStringList() << "already shown";
        // The message is held back twice, by its state and by its device entry. Removing the state
        // alone would leave the entry in force, hence the extra option.
        QTest::newRow("broadcast, with its device entry")
            << QStringList {"broadcast", "device", "file", "loaded", "shown"}
            << QStringList {"--device"} << "already shown (broadcast, to this system user)";
    }

    void resetShowsItAgain()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, resetOptions);
        QFETCH(QString, before);
        build(steps);
        // Proves that the message is held back before the reset; otherwise the checks after it
        // could pass without the reset having done anything.
        QCOMPARE(status(kId).value("verdict").toString(), before);

        const TarnPushRun reset = TarnPushRun::run(QStringList {"reset", kId} + resetOptions);
        QCOMPARE(reset.exitCode, 0);
        // Compares just the beginning, so that the row with "--device" may print more after it.
        QVERIFY(reset.out.startsWith("reset m: state removed\n"));
        QCOMPARE(status(kId).value("verdict").toString(),
                 QStringLiteral("shows at the next qualifying action of ") + kBinding);
        // The tool's verdict and the module must agree: with a match count of 0 the first action
        // opens the popup again.
        QCOMPARE(moduleActionsUntilShown(), 1);
    }

    // A broadcast message without a "messageHash" leaves no device entry, so
    // it comes once per account, as the format document says.
    void broadcastWithoutHashComesOncePerAccount()
    {
        QJsonObject policy = imagePolicy(kId, QStringLiteral("http://127.0.0.1:9/m.png"));
        policy.insert(QStringLiteral("matchCount"), 0);
        policy.remove(QStringLiteral("messageHash"));
        QJsonObject window = policy.value(QStringLiteral("window")).toObject();
        window.insert(QStringLiteral("pushType"), QStringLiteral("broadcast"));
        policy.insert(QStringLiteral("window"), window);
        // Both accounts get the policy and the picture before either one acts. Ben's result
        // therefore depends on what Ann's display left behind and not on a difference in the
        // stores. build() cannot be used, as it writes to the directory for no account.
        for (const QString& account : {QStringLiteral("ann"), QStringLiteral("ben")}) {
            const QString dir = m_location->userDir(account);
            push(dir, policy);
            QFile file(dir + QStringLiteral("m.png"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(TestContent::pngBytes(QSize(8, 8), Qt::red));
        }
        QCOMPARE(moduleActionsUntilShown(QStringLiteral("ann")), 1);
        // Asked after Ann has seen the message and before Ben's own load, the moment at which a
        // device entry would have changed the verdict.
        const TarnPushRun ben = TarnPushRun::run({"status", kId, "--account", "ben", "--json"});
        QCOMPARE(QJsonDocument::fromJson(ben.out).array().first()["verdict"].toString(),
                 QStringLiteral("shows at the next qualifying action of ") + kBinding);
        QCOMPARE(moduleActionsUntilShown(QStringLiteral("ben")), 1);
    }

    void resetWithoutAStateIsRefused()
    {
        // Without the "loaded" step the policy and its picture are there but no state, so there is
        // nothing to remove and the tool reports an error.
        build({"file"});
        const TarnPushRun reset = TarnPushRun::run({"reset", kId});
        QCOMPARE(reset.exitCode, 1);
        QCOMPARE(reset.err, QByteArray("tarn-push: reset: \"m\" has no state\n"));
        QCOMPARE(TarnPushRun::run({"reset"}).exitCode, 1);
    }
};

// Needs a full QApplication, since the service opens real popup widgets.
QTEST_MAIN(tst_TarnPushStatus)
#include "tst_tarnpushstatus.moc"
