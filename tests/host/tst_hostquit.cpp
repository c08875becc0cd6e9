// A host shaped like the applications the module is loaded into: a main window
// with menus, shortcuts and a tool bar, quitOnLastWindowClosed left on, the
// organization name set after the application object. It runs as a child
// process of this test, so that its exit (code, time, what reached the
// server) is what is checked.

#include <TarnOperationMessage64/ITarnOperationMessageService.h>

#include "HostFixture.h"
#include "HostTestWidgets.h"
#include "TestContent.h"

#include <QAction>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>
#include <QtTest>

#include <cstdio>

namespace {

const char kHostArgument[] = "--quitting-host";

// Waits, with the event loop running, until done() or the time is up.
template<typename Done>
bool waitFor(Done done, int ms = 20000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms)
        QTest::qWait(20);
    return done();
}

void say(const char* line)
{
    std::printf("%s\n", line);
    std::fflush(stdout);
}

// The host program. "quit": File > Quit with an image and a web popup open.
// "close-then-quit": the image popup's close button, and Quit in the same turn
// of the event loop, as a user who closes the popup and presses Ctrl+Q.
int runHost(int argc, char** argv, const QString& scenario)
{
    QApplication app(argc, argv);

    QLibrary library;
    QString error;
    const GetOperationMessageServiceFunction entry = HostModule::load(library, &error);
    if (!entry) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 3;
    }
    ITarnOperationMessageService* service = entry();

    QMainWindow window;
    QMenu* file = window.menuBar()->addMenu(QStringLiteral("&File"));
    QAction* preferences = file->addAction(QStringLiteral("&Preferences"));
    preferences->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+P")));
    QAction* quit = file->addAction(QStringLiteral("&Quit"));
    quit->setShortcut(QKeySequence::Quit);
    QObject::connect(quit, &QAction::triggered, &window, &QWidget::close);
    window.addToolBar(QStringLiteral("Main"))->addAction(preferences);
    auto* central = new QWidget;
    auto* layout = new QVBoxLayout(central);
    auto* image = new QPushButton(QStringLiteral("Image"));
    auto* page = new QPushButton(QStringLiteral("Page"));
    layout->addWidget(image);
    layout->addWidget(page);
    window.setCentralWidget(central);

    service->setContext(QVariantMap {{"Account", "quit"}, {"MossID", "Q1"}});
    service->loadMessages();
    service->startMonitoring();
    // Late, as such hosts do; the module has its directories by now (and the
    // test process, which pushed the messages, names none).
    app.setOrganizationName(QStringLiteral("Harrow"));
    window.show();
    if (!TestWindows::showActive(&window))
        return 4;

    const QString userDir = qEnvironmentVariable("TARN_QUIT_USER_DIR");
    if (!waitFor([&] {
            return QFile::exists(userDir + "quit-img.png")
                && QFile::exists(userDir + "quit-page.html");
        }))
        return 5;
    QTest::mouseClick(image, Qt::LeftButton);
    QTest::mouseClick(page, Qt::LeftButton);
    if (HostTest::windowsOf("TarnOperationGraphPopup").size() != 1
        || HostTest::windowsOf("TarnOperationGraphTextPopup").size() != 1)
        return 6;

    QTimer::singleShot(0, &window, [&] {
        say("quitting");
        if (scenario == QLatin1String("close-then-quit")) {
            QWidget* popup = HostTest::windowsOf("TarnOperationGraphPopup").first();
            QTest::mouseClick(popup->findChild<QPushButton*>(QStringLiteral("closeButton")),
                              Qt::LeftButton);
        }
        quit->trigger();
    });
    const int code = app.exec();
    say("left the event loop");
    return code;
}

} // namespace

class tst_HostQuit : public QObject
{
    Q_OBJECT

private slots:
    void hostQuitsWithPopupsOpen_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::newRow("quit with an image and a web popup open") << "quit";
        QTest::newRow("close a popup and quit at once") << "close-then-quit";
    }

    void hostQuitsWithPopupsOpen()
    {
        QFETCH(QString, scenario);

        HostFixture host;
        // The server answers late: what matters is that the body arrived.
        host.server.setReply("POST", "/read",
                             HostTest::answer(R"({"code":0})", "application/json", 1500));
        host.server.setReply("GET", "/files/quit-img.png",
                             HostTest::answer(TestContent::pngBytes(), "image/png"));
        host.server.setReply("GET", "/files/quit-page.html",
                             HostTest::answer("<html><body>notice</body></html>", "text/html"));
        HostModule::writeConfig({{"OperationMessageServer", host.server.baseUrl()}});
        const QString userDir = host.location.userDir("quit");
        HostTest::push(userDir,
                       HostTest::imagePolicy("quit-img", "%--QPushButton-Image", "FIMG",
                                             host.server.url("/files/quit-img.png"), 0, 100));
        QJsonObject pagePolicy
            = HostTest::imagePolicy("quit-page", "%--QPushButton-Page", "FPAGE", QString(), 0, 100);
        QJsonObject pageWindow = pagePolicy.value("window").toObject();
        pageWindow.insert("border", true);
        pageWindow.insert("url", host.server.url("/files/quit-page.html"));
        pagePolicy.insert("window", pageWindow);
        HostTest::push(userDir, pagePolicy);

        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("TARN_QUIT_USER_DIR", userDir);
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(),
                    {QString::fromLatin1(kHostArgument), scenario});
        QVERIFY(child.waitForStarted());
        QByteArray output;
        QVERIFY2(waitFor(
                     [&] {
                         output += child.readAllStandardOutput();
                         return output.contains("quitting")
                             || child.state() == QProcess::NotRunning;
                     },
                     40000),
                 "the host never opened its popups");
        QVERIFY2(output.contains("quitting"),
                 qPrintable(QStringLiteral("host ended with %1").arg(child.exitCode())));

        // Promptly: the reports' short grace, well inside this bound.
        QElapsedTimer sinceQuit;
        sinceQuit.start();
        const bool ended = child.waitForFinished(10000);
        if (!ended) {
            child.kill();
            child.waitForFinished(5000);
        }
        QVERIFY2(ended, "the host still runs with the module's popups open");
        QVERIFY(sinceQuit.elapsed() < 8000);
        output += child.readAllStandardOutput();
        QVERIFY(output.contains("left the event loop"));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);

        QList<QByteArray> types;
        for (const RecordedRequest& request : host.server.requests("/read")) {
            // Each report whole: the body its length announces, to its last field.
            QCOMPARE(request.header("Content-Length").toInt(), request.body.size());
            QVERIFY2(request.body.endsWith("&loch=true"), request.body.constData());
            types << request.body.left(request.body.indexOf("&client="));
        }
        QList<QByteArray> expected {"id=quit-img&gid=Q1&type=open",
                                    "id=quit-page&gid=Q1&type=open"};
        if (scenario == QLatin1String("close-then-quit"))
            expected << "id=quit-img&gid=Q1&type=close";
        std::sort(types.begin(), types.end());
        std::sort(expected.begin(), expected.end());
        QCOMPARE(types, expected);
    }
};

int main(int argc, char** argv)
{
    if (argc >= 3 && qstrcmp(argv[1], kHostArgument) == 0)
        return runHost(argc, argv, QString::fromLocal8Bit(argv[2]));
    QApplication app(argc, argv);
    tst_HostQuit test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_hostquit.moc"
