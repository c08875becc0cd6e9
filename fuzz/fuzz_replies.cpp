// Server replies: the token reply, the pattern answer and the read report's
// reply. Input: the three bodies, separated by 0x1e.

#include "FuzzSupport.h"

#include "service/TarnOperationMessageService.h"

#include <QSet>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    FuzzSupport::initialize(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // One service is kept for all inputs and never deleted; it is built at the first input, after
    // LLVMFuzzerInitialize has run.
    static TarnOperationMessageService* service = new TarnOperationMessageService;
    const QList<QByteArray> parts = FuzzSupport::parts(FuzzSupport::bytes(data, size), 3);

    const QString token = TarnOperationMessageService::parseTokenReply(parts.at(0));
    // Compares UTF-16 units with bytes: decoded UTF-8 never has more units than bytes, as three
    // bytes give one unit and four give two.
    FuzzSupport::require(token.size() <= parts.at(0).size(), "the token comes from the body");

    const QHash<QString, QString> pattern
        = TarnOperationMessageService::parsePatternAnswer(parts.at(1));
    static const QSet<QString> keys
        = {QStringLiteral("value"), QStringLiteral("type"), QStringLiteral("desc")};
    for (auto it = pattern.cbegin(); it != pattern.cend(); ++it)
        FuzzSupport::require(keys.contains(it.key()), "only the known keys");
    // The key may be absent; toInt() reads base 10 and clears number for empty text or a value
    // outside int.
    if (pattern.contains(QStringLiteral("type"))) {
        bool number = false;
        pattern.value(QStringLiteral("type")).toInt(&number);
        FuzzSupport::require(number, "the type is a decimal number");
    }

    // No result is checked here; the call only has to get through any body.
    service->parseReadMessageReply(parts.at(2));
    return 0;
}
