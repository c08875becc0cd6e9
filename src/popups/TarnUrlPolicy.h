#pragma once

#include <QString>

#include <functional>

class QUrl;

// The one rule for what the module hands to the system's URL handler: web
// pages and mail only. Anything else (file:, smb:, UNC paths, custom
// protocols) could start a program with a single click, so it is not opened.
namespace TarnUrlPolicy {

// http and https with a host, or mailto with an address.
bool mayOpen(const QUrl& url);

// Hands url to the system's handler when mayOpen allows it and returns true;
// otherwise opens nothing, writes a non-empty url to the refusal log and
// returns false.
bool openExternal(const QUrl& url);

// Where refused URLs are written; the service installs its message log for
// as long as it lives. An empty function writes nothing.
void setRefusalLog(std::function<void(const QString&)> log);

} // namespace TarnUrlPolicy
