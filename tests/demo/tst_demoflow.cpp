// The demo flow end to end: the real development server process, the sample
// messages pushed with the real tarn-push, the real module loaded by the demo
// host's own loader, and real clicks on the demo host's own widgets.

#include "DemoHostEnvironment.h"
#include "DemoHostOptions.h"
#include "DemoHostWindow.h"
#include "DemoModuleLoader.h"
#include "DemoRatingControl.h"
#include "TarnOptionDialog.h"
#include "TarnQueryForm.h"
#include "TestDataLocation.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTabBar>
#include <QTemporaryDir>
#include <QToolBar>
#include <QtTest>

#include <memory>

namespace {

// The popups are found by the class name their meta-object reports, so these strings must match
// the module's classes exactly. After a rename the waits for a popup would time out, while the
// checks that no popup is visible would pass without proving anything.
const QString ImagePopup = QStringLiteral("TarnOperationGraphPopup");
const QString WebPopup = QStringLiteral("TarnOperationGraphTextPopup");
const QString Bubble = QStringLiteral("TarnBubbleChildrenPopup");

// Takes the first visible top-level widget whose own class name is equal; a subclass does not
// match. Hidden windows are passed over, so a popup that is closed but not yet deleted already
// counts as gone. Gives null when there is none, which the polling callers use as "not yet".
QWidget* visibleWindowOfClass(const QString& className)
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows) {
        if (window->isVisible() && QLatin1String(window->metaObject()->className()) == className)
            return window;
    }
    return nullptr;
}

// Reads the whole log again on each call, because the server process goes on writing to it while
// the test polls. A log that cannot be opened gives an empty list, and a line that does not parse
// as a JSON object becomes an empty object, which matches none of the event names asked for.
QList<QJsonObject> readRequestLog(const QString& path)
{
    QList<QJsonObject> entries;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return entries;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (!line.trimmed().isEmpty())
            entries.append(QJsonDocument::fromJson(line).object());
    }
    return entries;
}

} // namespace

// The slots share one server, one host window and one request log, and Qt Test runs them in the
// order they are declared. Later slots build on what earlier ones left: the account switch expects
// the "open" and "close" that the data-driven test already put in the log. Reordering the slots,
// or running one of the later ones alone, changes the expected report lists.
class tst_DemoFlow : public QObject
{
    Q_OBJECT

public:
    enum Trigger { ClickRunQuery, SelectReportsTab, ExportShortcut, OptionsOk, FifthStar };
    // Registers the enum with Qt's meta-object system, so that it can be the type of a test data
    // column.
    Q_ENUM(Trigger)

private slots:
    void initTestCase();
    void cleanupTestCase();

    void popupOpensAndCloseIsReported_data();
    void popupOpensAndCloseIsReported();
    void inspectButtonBubbleRunsCallbacksAndReportsUse();
    void accountSwitchShowsAccountMessagesButNoBroadcastAgain();
    void authorLoopFromTemplateToSeeingItAgain();
    // Closes the host: keep it last.
    void closingTheHostClosesItsPopups();

private:
    void startServer();
    void pushSamples(const QString& account);
    void activateHost();
    void trigger(Trigger how);
    void closeAfterOpenReported(const QString& popupClass, const QString& id,
                                const QStringList& earlierReports);
    QStringList readTypesOf(const QString& id) const;
    QList<QJsonObject> entriesOf(const QString& event) const;
    QByteArray tarnPush(const QStringList& arguments, int expectedExit = 0);
    QString verdictOf(const QString& id);

    std::unique_ptr<TestDataLocation> m_data;
    QTemporaryDir m_work;
    QProcess m_server;
    // The server's URL without a trailing slash, taken from its first line of output; paths such
    // as "/stats" are appended directly.
    QString m_base;
    QString m_requestLog;
    // Declared before m_window, so it is destroyed after it: the window is built with the service
    // pointer this loader returned.
    DemoModuleLoader m_loader;
    std::unique_ptr<DemoHostWindow> m_window;
};

// The order matters. The sample messages need the server's URL, and both accounts have theirs in
// place before the module loads and the window starts.
void tst_DemoFlow::initTestCase()
{
    QVERIFY(m_work.isValid());
    m_data = std::make_unique<TestDataLocation>();
    QVERIFY(m_data->isValid());
    m_data->userDir(QStringLiteral("ann"));
    m_data->userDir(QStringLiteral("ben"));

    // The module reads its configuration while it loads: the server writes it first.
    startServer();
    pushSamples(QStringLiteral("ann"));
    pushSamples(QStringLiteral("ben"));

    QString error;
    ITarnOperationMessageService* service = m_loader.load(QStringLiteral(TARN_MODULE_PATH), error);
    QVERIFY2(service, qPrintable(error));

    m_window = std::make_unique<DemoHostWindow>(service, DemoHostOptions());
    m_window->start();
    m_window->show();
    activateHost();
}

// Qt Test calls this even when initTestCase failed, so the window may be null and the server may
// not be running. The window goes first, while the server can still answer it. terminate() only
// asks the process to end, hence the wait of up to ten seconds before kill().
void tst_DemoFlow::cleanupTestCase()
{
    m_window.reset();
    if (m_server.state() != QProcess::NotRunning) {
        m_server.terminate();
        if (!m_server.waitForFinished(10000))
            m_server.kill();
    }
}

// Port 0 leaves the choice of a free port to the system, so the real one is known only from the
// line the server prints. The configuration path lies beside the test executable.
void tst_DemoFlow::startServer()
{
    m_requestLog = m_work.filePath(QStringLiteral("requests.jsonl"));
    m_server.setProgram(QStringLiteral(TARN_DEVSERVER_PATH));
    m_server.setArguments({QStringLiteral("--port"), QStringLiteral("0"),
                           QStringLiteral("--content"), QStringLiteral(TARN_DEMO_SAMPLES),
                           QStringLiteral("--log"), m_requestLog, QStringLiteral("--host-config"),
                           QCoreApplication::applicationDirPath()
                               + QStringLiteral("/Config/OperationServerConfig.ini")});
    // Standard output stays readable here for the address line, while the server's errors go
    // straight to the test's own error output.
    m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_server.start();
    QVERIFY2(m_server.waitForStarted(10000), qPrintable(m_server.errorString()));
    // The second condition ends the wait at once if the server dies early. readLine() then has no
    // address line to give, and the prefix check below fails with whatever was printed.
    QTRY_VERIFY_WITH_TIMEOUT(m_server.canReadLine() || m_server.state() == QProcess::NotRunning,
                             15000);
    const QString first = QString::fromUtf8(m_server.readLine()).trimmed();
    QVERIFY2(first.startsWith(QLatin1String("listening on http://127.0.0.1:")), qPrintable(first));
    // "listening on " has 13 characters, so mid(13) leaves the text from "http" onwards.
    m_base = first.mid(QStringLiteral("listening on ").size());
}

// Writes copies of the sample policies with {{SERVER}} replaced by the running server's URL, then
// adds them all to one account in a single tarn-push call. It needs m_base, so startServer() comes
// first. The second account's call overwrites the same copies.
void tst_DemoFlow::pushSamples(const QString& account)
{
    const QDir samples(QStringLiteral(TARN_DEMO_SAMPLES "/policies"));
    const QString dir = m_work.filePath(QStringLiteral("policies"));
    QDir().mkpath(dir);
    QStringList files;
    for (const QString& name : samples.entryList({QStringLiteral("*.json")}, QDir::Files)) {
        QFile in(samples.filePath(name));
        QVERIFY(in.open(QIODevice::ReadOnly));
        // Closed, and so flushed, at the end of each pass of the loop; tarn-push therefore finds
        // complete files.
        QFile out(dir + QLatin1Char('/') + name);
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(in.readAll().replace("{{SERVER}}", m_base.toUtf8()));
        files.append(out.fileName());
    }
    // The samples are counted exactly, so a policy added to the folder needs this number changed
    // too. It also catches a wrong sample path, which would give an empty list.
    QCOMPARE(files.size(), 5);

    QProcess push;
    // With both channels merged, the failure message below shows errors as well as normal output.
    push.setProcessChannelMode(QProcess::MergedChannels);
    push.start(QStringLiteral(TARN_PUSH_PATH),
               QStringList {QStringLiteral("add"), QStringLiteral("--account"), account} + files);
    QVERIFY(push.waitForFinished(30000));
    QVERIFY2(push.exitStatus() == QProcess::NormalExit && push.exitCode() == 0,
             push.readAll().constData());
}

// A popup may have taken the activation, and the export shortcut reaches its action only while the
// host's window is active. Callers therefore run this before they act.
void tst_DemoFlow::activateHost()
{
    m_window->raise();
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
}

// Sends input events to the widgets instead of calling the host's functions. QTest delivers them
// before it returns, so whatever the host does directly in its handlers is done when this returns.
void tst_DemoFlow::trigger(Trigger how)
{
    TarnQueryForm* form = m_window->queryForm();
    switch (how) {
    case ClickRunQuery:
        QTest::mouseClick(form->runQueryButton(), Qt::LeftButton);
        break;
    case SelectReportsTab: {
        // The tab kind reports a change of tab only: leave the tab first.
        QTabBar* tabs = form->tabBar();
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
        break;
    }
    case ExportShortcut:
        QTest::keyClick(m_window.get(), Qt::Key_E, Qt::ControlModifier);
        break;
    case FifthStar: {
        // The control sends 5539 on the press and 5540 on the release.
        QWidget* rating = form->ratingControl();
        // The x position is counted back from the right edge of the size hint: a hint 140 wide
        // would give x = 126. A change to the control's layout can move the star away from this
        // point.
        QTest::mouseClick(rating, Qt::LeftButton, {}, QPoint(rating->sizeHint().width() - 14, 12));
        break;
    }
    case OptionsOk: {
        // The toolbar and the action are found by object name, and the click goes to the button
        // the toolbar made for the action, not to the action itself.
        auto* toolBar = m_window->findChild<QToolBar*>(QStringLiteral("mainToolBar"));
        auto* options = m_window->findChild<QAction*>(QStringLiteral("optionsAction"));
        QTest::mouseClick(toolBar->widgetForAction(options), Qt::LeftButton);
        // Looked up straight after the click, so the dialog has to open without blocking. With a
        // nested exec() the click would not return until the dialog was closed.
        auto* dialog = m_window->findChild<TarnOptionDialog*>();
        QVERIFY(dialog && dialog->isVisible());
        QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
        QVERIFY(!dialog->isVisible());
        break;
    }
    }
}

// Reports travel on parallel connections: "open" is let arrive before the
// popup is closed, as it does while a person looks at the popup.
void tst_DemoFlow::closeAfterOpenReported(const QString& popupClass, const QString& id,
                                          const QStringList& earlierReports)
{
    // The comparison covers the message's whole report history, so a doubled or missing report
    // fails. With earlier reports {"open", "close"} it waits for open, close, open here and for
    // open, close, open, close at the end.
    QTRY_COMPARE_WITH_TIMEOUT(readTypesOf(id), earlierReports + QStringList {"open"}, 10000);
    QWidget* popup = visibleWindowOfClass(popupClass);
    QVERIFY(popup);
    auto* close = popup->findChild<QPushButton*>(QStringLiteral("closeButton"));
    QVERIFY(close);
    QTest::mouseClick(close, Qt::LeftButton);
    // Asks by class name again and leaves the popup pointer alone, since the popup may be deleted
    // once it is closed.
    QTRY_VERIFY(!visibleWindowOfClass(popupClass));
    QTRY_COMPARE_WITH_TIMEOUT(readTypesOf(id), earlierReports + QStringList({"open", "close"}),
                              10000);
}

QList<QJsonObject> tst_DemoFlow::entriesOf(const QString& event) const
{
    QList<QJsonObject> matching;
    for (const QJsonObject& entry : readRequestLog(m_requestLog)) {
        if (entry.value(QStringLiteral("event")).toString() == event)
            matching.append(entry);
    }
    return matching;
}

// Lists the report types for one message in log order, across all accounts. Only reports the
// server answered with status 200 count, so a rejected one looks the same as one that never
// arrived.
QStringList tst_DemoFlow::readTypesOf(const QString& id) const
{
    QStringList types;
    for (const QJsonObject& entry : entriesOf(QStringLiteral("read"))) {
        const QJsonObject read = entry.value(QStringLiteral("read")).toObject();
        if (read.value(QStringLiteral("id")).toString() == id
            && entry.value(QStringLiteral("status")).toInt() == 200)
            types.append(read.value(QStringLiteral("type")).toString());
    }
    return types;
}

// Each row has its own message id, because the test expects no earlier reports for it. Later slots
// rely on the open and close pairs these rows leave in the log.
void tst_DemoFlow::popupOpensAndCloseIsReported_data()
{
    QTest::addColumn<Trigger>("how");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("popupClass");

    QTest::newRow("image message, bound button")
        << ClickRunQuery << QStringLiteral("demo-image-query") << ImagePopup;
    QTest::newRow("web-page message, bound tab")
        << SelectReportsTab << QStringLiteral("demo-web-reports") << WebPopup;
    QTest::newRow("broadcast message, action shortcut")
        << ExportShortcut << QStringLiteral("demo-broadcast-export") << ImagePopup;
    QTest::newRow("custom control, host events")
        << FifthStar << QStringLiteral("demo-custom-priority") << ImagePopup;
    // Match count 1: the popup comes with the second OK.
    QTest::newRow("wildcard binding, options dialog OK")
        << OptionsOk << QStringLiteral("demo-wildcard-options") << ImagePopup;
}

void tst_DemoFlow::popupOpensAndCloseIsReported()
{
    QFETCH(Trigger, how);
    QFETCH(QString, id);
    QFETCH(QString, popupClass);

    // Until its file has been downloaded a due message waits for the next
    // action, so act until the popup is there.
    int actions = 0;
    // Each poll acts at most once, and the event loop runs between polls so that downloads can go
    // on. Looking for the popup first avoids a further action when it appeared since the last
    // poll.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            if (visibleWindowOfClass(popupClass))
                return true;
            activateHost();
            trigger(how);
            ++actions;
            return visibleWindowOfClass(popupClass) != nullptr;
        }(),
        20000);
    // Only a lower bound can be checked, since actions made before the download finished add to
    // the count.
    if (how == OptionsOk)
        QVERIFY2(actions >= 2, "a match count of 1 shows the popup at the second action");

    closeAfterOpenReported(popupClass, id, {});
}

void tst_DemoFlow::inspectButtonBubbleRunsCallbacksAndReportsUse()
{
    activateHost();
    TarnQueryForm* form = m_window->queryForm();
    // The texts, the form name and the pattern id expected below all belong to the first entry of
    // the combo box.
    form->patternCombo()->setCurrentIndex(0);
    QTest::mouseClick(form->inspectButton(), Qt::LeftButton);

    QTRY_VERIFY(visibleWindowOfClass(Bubble));
    QWidget* bubble = visibleWindowOfClass(Bubble);
    auto* message = bubble->findChild<QLabel*>(QStringLiteral("m_pMessageLabel"));
    QVERIFY(message);
    QVERIFY(message->text().contains(QLatin1String("12 walls stop short of the slab above.")));
    // Clicking the message text both runs the callbacks and closes the bubble. The callback log is
    // read without a further wait, so its lines must be there once the bubble is gone.
    QTest::mouseClick(message, Qt::LeftButton);
    QTRY_VERIFY(!visibleWindowOfClass(Bubble));

    const QString log = m_window->callbackLog()->toPlainText();
    const QString action = QStringLiteral("TarnBubbleChildrenPopup|onShowSolution");
    QVERIFY2(log.contains(QStringLiteral("action log: %1 | WallHeightCheck").arg(action)),
             qPrintable(log));
    QVERIFY2(log.contains(QStringLiteral("show form: WallHeightCheck")), qPrintable(log));
    QVERIFY2(
        log.contains(QStringLiteral("action log: %1|ShowWispForm | WallHeightCheck").arg(action)),
        qPrintable(log));

    // Only the usage report is waited for. The token and pattern entries are compared right
    // afterwards, so they must be in the log by then.
    QTRY_COMPARE_WITH_TIMEOUT(entriesOf(QStringLiteral("usage")).size(), 1, 10000);
    const QList<QJsonObject> tokens = entriesOf(QStringLiteral("token"));
    const QList<QJsonObject> patterns = entriesOf(QStringLiteral("pattern"));
    const QJsonObject usage = entriesOf(QStringLiteral("usage")).first();
    // The log is never cleared between slots, so exactly one entry also means that no earlier slot
    // asked for a token.
    QCOMPARE(tokens.size(), 1);
    QCOMPARE(tokens.first().value(QStringLiteral("method")).toString(), QStringLiteral("POST"));
    QCOMPARE(tokens.first().value(QStringLiteral("status")).toInt(), 200);
    QCOMPARE(patterns.size(), 1);
    QCOMPARE(patterns.first().value(QStringLiteral("status")).toInt(), 200);
    QCOMPARE(usage.value(QStringLiteral("method")).toString(), QStringLiteral("PUT"));
    QCOMPARE(usage.value(QStringLiteral("status")).toInt(), 200);
    const QJsonObject params = usage.value(QStringLiteral("params")).toObject();
    QCOMPARE(params.value(QStringLiteral("patternId")).toString(),
             QStringLiteral("WALL-HEIGHT-001"));
    QCOMPARE(params.value(QStringLiteral("patternVersion")).toString(), QStringLiteral("3"));
    QCOMPARE(params.value(QStringLiteral("deviceId")).toString(), QStringLiteral("DEV-0001"));
}

void tst_DemoFlow::accountSwitchShowsAccountMessagesButNoBroadcastAgain()
{
    m_window->switchAccount(QStringLiteral("ben"));
    const QString benDir = m_data->userDir(QStringLiteral("ben"));
    // Waiting for the broadcast's picture as well gives the next check its meaning: without it,
    // the popup could be missing merely because the file had not arrived. The directory is joined
    // directly to the file names, so it has to end with a separator.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(benDir + QStringLiteral("export-news.png"))
                                 && QFile::exists(benDir + QStringLiteral("query-tip.png")),
                             20000);

    // The broadcast was shown to this system user under ann already; the
    // dispatch runs inside the shortcut, so its absence shows at once.
    activateHost();
    trigger(ExportShortcut);
    QVERIFY(!visibleWindowOfClass(ImagePopup));

    // One click is enough and needs no polling, as the picture is already there.
    trigger(ClickRunQuery);
    QVERIFY(visibleWindowOfClass(ImagePopup));
    // The log is not split by account, so the pair reported under ann comes before the new one.
    closeAfterOpenReported(ImagePopup, QStringLiteral("demo-image-query"), {"open", "close"});
    QCOMPARE(readTypesOf(QStringLiteral("demo-broadcast-export")), QStringList({"open", "close"}));

    // Each report names the user signed in when it was sent.
    QStringList users;
    for (const QJsonObject& entry : entriesOf(QStringLiteral("read"))) {
        const QString body = entry.value(QStringLiteral("body")).toString();
        // The "&" in the prefix keeps out longer ids that begin the same way. section(…, 1, 1)
        // takes the second field: "id=demo-image-query&gid=10001&…" gives "gid=10001".
        if (body.startsWith(QLatin1String("id=demo-image-query&")))
            users.append(body.section(QLatin1Char('&'), 1, 1));
    }
    // The first pair was sent under ann, the second after the switch to ben.
    QCOMPARE(users, QStringList({"gid=10001", "gid=10001", "gid=10002", "gid=10002"}));
}

// Returns standard output only, so JSON from the tool is not mixed with its error text. On an
// unexpected exit code it logs both channels and returns "failed", which matches none of the
// outputs the callers expect and does not parse as JSON.
QByteArray tst_DemoFlow::tarnPush(const QStringList& arguments, int expectedExit)
{
    QProcess push;
    push.start(QStringLiteral(TARN_PUSH_PATH), arguments);
    if (!push.waitForFinished(30000)) {
        push.kill();
        push.waitForFinished(5000);
    }
    const QByteArray out = push.readAllStandardOutput();
    if (push.exitCode() != expectedExit)
        qWarning("tarn-push %s: exit %d: %s%s", qPrintable(arguments.join(' ')), push.exitCode(),
                 out.constData(), push.readAllStandardError().constData());
    return push.exitCode() == expectedExit ? out : QByteArray("failed");
}

// Asks for the account the host is signed in to at the time, which is ben once the switch has run.
// The tool answers with an array, and the first entry counts. Failed output or an empty array ends
// as an empty string, so a polling caller simply tries again.
QString tst_DemoFlow::verdictOf(const QString& id)
{
    const QByteArray out = tarnPush({QStringLiteral("status"), id, QStringLiteral("--account"),
                                     m_window->account(), QStringLiteral("--json")});
    return QJsonDocument::fromJson(out)
        .array()
        .first()
        .toObject()
        .value(QStringLiteral("verdict"))
        .toString();
}

// The author's round from the README: a policy from a template, checked,
// pushed, its status, the host's reload, the actions until it shows, the
// server's report counts, a reset and the message once more.
void tst_DemoFlow::authorLoopFromTemplateToSeeingItAgain()
{
    const QString id = QStringLiteral("author-history-news");
    const QString url = QStringLiteral("DemoMain-TarnQueryForm-QTabBar-History");
    QJsonObject policy = QJsonDocument::fromJson(tarnPush({"new", "--template", "web"})).object();
    QVERIFY(!policy.isEmpty());
    policy.insert(QStringLiteral("id"), id);
    // Binds the message to the History tab, the one seeIt clicks at index 2.
    policy.insert(QStringLiteral("fncodeList"),
                  QJsonObject {{"describe", url}, {"fncode", "F4001"}});
    // value() returns a copy, so the changed object has to be inserted again. The template's other
    // window settings are kept.
    QJsonObject window = policy.value(QStringLiteral("window")).toObject();
    window.insert(QStringLiteral("url"), m_base + QStringLiteral("/files/guide.html"));
    policy.insert(QStringLiteral("window"), window);
    const QString file = m_work.filePath(QStringLiteral("author.json"));
    {
        // The inner block closes the file before tarn-push reads it.
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(QJsonDocument(policy).toJson());
    }
    const QString account = m_window->account();
    QCOMPARE(tarnPush({"check", file, "--account", account}), (file + ": ok\n").toUtf8());
    QVERIFY(tarnPush({"add", file, "--account", account}).startsWith("added " + id.toUtf8()));
    // The policy is added but the host has not reloaded yet, so its page is not there.
    QCOMPARE(verdictOf(id), QStringLiteral("file missing: downloads at the next load"));

    auto* reload = m_window->findChild<QAction*>(QStringLiteral("reloadMessagesAction"));
    QVERIFY(reload);
    const QString shows = QStringLiteral("shows at the next qualifying action of ") + url;
    // One full round from reload to popup, used after the first push and again after the reset. It
    // leaves the popup open for closeAfterOpenReported().
    auto seeIt = [&] {
        reload->trigger();
        // Polled because a download started by the reload takes time. Clicking earlier could be an
        // action without a popup.
        QTRY_COMPARE_WITH_TIMEOUT(verdictOf(id), shows, 20000);
        activateHost();
        QTabBar* tabs = m_window->queryForm()->tabBar();
        // Going through the first tab ensures that the next click really changes the tab, even if
        // History was already selected.
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(2).center());
        QTRY_VERIFY(visibleWindowOfClass(WebPopup));
        // The message counts as shown as soon as the popup is up, before it is closed.
        QCOMPARE(verdictOf(id), QStringLiteral("already shown"));
    };
    seeIt();
    closeAfterOpenReported(WebPopup, id, {});

    // The report view's JSON form counts the two reports of the message.
    QNetworkAccessManager network;
    std::unique_ptr<QNetworkReply> reply(
        network.get(QNetworkRequest(QUrl(m_base + QStringLiteral("/stats")))));
    // The spy is created before the event loop runs again, so it cannot miss the signal even
    // though the request has already been started.
    QSignalSpy finished(reply.get(), &QNetworkReply::finished);
    QVERIFY(finished.wait(10000));
    // Stays false if the message is not listed at all. The check has to come before the second
    // round, after which each count would be 2 instead of 1.
    bool counted = false;
    const QJsonArray messages
        = QJsonDocument::fromJson(reply->readAll()).object().value("messages").toArray();
    for (const QJsonValue& message : messages) {
        if (message[QStringLiteral("id")] == id)
            counted = message[QStringLiteral("open")].toInt() == 1
                && message[QStringLiteral("close")].toInt() == 1;
    }
    QVERIFY(counted);

    // The reset lets the message show again but leaves the request log as it is, so the second
    // round passes the first pair as earlier reports.
    QVERIFY(tarnPush({"reset", id, "--account", account}).startsWith("reset " + id.toUtf8()));
    seeIt();
    closeAfterOpenReported(WebPopup, id, {"open", "close"});
}

void tst_DemoFlow::closingTheHostClosesItsPopups()
{
    // The popups have no parent; left open they would keep the host, and with
    // it the demo's server, running after the main window is gone.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            if (!visibleWindowOfClass(ImagePopup)) {
                activateHost();
                trigger(FifthStar);
            }
            return visibleWindowOfClass(ImagePopup) != nullptr;
        }(),
        20000);
    // A QPointer turns null when the widget is destroyed, so the wait below proves that the popup
    // was deleted and not just hidden.
    const QPointer<QWidget> popup = visibleWindowOfClass(ImagePopup);
    // The first two reports come from the data-driven test, the last from the popup just opened.
    // It has to arrive before the host closes.
    QTRY_COMPARE_WITH_TIMEOUT(readTypesOf(QStringLiteral("demo-custom-priority")),
                              QStringList({"open", "close", "open"}), 10000);

    QVERIFY(m_window->close());
    QTRY_VERIFY(!popup);
    QVERIFY(!visibleWindowOfClass(ImagePopup));
}

// Written out instead of using QTEST_MAIN so that prepare() runs before the QApplication exists.
// The test object is created after the application and destroyed before it, so any widget it still
// owns goes while the application is alive.
int main(int argc, char* argv[])
{
    DemoHostEnvironment::prepare();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("TarnDemoHost"));
    tst_DemoFlow test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_demoflow.moc"
