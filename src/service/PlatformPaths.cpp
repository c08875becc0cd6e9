/*
 * Chooses the package directory: the environment override first, then the platform's default, with
 * a closing "/" added where it is missing.
 */
#include "service/PlatformPaths.h"

#include <QtGlobal>

namespace PlatformPaths {

QString windowsPackageDir(const QString& programData)
{
    // Not QDir::fromNativeSeparators, which does nothing where the rule is checked: Linux.
    QString base = QString(programData).replace(QLatin1Char('\\'), QLatin1Char('/'));
    // "D:\Data\" ends as "D:/Data/Harrow/Quill/APP/" without a doubled slash; a value of slashes
    // alone becomes empty and takes the fallback below.
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    if (base.isEmpty())
        base = QStringLiteral("C:/ProgramData");
    return base + QStringLiteral("/Harrow/Quill/APP/");
}

QString applicationPackageDir()
{
    QString dir = qEnvironmentVariable("TARN_APP_PACKAGE_DIR");
    if (dir.isEmpty()) {
#ifdef Q_OS_WIN
        dir = windowsPackageDir(qEnvironmentVariable("ProgramData"));
#else
        dir = QStringLiteral("/opt/Harrow/Quill/APP/");
#endif
    }
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir;
}

} // namespace PlatformPaths
