/*
 * Checks what OperationServerConfig makes of an INI file: a complete one, a missing or damaged
 * one, keys in the wrong section, and the many spellings of a switch. Tests that need a file write
 * raw text through writeIni, build a config on the returned path and compare its getters. They
 * share one temporary directory and a running file number, so no test reads another's file and
 * their order does not matter. Each slot ending in _data supplies the rows for the slot of the
 * same name without the suffix.
 */
#include "service/OperationServerConfig.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class tst_OperationServerConfig : public QObject
{
    Q_OBJECT

private:
    // Writes raw INI text, so the file looks exactly as a deployment writes it.
    // Each call gets a new file: QSettings caches parsed files by path, size
    // and modification time, which two quick rewrites of one file can share.
    QString writeIni(const QByteArray& text)
    {
        // The counter goes up before it is used, so the first file is
        // <temp>/1/OperationServerConfig.ini and the second <temp>/2/OperationServerConfig.ini.
        const QString path
            = m_dir.path() + QStringLiteral("/%1/OperationServerConfig.ini").arg(++m_files);
        // QFile::open does not create missing parent directories, and the numbered one is new on
        // each call.
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        // QVERIFY cannot be used here: on failure it returns without a value, which a function
        // returning QString does not allow. qFatal ends the run instead.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            qFatal("cannot write %s", qPrintable(path));
        // The bytes may still be buffered after this. The QFile destructor flushes and closes on
        // return, so the caller's config sees the complete text.
        file.write(text);
        return path;
    }

    QTemporaryDir m_dir;
    // Not reset between tests, since QtTest runs all slots on one object with one m_dir.
    int m_files = 0;

private slots:
    void missingFileGivesDefaults()
    {
        // writeIni puts its files in numbered subdirectories, so nothing creates this name at the
        // top of m_dir.
        const OperationServerConfig config(m_dir.path() + QStringLiteral("/absent.ini"));
        QVERIFY(config.operationServer().isEmpty());
        QVERIFY(config.operationMessageServer().isEmpty());
        QVERIFY(config.precisePushServer().isEmpty());
        QVERIFY(config.precisePushLogServer().isEmpty());
        QVERIFY(config.oauth2TokenServer().isEmpty());
        QVERIFY(config.oauth2ClientId().isEmpty());
        QVERIFY(config.oauth2ClientSecret().isEmpty());
        QVERIFY(config.readReportCode().isEmpty());
        QVERIFY(!config.inspectorEnable());
        QVERIFY(!config.messageDisable());
        QVERIFY(!config.logEnable());
        QVERIFY(!config.explorerEnable());
    }

    void readsEveryKey()
    {
        // Every text value is different, so a getter that reads its neighbour's key fails. The
        // switches mix the spellings true, TRUE and 1.
        const QString path = writeIni("[General]\n"
                                      "OperationServer=http://ops\n"
                                      "OperationMessageServer=http://msg:8080/api\n"
                                      "PrecisePushServer=http://push/pattern\n"
                                      "PrecisePushLogServer=http://push/log\n"
                                      "OAuth2TokenServer=http://auth/oauth/token\n"
                                      "InspectorEnable=true\n"
                                      "MessageDisable=1\n"
                                      "LogEnable=TRUE\n"
                                      "ExplorerEnable=1\n"
                                      "OAuth2ClientId=abcdefghijklmnopqrstuvwxyz012345\n"
                                      "OAuth2ClientSecret=ABCDEFGHIJKLMNOPQRSTUVWXYZ678901\n"
                                      "ReadReportCode=12345\n");
        const OperationServerConfig config(path);
        QCOMPARE(config.operationServer(), QStringLiteral("http://ops"));
        QCOMPARE(config.operationMessageServer(), QStringLiteral("http://msg:8080/api"));
        QCOMPARE(config.precisePushServer(), QStringLiteral("http://push/pattern"));
        QCOMPARE(config.precisePushLogServer(), QStringLiteral("http://push/log"));
        QCOMPARE(config.oauth2TokenServer(), QStringLiteral("http://auth/oauth/token"));
        QCOMPARE(config.oauth2ClientId(), QStringLiteral("abcdefghijklmnopqrstuvwxyz012345"));
        QCOMPARE(config.oauth2ClientSecret(), QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ678901"));
        QCOMPARE(config.readReportCode(), QStringLiteral("12345"));
        QVERIFY(config.inspectorEnable());
        QVERIFY(config.messageDisable());
        QVERIFY(config.logEnable());
        QVERIFY(config.explorerEnable());
    }

    // The rule these rows fix: an absent key, empty text, 0, and false in either case are off; any
    // other text is on. So yes and 2 both switch the log on.
    void booleanRule_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("expected");
        QTest::newRow("1") << QByteArray("LogEnable=1") << true;
        QTest::newRow("true") << QByteArray("LogEnable=true") << true;
        QTest::newRow("any other text") << QByteArray("LogEnable=yes") << true;
        QTest::newRow("2") << QByteArray("LogEnable=2") << true;
        QTest::newRow("0") << QByteArray("LogEnable=0") << false;
        QTest::newRow("false") << QByteArray("LogEnable=false") << false;
        QTest::newRow("FALSE") << QByteArray("LogEnable=FALSE") << false;
        QTest::newRow("empty") << QByteArray("LogEnable=") << false;
        // Neither LogEnable nor ExplorerEnable is in the file here, because the replacement in
        // booleanRule finds nothing to change.
        QTest::newRow("absent") << QByteArray("Other=1") << false;
    }

    void booleanRule()
    {
        QFETCH(QByteArray, line);
        QFETCH(bool, expected);
        const OperationServerConfig config(writeIni("[General]\n" + line + "\n"));
        QCOMPARE(config.logEnable(), expected);
        // The explorer's switch is read by the same rule.
        QByteArray explorerLine = line;
        // Turns LogEnable=2 into ExplorerEnable=2, for example, so one table of rows covers both
        // switches.
        explorerLine.replace("LogEnable", "ExplorerEnable");
        const OperationServerConfig explorer(writeIni("[General]\n" + explorerLine + "\n"));
        QCOMPARE(explorer.explorerEnable(), expected);
    }

    // In the INI format of QSettings, keys above the first section header belong to General, so
    // the header may be left out.
    void keysWithoutSectionAreGeneral()
    {
        const OperationServerConfig config(writeIni("OperationMessageServer=http://top\n"));
        QCOMPARE(config.operationMessageServer(), QStringLiteral("http://top"));
    }

    // A key under [Servers] is known as Servers/LogEnable, so it must not be taken for the plain
    // LogEnable. The values differ from the defaults, so a reader that ignored sections would
    // fail.
    void keysInAnotherSectionKeepDefaults()
    {
        const OperationServerConfig config(writeIni("[Servers]\n"
                                                    "OperationMessageServer=http://elsewhere\n"
                                                    "LogEnable=true\n"
                                                    "OAuth2ClientId=id\n"));
        QVERIFY(config.operationMessageServer().isEmpty());
        QVERIFY(!config.logEnable());
        QVERIFY(config.oauth2ClientId().isEmpty());
    }

    void malformedFileGivesDefaults_data()
    {
        QTest::addColumn<QByteArray>("content");
        // The length is given because the text begins with a zero byte, where a length-less
        // constructor would stop and give an empty array. The 12 bytes run up to and include the
        // last newline.
        QTest::newRow("garbage bytes") << QByteArray("\x00\xff\xfe[[[=\x01\n==\n", 12);
        QTest::newRow("unterminated section") << QByteArray("[General\nLogEnable=true\n");
        // Gives a file that exists with zero bytes, a different case from the missing file tested
        // above.
        QTest::newRow("empty") << QByteArray();
    }

    void malformedFileGivesDefaults()
    {
        QFETCH(QByteArray, content);
        const OperationServerConfig config(writeIni(content));
        QVERIFY(config.operationMessageServer().isEmpty());
        QVERIFY(config.oauth2TokenServer().isEmpty());
    }

    // The path exists but cannot be read as a file, so testing for existence alone would not be
    // enough to protect the defaults.
    void directoryInsteadOfFileGivesDefaults()
    {
        const OperationServerConfig config(m_dir.path());
        QVERIFY(!config.logEnable());
        QVERIFY(config.operationMessageServer().isEmpty());
    }

    // HostModule::writeConfig writes to this same place, so the two have to change together.
    void defaultPathIsBesideTheExecutable()
    {
        QCOMPARE(OperationServerConfig::defaultPath(),
                 QCoreApplication::applicationDirPath()
                     + QStringLiteral("/Config/OperationServerConfig.ini"));
    }
};

// Creates a QCoreApplication, which applicationDirPath needs, without requiring a display.
QTEST_GUILESS_MAIN(tst_OperationServerConfig)
#include "tst_operationserverconfig.moc"
