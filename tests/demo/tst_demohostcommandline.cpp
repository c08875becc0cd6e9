// tarn-demo-host as a process: bad input ends with one clear line and a
// non-zero exit; good input brings the host up with the real module.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// Runs a private copy of the demo host through QProcess and judges it by exit code, stderr and
// stdout. Setup builds the bin/ folder and redirects the data folder once; after that each test
// puts bin/Config/ into the state it needs and launches the host through one helper, which keeps
// the finished process for reading. The refusal test is table-driven, while the success test takes
// the push command the host prints, runs it with the real push tool and looks for the stored
// message.
class tst_DemoHostCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void refusesBadInput_data();
    void refusesBadInput();
    void comesUpWithTheModule();

private:
    QProcess* run(const QStringList& arguments);

    QTemporaryDir m_work;
    // A copy of the host in a folder of its own, so that its Config/ folder
    // is the test's to spoil.
    QString m_host;
    // Holds the latest host run; the pointer that run() returns is gone at the next run().
    QScopedPointer<QProcess> m_process;
};

void tst_DemoHostCommandLine::initTestCase()
{
    QVERIFY(m_work.isValid());
    m_host = m_work.filePath(QStringLiteral("bin/tarn-demo-host"));
    QVERIFY(QDir().mkpath(m_work.filePath(QStringLiteral("bin/Config"))));
    QVERIFY(QFile::copy(QStringLiteral(TARN_DEMO_HOST_PATH), m_host));
    // Child processes inherit this environment, so both the host and the push tool keep their data
    // under m_work instead of the user's own data folder.
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_work.filePath(QStringLiteral("data"))));
}

// Gives the host up to 60 s to end, then hands back the process for its exit code and buffered
// output. The fixture keeps ownership, so a caller must not delete it.
QProcess* tst_DemoHostCommandLine::run(const QStringList& arguments)
{
    m_process.reset(new QProcess);
    m_process->start(m_host, arguments);
    if (!m_process->waitForFinished(60000))
        m_process->kill();
    return m_process.get();
}

void tst_DemoHostCommandLine::refusesBadInput_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>(
        "configFolder"); // a folder where the module's configuration file belongs
    // 3 goes with a module that cannot be loaded, 1 with the module's configuration, 2 with the
    // host's own settings and options.
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");

    // A file that exists but is no shared library, so the row gets past the existence check and
    // fails at loading.
    const QString notALibrary = QStringLiteral(TARN_DEMO_SAMPLES "/patterns.json");
    QTest::newRow("module missing")
        << QStringList {QStringLiteral("--module"), QStringLiteral("/nonexistent/libModule.so")}
        << QString() << 3 << QStringLiteral("the module /nonexistent/libModule.so does not exist");
    QTest::newRow("module not a library")
        << QStringList {QStringLiteral("--module"), notALibrary} << QString() << 3
        << QStringLiteral("cannot load the module");
    QTest::newRow("module configuration unreadable")
        << QStringList {QStringLiteral("--module"), QStringLiteral(TARN_MODULE_PATH)}
        << QStringLiteral("OperationServerConfig.ini") << 1
        << QStringLiteral("cannot read the configuration");
    QTest::newRow("host settings unreadable")
        << QStringList {QStringLiteral("--settings"), QStringLiteral("/nonexistent/DemoHost.ini")}
        << QString() << 2 << QStringLiteral("cannot read the settings");
    QTest::newRow("unknown account")
        << QStringList {QStringLiteral("--account"), QStringLiteral("zoe")} << QString() << 2
        << QStringLiteral("the account \"zoe\" is not among the accounts");
    QTest::newRow("accounts malformed")
        << QStringList {QStringLiteral("--accounts"), QStringLiteral("ann,ben")} << QString() << 2
        << QStringLiteral("invalid --accounts");
    QTest::newRow("unknown option") << QStringList {QStringLiteral("--frobnicate")} << QString()
                                    << 2 << QStringLiteral("frobnicate");
}

void tst_DemoHostCommandLine::refusesBadInput()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, configFolder);
    QFETCH(int, exitCode);
    QFETCH(QString, message);

    // The rows share one Config/ folder, so it is rebuilt empty each time; the folder made for the
    // configuration row would otherwise still be there in later rows.
    const QString configDir = m_work.filePath(QStringLiteral("bin/Config/"));
    QDir(configDir).removeRecursively();
    QVERIFY(QDir().mkpath(configDir));
    // As root every file is readable; a folder in the file's place is not.
    if (!configFolder.isEmpty())
        QVERIFY(QDir().mkpath(configDir + configFolder));

    QProcess* host = run(arguments);
    QCOMPARE(host->exitStatus(), QProcess::NormalExit);
    QCOMPARE(host->exitCode(), exitCode);
    // Only lines with the host's own prefix are counted, so other text on stderr, such as a
    // message from Qt, does not upset the count of one.
    const QStringList lines = QString::fromLocal8Bit(host->readAllStandardError())
                                  .split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                                  .filter(QStringLiteral("tarn-demo-host: "));
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.first().contains(message), qPrintable(lines.first()));
}

void tst_DemoHostCommandLine::comesUpWithTheModule()
{
    const QString configDir = m_work.filePath(QStringLiteral("bin/Config/"));
    // The folder is not created again: the host has to come up without it, and the last check
    // expects its warning.
    QDir(configDir).removeRecursively();
    QProcess* host
        = run({QStringLiteral("--module"), QStringLiteral(TARN_MODULE_PATH),
               QStringLiteral("--account"), QStringLiteral("ben"), QStringLiteral("--check")});
    QCOMPARE(host->exitStatus(), QProcess::NormalExit);
    QCOMPARE(host->exitCode(), 0);
    const QByteArray out = host->readAllStandardOutput();
    QVERIFY2(out.contains("tarn-demo-host: ready, signed in as ben"), out.constData());

    // The printed command fills the store this host reads for ben.
    const QString prefix = QStringLiteral("tarn-demo-host: push a message with: ");
    QString command;
    for (const QString& line : QString::fromLocal8Bit(out).split(QLatin1Char('\n'))) {
        if (line.startsWith(prefix))
            command = line.mid(prefix.size());
    }
    const QString dataLocation = m_work.filePath(QStringLiteral("data/TarnDemoHost"));
    QCOMPARE(command,
             QStringLiteral("tarn-push add POLICY.json --data-location %1 --account ben")
                 .arg(dataLocation));
    const QString policy = m_work.filePath(QStringLiteral("POLICY.json"));
    QFile file(policy);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(R"({"id": "printed-command", "end": 4102444800000})");
    file.close();
    // The command splits into tarn-push, add, POLICY.json and the options. Index 2 is therefore
    // the placeholder to replace, and mid(1) drops the program name, since the tool is started by
    // its own path.
    QStringList arguments = QProcess::splitCommand(command);
    arguments.replace(2, policy);
    QProcess push;
    push.start(QStringLiteral(TARN_PUSH_PATH), arguments.mid(1));
    QVERIFY(push.waitForFinished(30000));
    QCOMPARE(push.exitCode(), 0);
    QVERIFY(QFile::exists(m_work.filePath(QStringLiteral("data/Harrow/Quill6/OperationMessage/ben/"
                                                         "operationMessage_LOCHMSG.ini"))));
    // Without a configuration the host says so once and goes on.
    QVERIFY(host->readAllStandardError().contains("warning: no "));
}

QTEST_GUILESS_MAIN(tst_DemoHostCommandLine)
#include "tst_demohostcommandline.moc"
