#include "messages/PolicyConversion.h"

#include "messages/PolicyFormat.h"

#include <QJsonValue>

namespace {
// Function code of documents that are not operation messages.
const QString kIgnoredFncode = QStringLiteral("1001");
} // namespace

ConvertedPolicy convertPolicy(const QJsonObject& policy)
{
    ConvertedPolicy converted;

    if (policy.contains(QLatin1String("fncodeList"))) {
        const QJsonObject binding = policy.value(QLatin1String("fncodeList")).toObject();
        if (binding.contains(QLatin1String("describe"))
            && binding.contains(QLatin1String("fncode"))) {
            converted.hasBinding = true;
            converted.binding.describe = binding.value(QLatin1String("describe")).toString();
            converted.binding.fncode = binding.value(QLatin1String("fncode")).toString();
            if (converted.binding.fncode == kIgnoredFncode) {
                converted.ignored = true;
                return converted;
            }
        }
    }

    OperationMessage& message = converted.message;
    message.fncode = converted.binding.fncode;
    if (policy.contains(QLatin1String("id")))
        message.id = policy.value(QLatin1String("id")).toString();
    if (policy.contains(QLatin1String("messageHash")))
        message.messageHash = policy.value(QLatin1String("messageHash")).toString();
    if (policy.contains(QLatin1String("matchCount")))
        message.matchCount = policy.value(QLatin1String("matchCount")).toInt();
    if (policy.contains(QLatin1String("from")))
        message.from = PolicyFormat::timeValue(policy.value(QLatin1String("from")));
    if (policy.contains(QLatin1String("end")))
        message.end = PolicyFormat::timeValue(policy.value(QLatin1String("end")));
    if (policy.contains(QLatin1String("createdAt")))
        message.createdAt = PolicyFormat::timeValue(policy.value(QLatin1String("createdAt")));

    if (policy.contains(QLatin1String("window"))) {
        const QJsonObject window = policy.value(QLatin1String("window")).toObject();
        if (window.contains(QLatin1String("pushType"))) {
            const QString pushType = window.value(QLatin1String("pushType")).toString();
            if (pushType == QLatin1String("broadcast"))
                message.pushType = Broadcast;
            else if (pushType == QLatin1String("login_user"))
                message.pushType = LoginUser;
            else if (pushType == QLatin1String("specify"))
                message.pushType = Specify;
        }
        if (window.contains(QLatin1String("name")))
            message.name = window.value(QLatin1String("name")).toString();
        if (window.contains(QLatin1String("border")))
            message.border = window.value(QLatin1String("border")).toBool();
        if (window.contains(QLatin1String("target")))
            message.target = window.value(QLatin1String("target")).toString();
        if (window.contains(QLatin1String("url"))) {
            message.url = window.value(QLatin1String("url")).toString();
            message.urlFileName = PolicyFormat::lastSegment(message.url);
            message.urlLocalPath.clear();
        }
        // The picture sits at the top level but only counts for a document with a window.
        if (policy.contains(QLatin1String("image"))) {
            message.image = policy.value(QLatin1String("image")).toString();
            message.imageFileName = PolicyFormat::lastSegment(message.image);
            message.imageLocalPath.clear();
        }
    }
    return converted;
}
