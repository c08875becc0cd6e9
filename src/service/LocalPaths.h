#pragma once

#include <QString>

// The module's two local directories, derived from a host's application-data
// location. Shared with tools/tarn-push, so Qt Core only.
namespace LocalPaths {

// Message root and user message directory; both end with "/" or are empty.
QString messageRootFor(const QString& dataLocation);
QString userMessageDirFor(const QString& dataLocation, const QString& account);

} // namespace LocalPaths
