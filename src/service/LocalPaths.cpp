/*
 * Builds the message directories by string work alone, without touching the disk; the user
 * directory extends the root, so an empty root leaves both empty.
 */
#include "service/LocalPaths.h"

namespace LocalPaths {

QString messageRootFor(const QString& dataLocation)
{
    if (dataLocation.isEmpty())
        return QString();
    const int slash = dataLocation.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return QString();
    // The last component is replaced: "/data/App" gives "/data/Harrow/Quill6/OperationMessage/".
    return dataLocation.left(slash) + QStringLiteral("/Harrow/Quill6/OperationMessage/");
}

QString userMessageDirFor(const QString& dataLocation, const QString& account)
{
    const QString root = messageRootFor(dataLocation);
    if (root.isEmpty())
        return QString();
    if (account.isEmpty())
        return root + QStringLiteral("local/user/");
    return root + account + QLatin1Char('/');
}

} // namespace LocalPaths
