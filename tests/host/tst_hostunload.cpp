// A host that frees the module while its application keeps running: the
// module's code is unmapped, so nothing of it may still be reached from the
// host's event loop or from replies under way.

#include <TarnOperationMessage64/ITarnOperationMessageService.h>

#include "HostFixture.h"
#include "HostTestWidgets.h"

#include "TestContent.h"

#include <QComboBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QSet>
#include <QSignalSpy>
#include <QTabBar>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// A real click at a point of the screen, through the X server (XTest), so it
// reaches whatever window lies there now.
bool realClick(const QPoint& global)
{
    // Blocks until xdotool ends, and yields a negative status if the tool cannot be started, so a
    // missing tool fails the caller's check. The click itself is handled only when the host's
    // event loop runs again.
    const int status = QProcess::execute(QStringLiteral("xdotool"),
                                         {QStringLiteral("mousemove"), QString::number(global.x()),
                                          QString::number(global.y()), QStringLiteral("click"),
                                          QStringLiteral("1")});
    return status == 0;
}

QSet<QWidget*> topLevels()
{
    // A set, so that a later snapshot can be subtracted from an earlier one.
    const QWidgetList widgets = QApplication::topLevelWidgets();
    return QSet<QWidget*>(widgets.cbegin(), widgets.cend());
}

QString timeFromNow(int seconds)
{
    return QDateTime::currentDateTime().addSecs(seconds).toString(
        QStringLiteral("yyyy/MM/dd hh:mm:ss"));
}

int actionEntries(const QString& messageRoot)
{
    // Counts over the whole log, so results add up across a test. A log that cannot be opened
    // counts as no actions.
    QFile log(messageRoot + QStringLiteral("messageLog.txt"));
    if (!log.open(QIODevice::ReadOnly))
        return 0;
    return log.readAll().count("action = ");
}

} // namespace

// The tests share no state: each has its own fixture, loads the module, drives it through a host
// window, unloads it and goes on using that window. Many steps after the unload have no check of
// their own, because a call into unmapped code would normally end the process.
class tst_HostUnload : public QObject
{
    Q_OBJECT

private slots:
    void hostRunsOnAfterTheModuleIsFreed_data()
    {
        // When set, the module has a network request waiting for its answer at the moment it is
        // unloaded.
        QTest::addColumn<bool>("reportUnderWay");
        QTest::newRow("monitoring") << false;
        QTest::newRow("usage report under way") << true;
    }

    void hostRunsOnAfterTheModuleIsFreed()
    {
        QFETCH(bool, reportUnderWay);
        HostFixture host;
        QVERIFY(host.server.isListening());
        // Answered only after the module is gone.
        const ScriptedReply late = HostTest::answer("{}", "application/json", 500);
        host.server.setReply(QStringLiteral("PUT"), QStringLiteral("/usage"), late);
        // The host's own request gets the same delay as the usage report but is sent later, so
        // waiting for its answer keeps the event loop running past the time the report's answer is
        // due.
        host.server.setReply(QStringLiteral("GET"), QStringLiteral("/host"), late);

        QString error;
        QVERIFY2(host.load({{"LogEnable", "true"},
                            {"PrecisePushLogServer", host.server.url(QStringLiteral("/usage"))}},
                           &error),
                 qPrintable(error));
        ITarnOperationMessageService* service = host.service;
        service->setContext(QVariantMap {{"Account", "ann"}});
        service->loadMessages();
        service->startMonitoring();

        HostWindow window;
        auto* layout = new QVBoxLayout(&window);
        auto* button = new QPushButton(QStringLiteral("Go"));
        auto* combo = new QComboBox;
        combo->addItems({QStringLiteral("a"), QStringLiteral("b")});
        layout->addWidget(button);
        layout->addWidget(combo);
        window.show();
        QVERIFY(window.activate());
        // The spy belongs to the test and watches the host's own signal, so it keeps counting
        // after the unload.
        QSignalSpy clicked(button, &QPushButton::clicked);
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(clicked.count(), 1);

        if (reportUnderWay) {
            service->sendPrecisePushLog(QStringLiteral("p"), QStringLiteral("1"),
                                        QStringLiteral("d"));
            // Waits until the server has the request, so that it is truly under way. The answer
            // follows 500 ms later, which leaves that long for the unload.
            QTRY_COMPARE(host.server.requestCount(QStringLiteral("/usage")), 1);
        }

        // From here on the service pointer refers to freed code and must not be used; the steps
        // below touch only host objects.
        QVERIFY(host.library.unload());
        QVERIFY(!host.library.isLoaded());

        // Deferred deletions, events for watched and new controls, and the
        // answer to a report sent before, all come without the module.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // This button was already clicked under monitoring, so an event filter left on it or on
        // the application would be called now.
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(clicked.count(), 2);
        // The combo box existed during monitoring too; changing its index emits signals that a
        // leftover connection would receive.
        combo->setCurrentIndex(1);
        // Created only after the unload, so it tests for leftovers that act on the whole
        // application and not just on controls met earlier.
        auto* tabs = new QTabBar;
        tabs->addTab(QStringLiteral("one"));
        tabs->addTab(QStringLiteral("two"));
        layout->addWidget(tabs);
        tabs->show();
        tabs->setCurrentIndex(1);
        QVERIFY(QTest::qWaitForWindowExposed(tabs));

        QNetworkAccessManager hostManager;
        QNetworkReply* hostReply
            = hostManager.get(QNetworkRequest(QUrl(host.server.url(QStringLiteral("/host")))));
        // Attached before the event loop runs again, so the signal cannot be missed. wait() gives
        // up after five seconds by default.
        QSignalSpy finished(hostReply, &QNetworkReply::finished);
        QVERIFY(finished.wait());
        QCOMPARE(combo->currentText(), QStringLiteral("b"));
    }

    // The module's windows are gone with its code: the host's later events,
    // clicks where a popup stood and on its own controls all still work.
    void openPopupsGoWithTheModule_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("image popup") << "image";
        QTest::newRow("bubble") << "bubble";
        QTest::newRow("web popup") << "web";
    }

    void openPopupsGoWithTheModule()
    {
        QFETCH(QString, kind);
        HostFixture host;
        QVERIFY(host.server.isListening());
        host.server.setReply(QStringLiteral("POST"), QStringLiteral("/read"),
                             HostTest::answer(R"({"code":0})"));
        host.server.setReply(QStringLiteral("POST"), QStringLiteral("/oauth2/token"),
                             HostTest::answer(R"({"code":0,"data":{"access_token":"T"}})"));
        host.server.setReply(
            QStringLiteral("GET"), QStringLiteral("/pattern"),
            HostTest::answer(R"({"code":200,"data":[{"value":"wisp:check",)"
                             R"("touchChannel":1,"desc":"Beam lacks a check"}]})"));

        // The popup's file is at hand already, so the first click shows it.
        const QString userDir = host.location.userDir(QStringLiteral("ann"));
        // The 0 makes the message due at the first click; secondStartMonitoringDoesNothing()
        // passes 1 to need two.
        QJsonObject policy = HostTest::imagePolicy(
            QStringLiteral("m1"), QStringLiteral("%--QPushButton-Go"), QStringLiteral("FGO"),
            host.server.url(QStringLiteral("/files/pic.png")), 0, 100);
        QFile file(userDir + QStringLiteral("pic.png"));
        if (kind == QLatin1String("web")) {
            // toObject() returns a copy, so the changed window object has to be put back into the
            // policy.
            QJsonObject window = policy.value(QStringLiteral("window")).toObject();
            window.insert(QStringLiteral("border"), true);
            window.insert(QStringLiteral("url"),
                          host.server.url(QStringLiteral("/files/page.html")));
            policy.insert(QStringLiteral("window"), window);
            // The name equals the last part of the url set above, as pic.png does for the picture;
            // this is how the file counts as already downloaded.
            file.setFileName(userDir + QStringLiteral("page.html"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("<html><body><p>Release notes</p></body></html>");
        } else {
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(TestContent::pngBytes(QSize(200, 120)));
        }
        // Closing writes out the buffered bytes, so the file is whole before loadMessages() runs.
        file.close();
        HostTest::push(userDir, policy);

        QString error;
        QVERIFY2(host.load({{"OperationMessageServer", host.server.baseUrl()},
                            {"OAuth2TokenServer", host.server.url(QStringLiteral("/oauth2/token"))},
                            {"PrecisePushServer", host.server.url(QStringLiteral("/pattern"))}},
                           &error),
                 qPrintable(error));
        ITarnOperationMessageService* service = host.service;
        service->setContext(QVariantMap {{"Account", "ann"}});
        service->loadMessages();
        service->startMonitoring();

        HostWindow window;
        // A fixed place on the screen, because realClick() works with screen coordinates and not
        // with widgets.
        window.setGeometry(100, 100, 600, 400);
        auto* layout = new QVBoxLayout(&window);
        auto* button = new QPushButton(QStringLiteral("Go"));
        layout->addWidget(button);
        QVERIFY(window.activate());
        // Taken with the host window up and before a popup opens, so whatever appears beyond these
        // two snapshots came later. The children are recorded as well, since the bubble is handed
        // the host window.
        const QSet<QWidget*> hostWindows = topLevels();
        const QList<QWidget*> hostChildren = window.findChildren<QWidget*>();
        QSignalSpy clicked(button, &QPushButton::clicked);

        // QPointer turns null when the widget is destroyed, which is how the test can tell after
        // the unload that the popup is gone.
        QPointer<QWidget> popup;
        if (kind == QLatin1String("bubble")) {
            const QHash<QString, QString> params {{"prjId", "7F3A00B1"},
                                                  {"createTime", timeFromNow(0)},
                                                  {"patternID", "P"},
                                                  {"patternVersion", "1"},
                                                  {"deviceId", "D"}};
            // The callbacks do nothing and are host code, so they stay valid whether or not the
            // module is loaded.
            service->showPrecisePush(
                params, QStringLiteral("{7F3A-00B1}"), [](const QString&) {},
                [](const QString&, const QString&) {}, &window);
            popup = HostTest::bubble();
        } else {
            QTest::mouseClick(button, Qt::LeftButton);
            const QList<QWidget*> shown
                = HostTest::windowsOf(kind == QLatin1String("web") ? "TarnOperationGraphTextPopup"
                                                                   : "TarnOperationGraphPopup");
            // With no popup, or more than one, the pointer stays null and the check below fails.
            if (shown.size() == 1)
                popup = shown.first();
        }
        QVERIFY(popup);
        QVERIFY(QTest::qWaitForWindowExposed(popup->window()));
        // Noted now, because after the unload there is no popup left to ask for its position.
        const QPoint where = popup->mapToGlobal(popup->rect().center());

        // The popup has to be destroyed within this call: it is checked before the event loop runs
        // or deferred deletions are handled.
        QVERIFY(host.library.unload());
        QVERIFY(!host.library.isLoaded());

        // Nothing of the module is left among the host's windows and children
        // (QtWebEngine may still be releasing its own render widget).
        QVERIFY(!popup);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Only extra windows count here; a host window that had vanished would not show in this
        // difference.
        QCOMPARE(topLevels() - hostWindows, QSet<QWidget*>());
        QCOMPARE(window.findChildren<QWidget*>().size(), hostChildren.size());

        // With the popup gone, the click lands on whatever lies beneath, which may be the host's
        // own button.
        QVERIFY(realClick(where));
        QTest::qWait(100);
        // Read after the pause, so that a click the button received from the line above is not
        // taken for the next one.
        const int before = clicked.count();
        QVERIFY(window.activate());
        QVERIFY(realClick(button->mapToGlobal(button->rect().center())));
        // The click travels through the X server, so it may arrive a little after realClick() has
        // returned.
        QTRY_COMPARE(clicked.count(), before + 1);
        // A new control asks the accessibility factories, and whatever the
        // module's libraries registered there must still be loaded.
        layout->addWidget(new QPushButton(QStringLiteral("Later")));
        // Resizing makes the layout place the old and the new button again, which sends further
        // events through the host.
        window.resize(640, 420);
        QTest::qWait(100);
    }

    // A host that starts monitoring twice gets one count per action, and its
    // unload leaves no filter behind.
    void secondStartMonitoringDoesNothing()
    {
        HostFixture host;
        QVERIFY(host.server.isListening());
        host.server.setReply(QStringLiteral("POST"), QStringLiteral("/read"),
                             HostTest::answer(R"({"code":0})"));
        const QString userDir = host.location.userDir(QStringLiteral("ann"));
        // Due at the second qualifying action.
        HostTest::push(
            userDir,
            HostTest::imagePolicy(QStringLiteral("m1"), QStringLiteral("%--QPushButton-Go"),
                                  QStringLiteral("FGO"),
                                  host.server.url(QStringLiteral("/files/pic.png")), 1, 100));
        QFile file(userDir + QStringLiteral("pic.png"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(TestContent::pngBytes());
        file.close();

        QString error;
        // LogEnable is needed here because actionEntries() counts actions in the log file.
        QVERIFY2(
            host.load({{"LogEnable", "true"}, {"OperationMessageServer", host.server.baseUrl()}},
                      &error),
            qPrintable(error));
        ITarnOperationMessageService* service = host.service;
        service->setContext(QVariantMap {{"Account", "ann"}});
        service->loadMessages();
        service->startMonitoring();
        // The call under test. If it added a second filter, the first click would be logged twice
        // and would already reach the count at which the message is due.
        service->startMonitoring();

        HostWindow window;
        auto* layout = new QVBoxLayout(&window);
        auto* button = new QPushButton(QStringLiteral("Go"));
        layout->addWidget(button);
        QVERIFY(window.activate());
        QSignalSpy clicked(button, &QPushButton::clicked);

        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(actionEntries(host.location.messageRoot()), 1);
        // One qualifying action has been counted and the message needs two, so a popup here would
        // mean double counting.
        QVERIFY(HostTest::windowsOf("TarnOperationGraphPopup").isEmpty());
        QVERIFY(window.activate());
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(actionEntries(host.location.messageRoot()), 2);
        // The second click makes the message due and opens exactly one popup, followed by one
        // report to the server.
        QCOMPARE(HostTest::windowsOf("TarnOperationGraphPopup").size(), 1);
        QTRY_COMPARE(host.server.requestCount(QStringLiteral("/read")), 1);

        // The popup is still open at this point, so the unload has to deal with it as well as with
        // the monitoring.
        QVERIFY(host.library.unload());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(window.activate());
        QTest::mouseClick(button, Qt::LeftButton);
        // Two clicks before the unload and one after it.
        QCOMPARE(clicked.count(), 3);
    }
};

QTEST_MAIN(tst_HostUnload)
#include "tst_hostunload.moc"
