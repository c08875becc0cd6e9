// A pushed-store value through the policy conversion, and a policy object
// through the store's encoding and back.

#include "FuzzSupport.h"

#include "messages/PolicyFormat.h"
#include "service/TarnOperationMessageService.h"

#include <QJsonObject>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    FuzzSupport::initialize(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input = FuzzSupport::bytes(data, size);
    const QJsonDocument document = PolicyFormat::decodeStoredPolicy(QVariant(input));

    {
        TarnOperationMessageService service;
        service.parseMessagePolicyReply({document});
        for (const OperationMessage& message : service.messageList()) {
            FuzzSupport::require(!message.imageFileName.contains(QLatin1Char('/'))
                                     && !message.urlFileName.contains(QLatin1Char('/')),
                                 "a file name is one segment");
            FuzzSupport::require(message.fncode != QLatin1String("1001"),
                                 "a 1001 document yields no record");
        }
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    if (document.isObject()) {
        const QJsonObject policy = document.object();
        const QJsonDocument back
            = PolicyFormat::decodeStoredPolicy(QVariant(PolicyFormat::encodeStoredPolicy(policy)));
        // Compared as JSON text: whole numbers past 2^53 keep their digits in
        // the parsed object but not in any JSON writer, and the module reads
        // every number as a double anyway.
        FuzzSupport::require(back.isObject()
                                 && QJsonDocument(back.object()).toJson(QJsonDocument::Compact)
                                     == QJsonDocument(policy).toJson(QJsonDocument::Compact),
                             "a stored policy reads back unchanged");
    }
    return 0;
}
