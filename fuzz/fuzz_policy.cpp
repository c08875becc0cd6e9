// A pushed-store value through the policy conversion, and a policy object
// through the store's encoding and back.

#include "FuzzSupport.h"

#include "messages/PolicyConversion.h"
#include "messages/PolicyFormat.h"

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
    if (!document.isObject())
        return 0;
    const QJsonObject policy = document.object();

    const ConvertedPolicy converted = convertPolicy(policy);
    const OperationMessage& message = converted.message;
    FuzzSupport::require(!message.imageFileName.contains(QLatin1Char('/'))
                             && !message.urlFileName.contains(QLatin1Char('/')),
                         "a file name is one segment");
    FuzzSupport::require(!converted.ignored || converted.binding.fncode == QLatin1String("1001"),
                         "only a 1001 binding is ignored");
    FuzzSupport::require(message.imageLocalPath.isEmpty() && message.urlLocalPath.isEmpty(),
                         "no local path before a download");

    // Compared as JSON text, each side parsed from JSON text once: whole
    // numbers past 2^53 keep their digits only in an object parsed from
    // them, and Qt orders keys holding NUL by how the object was built. The
    // module reads every number as a double and no such key.
    const auto text = [](const QJsonObject& object) {
        return QJsonDocument(object).toJson(QJsonDocument::Compact);
    };
    const QJsonObject written = QJsonDocument::fromJson(text(policy)).object();
    const QJsonDocument back
        = PolicyFormat::decodeStoredPolicy(QVariant(PolicyFormat::encodeStoredPolicy(policy)));
    FuzzSupport::require(back.isObject() && text(back.object()) == text(written),
                         "a stored policy reads back unchanged");
    return 0;
}
