#include "service/TarnOperationMessageService.h"

#include "messages/PolicyFormat.h"

#include <QDateTime>
#include <QJsonObject>
#include <QSettings>
#include <QStringList>

namespace {

QStringList stateEntry(const OperationMessage& message, int displayCounter)
{
    return {QString::number(message.end), QString::number(message.matchCount),
            QString::number(displayCounter), message.fileName()};
}

// Match count and display counter of a stored state; false when the message
// has no usable state.
bool readState(QSettings& store, const QString& id, int& matchCount, int& displayCounter)
{
    if (id.isEmpty() || !store.contains(id))
        return false;
    const QStringList items = store.value(id).toStringList();
    if (items.size() < 4)
        return false;
    matchCount = items.at(1).toInt();
    displayCounter = items.at(2).toInt();
    return true;
}

} // namespace

std::unique_ptr<QSettings> TarnOperationMessageService::openStore(const QString& path)
{
    return std::make_unique<QSettings>(path, QSettings::IniFormat);
}

QString TarnOperationMessageService::pushedStorePath() const
{
    return m_userDir + PolicyFormat::pushedStoreFileName();
}

QString TarnOperationMessageService::messageStorePath() const
{
    return m_userDir + QStringLiteral("operationMessage.ini");
}

QString TarnOperationMessageService::deviceStorePath() const
{
    return operationMessageDir() + QStringLiteral("deviceMessage.ini");
}

void TarnOperationMessageService::readPushedMessages(QList<QJsonDocument>& documents)
{
    const std::unique_ptr<QSettings> store = openStore(pushedStorePath());
    const QStringList keys = store->allKeys();
    for (const QString& key : keys) {
        // A hand-written line without a key cannot be read or removed through QSettings.
        if (key.isEmpty())
            continue;
        const QJsonDocument document = PolicyFormat::decodeStoredPolicy(store->value(key));
        // Text that is not JSON may still be mid-write by the outside writer: keep it.
        if (document.isNull())
            continue;
        const qint64 now = QDateTime::currentDateTime().toMSecsSinceEpoch();
        const QJsonObject policy = document.object();
        const qint64 from = PolicyFormat::timeValue(policy.value(QLatin1String("from")));
        const qint64 end = PolicyFormat::timeValue(policy.value(QLatin1String("end")));
        if (now < from || now > end)
            store->remove(key);
        else
            documents.append(document);
    }
}

void TarnOperationMessageService::saveMessageStates()
{
    const std::unique_ptr<QSettings> store = openStore(messageStorePath());
    for (const OperationMessage& message : qAsConst(m_messageList)) {
        // QSettings cannot hold an empty key; such a message never gets a state.
        if (message.id.isEmpty() || store->contains(message.id))
            continue;
        store->setValue(message.id, stateEntry(message, -1));
    }
}

bool TarnOperationMessageService::isMessagePending(const OperationMessage& message)
{
    const std::unique_ptr<QSettings> store = openStore(messageStorePath());
    return isMessagePending(*store, message);
}

bool TarnOperationMessageService::isMessagePending(QSettings& messageStore,
                                                   const OperationMessage& message)
{
    int matchCount = 0;
    int displayCounter = 0;
    if (!readState(messageStore, message.id, matchCount, displayCounter))
        return false;
    return displayCounter < matchCount;
}

bool TarnOperationMessageService::advanceDisplayCounter(const OperationMessage& message)
{
    const std::unique_ptr<QSettings> store = openStore(messageStorePath());
    return advanceDisplayCounter(*store, message);
}

bool TarnOperationMessageService::advanceDisplayCounter(QSettings& messageStore,
                                                        const OperationMessage& message)
{
    int matchCount = 0;
    int displayCounter = 0;
    if (!readState(messageStore, message.id, matchCount, displayCounter))
        return false;
    if (displayCounter >= matchCount)
        return false;
    // Due now: the entry stays one below until the popup is actually shown.
    if (displayCounter + 1 == matchCount)
        return true;
    messageStore.setValue(message.id, stateEntry(message, displayCounter + 1));
    return false;
}

void TarnOperationMessageService::writeShownState(const OperationMessage& message)
{
    const std::unique_ptr<QSettings> store = openStore(messageStorePath());
    writeShownState(*store, message);
}

void TarnOperationMessageService::writeShownState(QSettings& messageStore,
                                                  const OperationMessage& message)
{
    if (message.id.isEmpty())
        return;
    messageStore.setValue(message.id, stateEntry(message, message.matchCount));
}

void TarnOperationMessageService::writeDeviceEntry(const OperationMessage& message)
{
    if (message.messageHash.isEmpty())
        return;
    const std::unique_ptr<QSettings> store = openStore(deviceStorePath());
    store->setValue(message.messageHash, QString::number(message.end));
}
