/*
 * Gives a test its own data folder by changing process-wide state, and restores the environment
 * variables and organization name afterwards. Outside Windows, XDG_DATA_HOME normally points into
 * a temporary directory; otherwise Qt's test mode is used with an organization name unique to the
 * object. The path methods ask QStandardPaths on each call, so they follow whichever way is
 * active.
 */
#include "TestDataLocation.h"

#include <QDir>
#include <QStandardPaths>

#include <QCoreApplication>
#include <QFileInfo>

namespace {

bool useTestMode()
{
#ifdef Q_OS_WIN
    return true;
#else
    return qEnvironmentVariableIntValue("TARN_TEST_DATA_TEST_MODE") == 1;
#endif
}

// The folder named after the organization: what the test owns in test mode.
QString organizationFolder()
{
    // The location ends in organization/application; cutting at the last slash leaves the
    // organization's folder.
    const QString location = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return location.left(location.lastIndexOf(QLatin1Char('/')));
}

} // namespace

TestDataLocation::TestDataLocation()
{
    // qgetenv returns an empty value for both unset and empty variables, so this flag tells them
    // apart on restoring.
    m_hadPackageDir = qEnvironmentVariableIsSet("TARN_APP_PACKAGE_DIR");
    m_oldPackageDir = qgetenv("TARN_APP_PACKAGE_DIR");
    m_testMode = useTestMode();
    if (m_testMode) {
        QStandardPaths::setTestModeEnabled(true);
        m_oldOrganization = QCoreApplication::organizationName();
        // Must precede organizationFolder(), whose result contains this name.
        QCoreApplication::setOrganizationName(QStringLiteral("tarn-test-")
                                              + QFileInfo(m_dir.path()).fileName());
        QDir(organizationFolder()).removeRecursively();
    } else {
        m_hadDataHome = qEnvironmentVariableIsSet("XDG_DATA_HOME");
        m_oldDataHome = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir.path()));
    }
    qputenv("TARN_APP_PACKAGE_DIR", QFile::encodeName(m_dir.path() + QStringLiteral("/packages/")));
    QDir().mkpath(messageRoot());
    QDir().mkpath(userDir());
}

TestDataLocation::~TestDataLocation()
{
    if (m_testMode) {
        // Only ever inside the test-mode folder, never a real user's data.
        const QString folder = organizationFolder();
        if (folder.contains(QLatin1String("qttest")))
            QDir(folder).removeRecursively();
        // Restored only after the removal, because the folder's path depends on the temporary
        // name.
        QCoreApplication::setOrganizationName(m_oldOrganization);
    } else if (m_hadDataHome) {
        qputenv("XDG_DATA_HOME", m_oldDataHome);
    } else {
        qunsetenv("XDG_DATA_HOME");
    }
    if (m_hadPackageDir)
        qputenv("TARN_APP_PACKAGE_DIR", m_oldPackageDir);
    else
        qunsetenv("TARN_APP_PACKAGE_DIR");
}

QString TestDataLocation::messageRoot() const
{
    const QString location = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return location.left(location.lastIndexOf(QLatin1Char('/')))
        + QStringLiteral("/Harrow/Quill6/OperationMessage/");
}

// An empty account gives local/user/, while "u1" gives u1/, both below messageRoot().
QString TestDataLocation::userDir(const QString& account) const
{
    const QString dir = messageRoot()
        + (account.isEmpty() ? QStringLiteral("local/user/") : account + QLatin1Char('/'));
    QDir().mkpath(dir);
    return dir;
}

QString TestDataLocation::packageDir() const
{
    const QString dir = m_dir.path() + QStringLiteral("/packages/");
    QDir().mkpath(dir);
    return dir;
}
