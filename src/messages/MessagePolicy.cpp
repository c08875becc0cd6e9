/*
 * Turns policy documents into the service's message list and its table from control description to
 * function code. Each document is logged, then read key by key into one message, and a document
 * with the ignored function code leaves no trace in either. Absent keys keep the defaults of
 * OperationMessage, so incomplete documents still yield a message.
 */
#include "service/TarnOperationMessageService.h"

#include "messages/PolicyFormat.h"

#include <QJsonObject>
#include <QJsonValue>

namespace {
// Function code of documents that are not operation messages.
const QString kIgnoredFncode = QStringLiteral("1001");
} // namespace

void TarnOperationMessageService::parseMessagePolicyReply(const QList<QJsonDocument>& documents)
{
    // Only the list starts afresh. Bindings in m_fncodeHash stay from earlier calls, and a
    // repeated describe takes the newer code.
    m_messageList.clear();

    for (const QJsonDocument& document : documents) {
        writeLog(QStringLiteral("MessagePolicyReply: ")
                 + QString::fromUtf8(document.toJson(QJsonDocument::Compact)));
        if (document.isNull())
            continue;

        const QJsonObject policy = document.object();
        OperationMessage message;

        // Despite its name the value is read as a single object; an array would turn into an empty
        // object and bind nothing.
        if (policy.contains(QLatin1String("fncodeList"))) {
            const QJsonObject binding = policy.value(QLatin1String("fncodeList")).toObject();
            // Both keys are needed for a binding. With only one of them the message is still
            // added, but with no function code taken from the document.
            if (binding.contains(QLatin1String("describe"))
                && binding.contains(QLatin1String("fncode"))) {
                const QString fncode = binding.value(QLatin1String("fncode")).toString();
                // Leaves before the table and the list are touched, so the whole document is
                // dropped and not just its binding.
                if (fncode == kIgnoredFncode)
                    continue;
                message.fncode = fncode;
                m_fncodeHash.insert(binding.value(QLatin1String("describe")).toString(), fncode);
            }
        }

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
        // ActionMatching::pick passes over messages whose createdAt is 0 or less, and otherwise
        // prefers the greatest value.
        if (policy.contains(QLatin1String("createdAt")))
            message.createdAt = PolicyFormat::timeValue(policy.value(QLatin1String("createdAt")));

        if (policy.contains(QLatin1String("window"))) {
            const QJsonObject window = policy.value(QLatin1String("window")).toObject();
            if (window.contains(QLatin1String("pushType"))) {
                // Text other than these three leaves the default push type in place.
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
            // Decides which file counts later: downloadMessageFiles fetches url when border is
            // true and image when it is false.
            if (window.contains(QLatin1String("border")))
                message.border = window.value(QLatin1String("border")).toBool();
            if (window.contains(QLatin1String("target")))
                message.target = window.value(QLatin1String("target")).toString();
            if (window.contains(QLatin1String("url"))) {
                message.url = window.value(QLatin1String("url")).toString();
                // The file name ties a finished download back to its message in
                // slotCreateDownloadFile. The local path stays blank until the file is known to be
                // on disk.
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

        // Document order is kept, and it matters: among messages with equal createdAt, pick takes
        // the first in the list.
        m_messageList.append(message);
    }
}
