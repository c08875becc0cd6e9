#include "TestDataLocation.h"

#include <QDir>
#include <QStandardPaths>

TestDataLocation::TestDataLocation()
{
    m_hadDataHome = qEnvironmentVariableIsSet("XDG_DATA_HOME");
    m_oldDataHome = qgetenv("XDG_DATA_HOME");
    m_hadPackageDir = qEnvironmentVariableIsSet("TARN_APP_PACKAGE_DIR");
    m_oldPackageDir = qgetenv("TARN_APP_PACKAGE_DIR");
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir.path()));
    qputenv("TARN_APP_PACKAGE_DIR", QFile::encodeName(m_dir.path() + QStringLiteral("/packages/")));
    QDir().mkpath(messageRoot());
    QDir().mkpath(userDir());
}

TestDataLocation::~TestDataLocation()
{
    if (m_hadDataHome)
        qputenv("XDG_DATA_HOME", m_oldDataHome);
    else
        qunsetenv("XDG_DATA_HOME");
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
