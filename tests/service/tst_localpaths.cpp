/*
 * Checks how the message service turns a data location and a context into its directories, and how
 * it gathers the versions of installed packages into one comma-separated string. The tests that
 * need a service create a TestDataLocation, then a ScopedServerConfig, then the service; locals
 * are destroyed in reverse, so the service goes first. The version tests write App.desc files
 * below packageDir() and compare installedAppVersions() with them. messageRootFor() and
 * windowsPackageDir() take their input as arguments and are tested with plain strings.
 */
#include "service/PlatformPaths.h"
#include "service/TarnOperationMessageService.h"

#include "ServiceInternals.h"

#include "ScopedServerConfig.h"
#include "TestDataLocation.h"

#include <QDir>
#include <QFile>
#include <QtTest>

class tst_LocalPaths : public QObject
{
    Q_OBJECT

private:
    // The root must end with "/", because the name is simply appended. Calling it again for the
    // same package replaces the description, since opening with WriteOnly empties the file.
    static void writePackage(const QString& packageRoot, const QString& name,
                             const QByteArray& appDesc)
    {
        QDir().mkpath(packageRoot + name);
        QFile file(packageRoot + name + QStringLiteral("/App.desc"));
        if (!file.open(QIODevice::WriteOnly))
            qFatal("cannot write App.desc");
        file.write(appDesc);
    }

private slots:
    // The part after the last "/" is replaced by the fixed tail: "X:/data/Host" keeps "X:/data/".
    // With a trailing slash that part is empty, so "/data/host/" is kept whole. Without any "/"
    // the result is empty, and backslashes do not count as separators.
    void messageRootFor_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("root");
        QTest::newRow("windows style") << "X:/data/Host"
                                       << "X:/data/Harrow/Quill6/OperationMessage/";
        QTest::newRow("unix style") << "/home/u/.local/share/host"
                                    << "/home/u/.local/share/Harrow/Quill6/OperationMessage/";
        QTest::newRow("trailing slash") << "/data/host/"
                                        << "/data/host/Harrow/Quill6/OperationMessage/";
        QTest::newRow("no slash") << "host"
                                  << "";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("backslashes only") << "C:\\data\\Host"
                                          << "";
    }

    void messageRootFor()
    {
        QFETCH(QString, location);
        QFETCH(QString, root);
        QCOMPARE(TarnOperationMessageService::messageRootFor(location), root);
    }

    // The account becomes the directory name as it stands, spaces included. A missing or empty
    // account, or a context that is no map, leads to "local/user/".
    void directoriesFollowTheContext_data()
    {
        QTest::addColumn<QVariant>("context");
        QTest::addColumn<QString>("userSubDir");
        QTest::newRow("account") << QVariant(QVariantMap {{"Account", "ann"}}) << "ann/";
        QTest::newRow("account kept verbatim")
            << QVariant(QVariantMap {{"Account", " Bob Smith "}}) << " Bob Smith /";
        QTest::newRow("no account key") << QVariant(QVariantMap {{"MossID", "7"}}) << "local/user/";
        QTest::newRow("empty account") << QVariant(QVariantMap {{"Account", ""}}) << "local/user/";
        QTest::newRow("not a map") << QVariant(QStringLiteral("Account=ann")) << "local/user/";
        QTest::newRow("invalid variant") << QVariant() << "local/user/";
    }

    void directoriesFollowTheContext()
    {
        QFETCH(QVariant, context);
        QFETCH(QString, userSubDir);
        TestDataLocation location;
        ScopedServerConfig config;
        TarnOperationMessageService service;
        // No user directory is set until the first context arrives.
        QVERIFY(ServiceInternals::userDir(service).isEmpty());

        service.setContext(context);
        QCOMPARE(service.operationMessageDir(), location.messageRoot());
        QCOMPARE(service.userMessageDir(), location.messageRoot() + userSubDir);
        QCOMPARE(ServiceInternals::userDir(service), location.messageRoot() + userSubDir);
        // Applies to the string and the invalid variant: neither converts to a map, so the stored
        // context must stay empty.
        if (!context.canConvert<QVariantMap>())
            QVERIFY(ServiceInternals::context(service).isEmpty());
    }

    void secondContextReplacesTheFirst()
    {
        TestDataLocation location;
        ScopedServerConfig config;
        TarnOperationMessageService service;
        service.setContext(QVariantMap {{"Account", "ann"}, {"MossID", "1"}});
        service.setContext(QVariantMap {{"Account", "bob"}});
        QCOMPARE(ServiceInternals::userDir(service),
                 location.messageRoot() + QStringLiteral("bob/"));
        // A new context replaces the old one and is not merged into it, so a key given just the
        // first time is gone.
        QVERIFY(!ServiceInternals::context(service).contains(QStringLiteral("MossID")));
    }

    // Both lists run in parallel: entry i of perPackage is what package i should add. The "-" mark
    // is needed because an empty string is a real contribution.
    void installedAppVersions_data()
    {
        QTest::addColumn<QList<QByteArray>>("descs");
        QTest::addColumn<QStringList>(
            "perPackage"); // what each package contributes, or "-" for nothing

        QTest::newRow("one package")
            << QList<QByteArray> {"<App><Name>a</Name><Version>6.1</Version></App>"}
            << QStringList {"6.1"};
        QTest::newRow("first of two Version elements")
            << QList<QByteArray> {"<App><Version>1.0</Version><Version>2.0</Version></App>"}
            << QStringList {"1.0"};
        // Version counts just as a direct child of the root element.
        QTest::newRow("nested Version is not found")
            << QList<QByteArray> {"<App><Info><Version>9</Version></Info></App>"}
            << QStringList {"-"};
        // The text is put together from the element and its descendants: "6." and "2" give "6.2".
        QTest::newRow("version text of descendants")
            << QList<QByteArray> {"<App><Version>6.<b>2</b></Version></App>"}
            << QStringList {"6.2"};
        QTest::newRow("case-sensitive name")
            << QList<QByteArray> {"<App><version>3</version></App>"} << QStringList {"-"};
        // An error anywhere rejects the whole description, even though a Version element was
        // opened before it.
        QTest::newRow("malformed xml")
            << QList<QByteArray> {"<App><Version>1</App>"} << QStringList {"-"};
        // The length is 2 control bytes plus the 7 letters of "garbage"; "g" is no hex digit, so
        // the second escape ends before it.
        QTest::newRow("not xml at all")
            << QList<QByteArray> {QByteArray("\x01\x02garbage", 9)} << QStringList {"-"};
        // An empty Version still takes its place in the list: with this package listed first the
        // result is ",6.2", otherwise "6.2,".
        QTest::newRow("empty Version counts")
            << QList<QByteArray> {"<App><Version/></App>", "<App><Version>6.2</Version></App>"}
            << QStringList {"", "6.2"};
        QTest::newRow("two packages") << QList<QByteArray> {"<App><Version>6.1</Version></App>",
                                                            "<App><Version>6.2</Version></App>"}
                                      << QStringList {"6.1", "6.2"};
    }

    void installedAppVersions()
    {
        QFETCH(QList<QByteArray>, descs);
        QFETCH(QStringList, perPackage);
        TestDataLocation location;
        ScopedServerConfig config;
        const QString root = location.packageDir();
        // Keyed by directory name, because the listing order is not known yet and need not be the
        // order of creation.
        QMap<QString, QString> contribution;
        for (int i = 0; i < descs.size(); ++i) {
            const QString name = QStringLiteral("pkg%1").arg(i);
            writePackage(root, name, descs.at(i));
            contribution.insert(name, perPackage.at(i));
        }
        // A package without App.desc and a plain file contribute nothing.
        QDir().mkpath(root + QStringLiteral("empty-package"));
        QFile stray(root + QStringLiteral("stray.txt"));
        QVERIFY(stray.open(QIODevice::WriteOnly));
        stray.close();

        // The result follows the file system's listing order.
        QStringList expected;
        for (const QString& name :
             QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::NoSort)) {
            // empty-package was never put into the map, so it falls back to "-" and is skipped.
            // The stray file does not get this far, as the filter asks for directories.
            const QString text = contribution.value(name, QStringLiteral("-"));
            if (text != QLatin1String("-"))
                expected.append(text);
        }
        TarnOperationMessageService service;
        QCOMPARE(service.installedAppVersions(), expected.join(QLatin1Char(',')));

        // An override written without the closing "/" names the same directory.
        qputenv("TARN_APP_PACKAGE_DIR", QFile::encodeName(root.chopped(1)));
        // chopped(1) took off the final "/", and the returned path must have it again, since
        // package names are appended directly to it.
        QCOMPARE(PlatformPaths::applicationPackageDir(), root);
        QCOMPARE(service.installedAppVersions(), expected.join(QLatin1Char(',')));
    }

    // Every read report asks again: a description that changed in between is what counts.
    void changedDescriptionIsReadAgain()
    {
        TestDataLocation location;
        ScopedServerConfig config;
        const QString root = location.packageDir();
        const QString desc = root + QStringLiteral("pkg/App.desc");
        // One service lives through the whole test, so an answer wrongly kept from an earlier
        // report would show up as an old version.
        TarnOperationMessageService service;
        writePackage(root, "pkg", "<App><Version>6.1</Version></App>");
        QCOMPARE(service.installedAppVersions(), QStringLiteral("6.1"));

        // "6.10" is one character longer than "6.1", so here the file size changes too.
        writePackage(root, "pkg", "<App><Version>6.10</Version></App>");
        QCOMPARE(service.installedAppVersions(), QStringLiteral("6.10"));

        // Same size, written within the same moment as far as the clock tells: the time is set.
        writePackage(root, "pkg", "<App><Version>6.11</Version></App>");
        QFile file(desc);
        QVERIFY(file.open(QIODevice::ReadWrite));
        // "6.11" is as long as "6.10", so size tells nothing. Moving the time five seconds ahead
        // makes the change visible even on a coarse clock. setFileTime() needs the file to be
        // open.
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(5),
                                 QFileDevice::FileModificationTime));
        file.close();
        QCOMPARE(service.installedAppVersions(), QStringLiteral("6.11"));

        writePackage(root, "pkg", "<App><Version>6.11</App>");
        // A description that no longer parses must also drop the version read before, not keep the
        // last good one.
        QCOMPARE(service.installedAppVersions(), QString());
        QVERIFY(QFile::remove(desc));
        QCOMPARE(service.installedAppVersions(), QString());
        // After the file was missing, a new one at the same path must be picked up again.
        writePackage(root, "pkg", "<App><Version>7</Version></App>");
        QCOMPARE(service.installedAppVersions(), QStringLiteral("7"));

        // A package installed or removed in between counts at the next report.
        writePackage(root, "second", "<App><Version>8</Version></App>");
        // Just the number of entries is checked, since the order of the two packages depends on
        // the file system.
        QCOMPARE(service.installedAppVersions().split(QLatin1Char(',')).size(), 2);
        QVERIFY(QDir(root + QStringLiteral("pkg")).removeRecursively());
        QCOMPARE(service.installedAppVersions(), QStringLiteral("8"));
    }

    // Backslashes become "/", and exactly one separator stands before the fixed tail whether or
    // not the input ends with one. An empty value falls back to "C:/ProgramData".
    void windowsPackageDirectory_data()
    {
        QTest::addColumn<QString>("programData");
        QTest::addColumn<QString>("expected");
        QTest::newRow("system on D:") << "D:\\ProgramData"
                                      << "D:/ProgramData/Harrow/Quill/APP/";
        QTest::newRow("trailing separator") << "E:\\Data\\"
                                            << "E:/Data/Harrow/Quill/APP/";
        QTest::newRow("variable unset") << ""
                                        << "C:/ProgramData/Harrow/Quill/APP/";
    }

    void windowsPackageDirectory()
    {
        QFETCH(QString, programData);
        QFETCH(QString, expected);
        QCOMPARE(PlatformPaths::windowsPackageDir(programData), expected);
    }

    void missingPackageDirectoryGivesEmpty()
    {
        TestDataLocation location;
        ScopedServerConfig config;
        // Set after location is built, because the path comes from it. The directory is not
        // created, and the result must be an empty string, the same as with no versions found.
        qputenv("TARN_APP_PACKAGE_DIR", QFile::encodeName(location.dataHome() + "/nowhere"));
        TarnOperationMessageService service;
        QCOMPARE(service.installedAppVersions(), QString());
    }
};

QTEST_GUILESS_MAIN(tst_LocalPaths)
#include "tst_localpaths.moc"
