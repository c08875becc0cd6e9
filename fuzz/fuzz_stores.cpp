// The three stores as another program may leave them, through a whole cycle:
// read the pushed store, convert, add new states, then select and advance
// every function code the way user actions do, writing the shown state.
// Input: pushed store, message store and device store, separated by 0x1e.

#include "FuzzSupport.h"

#include "messages/ActionMatching.h"
#include "messages/MessageStore.h"
#include "messages/PolicyConversion.h"

#include <QFile>
#include <QHash>
#include <QSet>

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
    const QString root = FuzzSupport::dataHome() + QStringLiteral("/root/");
    const QString userDir = root + QStringLiteral("fuzz/");
    QDir().mkpath(userDir);
    writeFile(MessageStore::pushedStorePath(userDir), parts.at(0));
    writeFile(MessageStore::messageStorePath(userDir), parts.at(1));
    writeFile(MessageStore::deviceStorePath(root), parts.at(2));

    // loadMessages without its downloads: the URLs are the fuzzer's.
    QList<QJsonDocument> documents;
    MessageStore::readPushedMessages(userDir, documents);
    QList<OperationMessage> messages;
    QHash<QString, QString> table;
    for (const QJsonDocument& document : qAsConst(documents)) {
        const ConvertedPolicy converted = convertPolicy(document.object());
        if (converted.ignored)
            continue;
        if (converted.hasBinding)
            table.insert(converted.binding.describe, converted.binding.fncode);
        messages.append(converted.message);
    }
    MessageStore(userDir).addStates(messages);

    const QList<QString> codes = table.values();
    for (const QString& fncode : QSet<QString>(codes.cbegin(), codes.cend())) {
        // A few rounds: counting, due, shown.
        for (int round = 0; round < 4; ++round) {
            const QSet<QString> deviceKeys = MessageStore::deviceKeys(root);
            MessageStore store(userDir);
            const ActionMatching::Selection selection
                = ActionMatching::select(messages, fncode, store, deviceKeys);
            if (selection.index < 0)
                break;
            FuzzSupport::require(selection.index < messages.size(), "the pick is in the list");
            if (!selection.due)
                continue;
            const OperationMessage shown = messages.takeAt(selection.index);
            store.writeShownState(shown);
            FuzzSupport::require(shown.id.isEmpty() || !store.isPending(shown),
                                 "a shown message is no longer pending");
            if (shown.pushType == Broadcast)
                MessageStore::writeDeviceEntry(root, shown);
        }
    }
    return 0;
}
