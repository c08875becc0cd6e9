#pragma once

#include <QString>

namespace PlatformPaths {

// Directory of the installed application packages, each a sub-directory that
// may hold an "App.desc". On Windows "Harrow/Quill/APP/" under the ProgramData
// folder (windowsPackageDir), "/opt/Harrow/Quill/APP/" elsewhere; the
// environment variable TARN_APP_PACKAGE_DIR overrides it on every platform.
// Always ends with "/".
QString applicationPackageDir();

// The Windows form from the value of %ProgramData%: the system drive is not
// always C:, so the folder comes from the system, and "C:/ProgramData" only
// when the variable is unset.
QString windowsPackageDir(const QString& programData);

} // namespace PlatformPaths
