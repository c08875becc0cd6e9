#pragma once

#include <QString>

namespace PlatformPaths {

// Directory of the installed application packages, each a sub-directory that
// may hold an "App.desc". "C:/ProgramData/Harrow/Quill/APP/" on Windows,
// "/opt/Harrow/Quill/APP/" elsewhere; the environment variable
// TARN_APP_PACKAGE_DIR overrides it on every platform. Always ends with "/".
QString applicationPackageDir();

} // namespace PlatformPaths
