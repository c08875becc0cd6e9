// The example host, built from the installed package, run as a process of its own the way
// a user starts it: its Config/ beside it, its data under a fresh XDG_DATA_HOME, real key
// input through XTest. One action opens one popup, whose report reaches the local server.

#include "HostTestWidgets.h"
#include "RealInput.h"
#include "TestContent.h"
#include "TestHttpServer.h"

#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

using RealInput::xdotool;

const QString HostPath = QStringLiteral(MINIMAL_HOST_PATH);

// Ends a started host and waits for it, at most a few seconds each way.
void stop(QProcess& host)
{
    if (host.state() == QProcess::NotRunning)
        return;
    host.terminate();
    if (!host.waitForFinished(5000)) {
        host.kill();
        host.waitForFinished(5000);
    }
}

} // namespace

class tst_MinimalHost : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_data;

    QProcessEnvironment hostEnvironment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_DATA_HOME"), m_data.path());
        return environment;
    }

    // Where the module looks for the example's account, by the example's names.
    QString userDir(const QString& account) const
    {
        return m_data.path() + QStringLiteral("/Harrow/Harrow/Quill6/OperationMessage/") + account
            + QLatin1Char('/');
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(QFileInfo(HostPath).isExecutable(), qPrintable(HostPath));
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty(),
                 "xdotool is needed (scripts/ensure-deps.sh installs it)");
        QVERIFY(m_data.isValid());
    }

    void oneActionOpensOnePopupAndReportsIt()
    {
        TestHttpServer server;
        QVERIFY(server.isListening());
        server.setReply("POST", "/read",
                        HostTest::answer(R"({"code":0,"msg":"ok","data":{"result":true}})"));
        server.setReply("GET", "/files/minimal-1.png",
                        HostTest::answer(TestContent::pngBytes(), "image/png"));

        // What the host's installer ships beside the executable.
        const QString configDir = QFileInfo(HostPath).absolutePath() + QStringLiteral("/Config");
        QVERIFY(QDir().mkpath(configDir));
        const QString configPath = configDir + QStringLiteral("/OperationServerConfig.ini");
        QFile::remove(configPath);
        {
            QSettings config(configPath, QSettings::IniFormat);
            config.setValue("OperationMessageServer", server.baseUrl());
            config.setValue("LogEnable", "true");
        }
        // What the pushing component writes for the signed-in user.
        const QString dir = userDir(QStringLiteral("ann"));
        HostTest::push(dir,
                       HostTest::imagePolicy("minimal-1", "%--QPushButton-Run query", "FMIN",
                                             server.url("/files/minimal-1.png"), 0, 1));

        QProcess host;
        const auto stopHost = qScopeGuard([&host] { stop(host); });
        host.setProcessEnvironment(hostEnvironment());
        host.setProcessChannelMode(QProcess::ForwardedChannels);
        host.start(HostPath, QStringList());
        QVERIFY(host.waitForStarted(10000));
        QString windows;
        QVERIFY2(
            xdotool({"search", "--sync", "--onlyvisible", "--name", "^Minimal host$"}, &windows),
            "the host's window never showed");
        const QString window = windows.split(QLatin1Char('\n')).last();
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(dir + QStringLiteral("minimal-1.png")), 15000);

        QVERIFY(xdotool({"windowfocus", "--sync", window}));
        QVERIFY(xdotool({"key", "--clearmodifiers", "ctrl+r"}));

        QTRY_COMPARE_WITH_TIMEOUT(server.requestCount("/read"), 1, 15000);
        const QByteArray body = server.requests("/read").first().body;
        QVERIFY2(body.startsWith("id=minimal-1&gid=10086&type=open&"), body.constData());
        // The popup is a window of the host's process besides its main window.
        QVERIFY(xdotool({"search", "--onlyvisible", "--pid", QString::number(host.processId())},
                        &windows));
        QVERIFY2(windows.split(QLatin1Char('\n'), Qt::SkipEmptyParts).size() >= 2,
                 qPrintable(windows));
        QVERIFY(host.state() == QProcess::Running);
    }

    void moduleThatCannotLoadIsNamedAndTheHostRunsOn()
    {
        QProcessEnvironment environment = hostEnvironment();
        environment.insert(QStringLiteral("TARN_MODULE"),
                           m_data.path() + QStringLiteral("/missing/libTarnOperationMessage64.so"));
        QProcess host;
        const auto stopHost = qScopeGuard([&host] { stop(host); });
        host.setProcessEnvironment(environment);
        host.start(HostPath, QStringList());
        QVERIFY(host.waitForStarted(10000));
        QByteArray errors;
        QTRY_VERIFY_WITH_TIMEOUT(
            (errors += host.readAllStandardError()).contains("running without operation messages"),
            15000);
        QVERIFY2(errors.contains("cannot load the operation message module"), errors.constData());
        QVERIFY(host.state() == QProcess::Running);
    }
};

QTEST_MAIN(tst_MinimalHost)
#include "tst_minimalhost.moc"
