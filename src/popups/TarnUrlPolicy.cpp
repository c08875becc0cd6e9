/*
 * Decides whether a link goes to the system's URL handler or is refused. openExternal asks
 * mayOpen, which leaves the rule to PolicyFormat, and reports a refusal through one process-wide
 * function that setRefusalLog replaces.
 */
#include "popups/TarnUrlPolicy.h"

#include "messages/PolicyFormat.h"

#include <QDesktopServices>
#include <QUrl>

#include <utility>

namespace {
// A refused URL may be a whole data: document; the log keeps its start.
const int kLoggedUrlChars = 1024;

std::function<void(const QString&)>& refusalLog()
{
    static std::function<void(const QString&)> log;
    return log;
}
} // namespace

namespace TarnUrlPolicy {

bool mayOpen(const QUrl& url) { return PolicyFormat::isOpenableLink(url); }

bool openExternal(const QUrl& url)
{
    if (mayOpen(url)) {
        QDesktopServices::openUrl(url);
        // Means the URL was handed over; whether the handler managed to open it is not checked.
        return true;
    }
    if (!url.isEmpty() && refusalLog()) {
        QString text = QString::fromUtf8(url.toEncoded());
        // A text of 1500 characters is logged as its first 1024 plus "...".
        if (text.size() > kLoggedUrlChars)
            text = text.left(kLoggedUrlChars) + QStringLiteral("...");
        refusalLog()(QStringLiteral("UrlNotOpened: ") + text);
    }
    return false;
}

void setRefusalLog(std::function<void(const QString&)> log) { refusalLog() = std::move(log); }

} // namespace TarnUrlPolicy
