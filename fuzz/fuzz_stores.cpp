// The three stores as another program may leave them, through a whole cycle:
// read the pushed store, parse, save new states, then select and advance
// every function code the way user actions do, writing the shown state.
// Input: pushed store, message store and device store, separated by 0x1e.

#include "FuzzSupport.h"

#include "service/TarnOperationMessageService.h"

#include <QFile>
#include <QSet>
#include <QSettings>

namespace {

void writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(content);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    FuzzSupport::initialize(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QList<QByteArray> parts = FuzzSupport::parts(FuzzSupport::bytes(data, size), 3);
    {
        TarnOperationMessageService service;
        service.setContext(QVariantMap {{QStringLiteral("Account"), QStringLiteral("fuzz")}});
        QDir().mkpath(service.userDir());
        writeFile(service.pushedStorePath(), parts.at(0));
        writeFile(service.messageStorePath(), parts.at(1));
        writeFile(service.deviceStorePath(), parts.at(2));

        // loadMessages without its downloads: the URLs are the fuzzer's.
        QList<QJsonDocument> documents;
        service.readPushedMessages(documents);
        service.parseMessagePolicyReply(documents);
        service.saveMessageStates();

        const QList<QString> codes = service.fncodeHash().values();
        const QSet<QString> fncodes(codes.cbegin(), codes.cend());
        for (const QString& fncode : fncodes) {
            // A few rounds: counting, due, shown.
            for (int round = 0; round < 4; ++round) {
                OperationMessage selected;
                int index = -1;
                if (!service.selectMessage(fncode, selected, index))
                    continue;
                FuzzSupport::require(index >= 0 && index < service.messageList().size(),
                                     "a due message is in the list");
                service.writeShownState(selected);
                FuzzSupport::require(!service.isMessagePending(selected),
                                     "a shown message is no longer pending");
                if (selected.pushType == Broadcast)
                    service.writeDeviceEntry(selected);
            }
        }
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
