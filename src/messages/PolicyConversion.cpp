/*
 * Turns one policy object into an OperationMessage and its action binding. The binding is read
 * first, because an ignored function code ends the conversion before any message field is filled;
 * the top-level members follow, then those under "window". An absent member leaves the field's
 * default in place, while one of the wrong type overwrites it with an empty value. No error is
 * reported: hasBinding and ignored carry the outcome.
 */
#include "messages/PolicyConversion.h"

#include "messages/PolicyFormat.h"

#include <QJsonValue>

namespace {
// Function code of documents that are not operation messages.
const QString kIgnoredFncode = QStringLiteral("1001");

// One lookup for "is it there" and "what is it": a missing member reads as undefined.
bool member(const QJsonObject& object, QLatin1String key, QJsonValue& value)
{
    // On a miss value keeps what an earlier look-up left there. Callers share one variable between
    // look-ups, so it may only be used after a true result.
    const auto found = object.constFind(key);
    if (found == object.constEnd())
        return false;
    value = found.value();
    return true;
}
} // namespace

ConvertedPolicy convertPolicy(const QJsonObject& policy)
{
    ConvertedPolicy converted;

    QJsonValue value;
    if (member(policy, QLatin1String("fncodeList"), value)) {
        const QJsonObject binding = value.toObject();
        QJsonValue describe;
        QJsonValue fncode;
        // Both members are required: with just one, or with a "fncodeList" that is no object,
        // hasBinding stays false and the function code stays empty, yet the message is still
        // converted.
        if (member(binding, QLatin1String("describe"), describe)
            && member(binding, QLatin1String("fncode"), fncode)) {
            converted.hasBinding = true;
            converted.binding.describe = describe.toString();
            converted.binding.fncode = fncode.toString();
            if (converted.binding.fncode == kIgnoredFncode) {
                // The caller gets the binding filled in but a message holding only defaults.
                converted.ignored = true;
                return converted;
            }
        }
    }

    OperationMessage& message = converted.message;
    message.fncode = converted.binding.fncode;
    if (member(policy, QLatin1String("id"), value))
        message.id = value.toString();
    if (member(policy, QLatin1String("messageHash"), value))
        message.messageHash = value.toString();
    if (member(policy, QLatin1String("matchCount"), value))
        message.matchCount = value.toInt();
    if (member(policy, QLatin1String("from"), value))
        message.from = PolicyFormat::timeValue(value);
    if (member(policy, QLatin1String("end"), value))
        message.end = PolicyFormat::timeValue(value);
    if (member(policy, QLatin1String("createdAt"), value))
        message.createdAt = PolicyFormat::timeValue(value);

    if (member(policy, QLatin1String("window"), value)) {
        // Taken out of value first, since the look-ups below overwrite it.
        const QJsonObject window = value.toObject();
        if (member(window, QLatin1String("pushType"), value)) {
            const QString pushType = value.toString();
            // An unknown push type matches no branch and leaves the message's default.
            if (pushType == QLatin1String("broadcast"))
                message.pushType = Broadcast;
            else if (pushType == QLatin1String("login_user"))
                message.pushType = LoginUser;
            else if (pushType == QLatin1String("specify"))
                message.pushType = Specify;
        }
        if (member(window, QLatin1String("name"), value))
            message.name = value.toString();
        if (member(window, QLatin1String("border"), value))
            message.border = value.toBool();
        if (member(window, QLatin1String("target"), value))
            message.target = value.toString();
        if (member(window, QLatin1String("url"), value)) {
            message.url = value.toString();
            // "a/b.html" gives "b.html"; a url ending in "/" gives an empty name.
            message.urlFileName = PolicyFormat::lastSegment(message.url);
            message.urlLocalPath.clear();
        }
        // The picture sits at the top level but only counts for a document with a window.
        if (member(policy, QLatin1String("image"), value)) {
            message.image = value.toString();
            message.imageFileName = PolicyFormat::lastSegment(message.image);
            message.imageLocalPath.clear();
        }
    }
    return converted;
}
