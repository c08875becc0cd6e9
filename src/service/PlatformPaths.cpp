#include "service/PlatformPaths.h"

#include <QtGlobal>

namespace PlatformPaths {

QString applicationPackageDir()
{
    QString dir = qEnvironmentVariable("TARN_APP_PACKAGE_DIR");
    if (dir.isEmpty()) {
#ifdef Q_OS_WIN
        dir = QStringLiteral("C:/ProgramData/Harrow/Quill/APP/");
#else
        dir = QStringLiteral("/opt/Harrow/Quill/APP/");
#endif
    }
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir;
}

} // namespace PlatformPaths
