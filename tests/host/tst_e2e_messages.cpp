// End to end, as a host: the built module loaded with QLibrary, real buttons
// clicked in a real window, popup files downloaded from and read reports sent
// to a local HTTP server.

#include <TarnOperationMessage64/ITarnOperationMessageService.h>

#include "HostFixture.h"
#include "HostTestWidgets.h"
#include "TestContent.h"

#include <QBuffer>
#include <QDesktopServices>
#include <QImage>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

#include <algorithm>
#include <memory>

// Stands in for the system's handler of a scheme while registered.
class OpenedUrls : public QObject
{
    Q_OBJECT
public:
    // Filled by open(), which QDesktopServices calls by its name as a string; it therefore has to
    // stay a slot with one QUrl argument.
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls.append(url); }
};

// Each test adds a button with its own text, pushes policies bound to that text into an account's
// store, signs in, loads the messages and waits for the downloads before clicking. The module is
// loaded once and lives through the whole run, so a new test needs account names and button texts
// of its own, or messages already shown would affect it.
class tst_E2eMessages : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<HostFixture> m_host;
    // Declared after m_host, so it is destroyed first and the window is gone before the fixture
    // is.
    std::unique_ptr<HostWindow> m_window;

    // The values here come back in the read reports: MossID as gid, Version as clientVer and
    // Location as location. Change them together with reportBody(). The new account's messages are
    // not read until loadMessages() is called.
    void signIn(const QString& account)
    {
        m_host->service->setContext(QVariantMap {{"Account", account},
                                                 {"MossID", QStringLiteral("M-") + account},
                                                 {"Location", "Harbin"},
                                                 {"Version", "6.2"}});
    }

    // Serves the picture and returns its URL.
    QString servePicture(const QString& name, int delayMs = 0)
    {
        // The reply is registered before the policy naming the URL is pushed, so the download
        // finds it. The last part of the path is also the name under which the tests expect the
        // file in the account's directory.
        m_host->server.setReply("GET", "/files/" + name,
                                HostTest::answer(TestContent::pngBytes(), "image/png", delayMs));
        return m_host->server.url("/files/" + name);
    }

    QPushButton* addButton(const QString& text) { return m_window->addButton(text); }
    // A failing QVERIFY returns from this helper, not from the test that called it.
    void click(QPushButton* button) { QVERIFY(m_window->click(button)); }

    // Bodies come in the order in which the server recorded the requests, which need not be the
    // order in which the module sent them.
    QList<QByteArray> readBodies() const
    {
        QList<QByteArray> bodies;
        for (const RecordedRequest& request : m_host->server.requests("/read"))
            bodies << request.body;
        return bodies;
    }

    // The exact body expected for a report. For "go-1", "alice" and "open" it starts with
    // id=go-1&gid=M-alice&type=open. clientVer is the Version given by signIn(), while cloudVer is
    // the version written to App.desc in initTestCase().
    static QByteArray reportBody(const QString& id, const QString& account, const char* type)
    {
        return QStringLiteral("id=%1&gid=M-%2&type=%3&client={\"clientVer\":\"6.2\","
                              "\"cloudVer\":\"6.2.1\",\"location\":\"Harbin\"}&loch=true")
            .arg(id, account, QLatin1String(type))
            .toUtf8();
    }

    // Closes the popups through QWidget::close(), not their close button, then runs the event loop
    // until none is visible. Does nothing when none is open.
    void closePopups()
    {
        for (QWidget* popup : HostTest::windowsOf("TarnOperationGraphPopup"))
            popup->close();
        QTRY_VERIFY(HostTest::windowsOf("TarnOperationGraphPopup").isEmpty());
    }

private slots:
    void initTestCase()
    {
        m_host.reset(new HostFixture);
        const QString packages = m_host->location.packageDir();
        // The description is written and closed before the module is loaded. Its version, 6.2.1,
        // is what the reports are expected to carry as cloudVer.
        QDir().mkpath(packages + "Quill");
        QFile desc(packages + "Quill/App.desc");
        QVERIFY(desc.open(QIODevice::WriteOnly));
        desc.write("<App><Name>Quill</Name><Version>6.2.1</Version></App>");
        desc.close();

        QVERIFY(m_host->server.isListening());
        m_host->server.setReply(
            "POST", "/read", HostTest::answer(R"({"code":0,"msg":"ok","data":{"result":true}})"));
        QString error;
        QVERIFY2(m_host->load({{"OperationMessageServer", m_host->server.baseUrl()},
                               {"ReadReportCode", "24680"},
                               {"LogEnable", "true"}},
                              &error),
                 qPrintable(error));

        m_window.reset(new HostWindow);
        new QVBoxLayout(m_window.get());
        m_window->resize(400, 300);
        // No policy is pushed for this account, so monitoring starts with no message bound to a
        // button.
        signIn("nobody");
        m_host->service->loadMessages();
        m_host->service->startMonitoring();
        m_window->show();
        QVERIFY(m_window->activate());
    }

    // Popups go first and the recorded requests second, so that reports recorded up to then do not
    // count in the next test, where request counts start from zero.
    void cleanup()
    {
        closePopups();
        m_host->server.clearRequests();
    }

    void boundButtonOpensItsPopupAndReportsOpenThenClose()
    {
        QPushButton* button = addButton("Go");
        const QString account = "alice";
        const QString userDir = m_host->location.userDir(account);
        // A matchCount of 2 means two clicks pass without a popup and the third one opens it. The
        // binding names the window through widId(), then the button's class and text.
        HostTest::push(userDir,
                       HostTest::imagePolicy("go-1", "HOSTWIN--QPushButton-Go", "FGO",
                                             servePicture("go-1.png"), 2, 100));
        signIn(account);
        m_host->service->loadMessages();
        // The picture must be on disk before the clicks are counted; a click without it opens no
        // popup, as missingFilePostponesThePopupUntilTheDownload() shows.
        QTRY_VERIFY(QFile::exists(userDir + "go-1.png"));

        click(button);
        click(button);
        QVERIFY(HostTest::windowsOf("TarnOperationGraphPopup").isEmpty());
        QCOMPARE(m_host->server.requestCount("/read"), 0);

        click(button);
        QCOMPARE(HostTest::windowsOf("TarnOperationGraphPopup").size(), 1);
        // The report is sent asynchronously, so the comparison is repeated while events run. The
        // popup itself is compared directly, because it opens during the click.
        QTRY_COMPARE(readBodies(), QList<QByteArray> {reportBody("go-1", account, "open")});
        const RecordedRequest open = m_host->server.requests("/read").first();
        QCOMPARE(open.method, QStringLiteral("POST"));
        QCOMPARE(open.header("Authorization"), QByteArray("MjQ2ODA="));
        QCOMPARE(open.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));

        QWidget* popup = HostTest::windowsOf("TarnOperationGraphPopup").first();
        auto* close = popup->findChild<QPushButton*>("closeButton");
        QVERIFY(close);
        QTest::mouseClick(close, Qt::LeftButton);
        // Closing by the button adds a second report after the first. Comparing the whole list
        // also catches a repeated open report.
        QTRY_COMPARE(readBodies(),
                     (QList<QByteArray> {reportBody("go-1", account, "open"),
                                         reportBody("go-1", account, "close")}));
        QTRY_VERIFY(HostTest::windowsOf("TarnOperationGraphPopup").isEmpty());
        // The downloaded picture is expected to be removed once its message has been shown and
        // closed.
        QTRY_VERIFY(!QFile::exists(userDir + "go-1.png"));

        // Shown once: more clicks open nothing.
        click(button);
        QVERIFY(HostTest::windowsOf("TarnOperationGraphPopup").isEmpty());
        QCOMPARE(m_host->server.requestCount("/read"), 2);
    }

    void clickOnThePictureReportsClick_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("target");
        // An empty target opens nothing outside the test.
        QTest::newRow("empty target") << "carol" << QString();
        // Not handed to the system, but the click still counts, and the log says why.
        QTest::newRow("file target not opened, logged") << "cate"
                                                        << "file:///C:/Windows/System32/calc.exe";
    }

    // The account goes into the button text, the message id, the function code and the file name,
    // so the two rows share no message state. For "carol" the id is pic-carol and the file
    // pic-carol.png.
    void clickOnThePictureReportsClick()
    {
        QFETCH(QString, account);
        QFETCH(QString, target);
        OpenedUrls opened;
        // Takes file URLs away from the system for this test. If the module did hand one over, it
        // would end up in opened.urls and no program would start.
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &opened, "open");
        QPushButton* button = addButton("Picture " + account);
        const QString userDir = m_host->location.userDir(account);
        const QString id = "pic-" + account;
        // Wildcard binding.
        HostTest::push(userDir,
                       HostTest::imagePolicy(id, "%--QPushButton-Picture " + account,
                                             "FPIC" + account, servePicture(id + ".png"), 0, 100,
                                             QStringLiteral("login_user"), target));
        signIn(account);
        m_host->service->loadMessages();
        QTRY_VERIFY(QFile::exists(userDir + id + ".png"));

        // With matchCount 0 the first click already opens the popup.
        click(button);
        QCOMPARE(HostTest::windowsOf("TarnOperationGraphPopup").size(), 1);
        // Reports travel independently; let the first arrive before the next is made.
        QTRY_COMPARE(m_host->server.requestCount("/read"), 1);
        QWidget* label = HostTest::windowsOf("TarnOperationGraphPopup")
                             .first()
                             ->findChild<QWidget*>("imageLabel");
        QVERIFY(label);
        QTest::mouseClick(label, Qt::LeftButton);
        QTRY_COMPARE(readBodies(),
                     (QList<QByteArray> {reportBody(id, account, "open"),
                                         reportBody(id, account, "click")}));
        // A click on the picture closes the popup too, without a close report.
        QTRY_VERIFY(HostTest::windowsOf("TarnOperationGraphPopup").isEmpty());
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        QVERIFY(opened.urls.isEmpty());

        QFile log(m_host->location.messageRoot() + "messageLog.txt");
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QByteArray line = "UrlNotOpened: " + target.toUtf8() + "\n";
        // One comparison serves both rows. With the file target the line must be in the log; with
        // the empty target the line would be "UrlNotOpened: " and nothing more, and must not be
        // there.
        QCOMPARE(log.readAll().contains(line), !target.isEmpty());
    }

    // Both messages fit the same button and need no earlier clicks, so createdAt decides: 7 is
    // shown before 5. The newer one is pushed last.
    void newestMessageWins()
    {
        QPushButton* button = addButton("Newest");
        const QString account = "dave";
        const QString userDir = m_host->location.userDir(account);
        HostTest::push(userDir,
                       HostTest::imagePolicy("old", "%--QPushButton-Newest", "FNEW",
                                             servePicture("old.png"), 0, 5));
        HostTest::push(userDir,
                       HostTest::imagePolicy("new", "%--QPushButton-Newest", "FNEW",
                                             servePicture("new.png"), 0, 7));
        signIn(account);
        m_host->service->loadMessages();
        // Waits for both files; with one still missing, the download and not createdAt could
        // decide which message is shown.
        QTRY_VERIFY(QFile::exists(userDir + "old.png") && QFile::exists(userDir + "new.png"));

        click(button);
        QTRY_COMPARE(readBodies(), QList<QByteArray> {reportBody("new", account, "open")});
        // The older one is next in line once the newest has been shown.
        click(button);
        QTRY_COMPARE(readBodies(),
                     (QList<QByteArray> {reportBody("new", account, "open"),
                                         reportBody("old", account, "open")}));
    }

    // For erin, the first click shows "all" (createdAt 20), the second "mine" (10) and the third
    // nothing. For frank, "all" already counts as shown on this device, so his first click shows
    // "mine" and the other two open nothing. That makes three reports.
    void broadcastOncePerDeviceLoginUserOncePerAccount()
    {
        QPushButton* button = addButton("Audience");
        for (const QString& account : {QStringLiteral("erin"), QStringLiteral("frank")}) {
            const QString userDir = m_host->location.userDir(account);
            // Both accounts get the same id and so the same messageHash, "all#hash", by which the
            // device store knows the broadcast again.
            HostTest::push(userDir,
                           HostTest::imagePolicy("all", "%--QPushButton-Audience", "FAUD",
                                                 servePicture("all.png"), 0, 20, "broadcast"));
            HostTest::push(userDir,
                           HostTest::imagePolicy("mine", "%--QPushButton-Audience", "FAUD",
                                                 servePicture("mine.png"), 0, 10, "login_user"));
            signIn(account);
            m_host->service->loadMessages();
            QTRY_VERIFY(QFile::exists(userDir + "all.png") && QFile::exists(userDir + "mine.png"));
            click(button);
            click(button);
            click(button);
            // Frank must start without erin's popups. No close reports are expected from closing
            // them this way.
            closePopups();
        }
        const QList<QByteArray> expected {reportBody("all", "erin", "open"),
                                          reportBody("mine", "erin", "open"),
                                          reportBody("mine", "frank", "open")};
        // Arrival order across connections is free; each account's run is not.
        QTRY_COMPARE(m_host->server.requestCount("/read"), expected.size());
        // Both lists are sorted, so the comparison checks which reports were sent and how often,
        // not their order.
        QList<QByteArray> bodies = readBodies();
        std::sort(bodies.begin(), bodies.end());
        QList<QByteArray> sorted = expected;
        std::sort(sorted.begin(), sorted.end());
        QCOMPARE(bodies, sorted);
        // The broadcast's mark is kept in the message root, outside the account directories, which
        // is how it holds for the next account.
        QSettings device(m_host->location.messageRoot() + "deviceMessage.ini",
                         QSettings::IniFormat);
        QVERIFY(device.contains("all#hash"));
    }

    void missingFilePostponesThePopupUntilTheDownload()
    {
        QPushButton* button = addButton("Late");
        const QString account = "grace";
        const QString userDir = m_host->location.userDir(account);
        // The picture is held back for 1500 ms, so the click right after loadMessages() comes
        // before the file.
        HostTest::push(userDir,
                       HostTest::imagePolicy("late", "%--QPushButton-Late", "FLATE",
                                             servePicture("late.png", 1500), 0, 100));
        signIn(account);
        m_host->service->loadMessages();

        click(button);
        QVERIFY(!QFile::exists(userDir + "late.png"));
        QVERIFY(HostTest::windowsOf("TarnOperationGraphPopup").isEmpty());

        QTRY_VERIFY(QFile::exists(userDir + "late.png"));
        // The earlier click did not use the message up: the same message opens on the first click
        // after its file has arrived.
        click(button);
        QCOMPARE(HostTest::windowsOf("TarnOperationGraphPopup").size(), 1);
        QTRY_COMPARE(readBodies(), QList<QByteArray> {reportBody("late", account, "open")});
    }
};

QTEST_MAIN(tst_E2eMessages)
#include "tst_e2e_messages.moc"
