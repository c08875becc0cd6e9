#include "messages/MessageStore.h"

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
bool readStateEntry(const QSettings& store, const QString& id, int& matchCount, int& displayCounter)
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

MessageStore::MessageStore(const QString& userDir)
    : m_settings(std::make_unique<QSettings>(messageStorePath(userDir), QSettings::IniFormat))
{ }

MessageStore::~MessageStore() = default;

QString MessageStore::messageStorePath(const QString& userDir)
{
    return userDir + QStringLiteral("operationMessage.ini");
}

QString MessageStore::pushedStorePath(const QString& userDir)
{
    return userDir + PolicyFormat::pushedStoreFileName();
}

QString MessageStore::deviceStorePath(const QString& messageRoot)
{
    return messageRoot + QStringLiteral("deviceMessage.ini");
}

void MessageStore::addStates(const QList<OperationMessage>& messages)
{
    for (const OperationMessage& message : messages) {
        // QSettings cannot hold an empty key; such a message never gets a state.
        if (message.id.isEmpty() || m_settings->contains(message.id))
            continue;
        m_settings->setValue(message.id, stateEntry(message, -1));
    }
}

bool MessageStore::isPending(const OperationMessage& message) const
{
    int matchCount = 0;
    int displayCounter = 0;
    if (!readStateEntry(*m_settings, message.id, matchCount, displayCounter))
        return false;
    return displayCounter < matchCount;
}

bool MessageStore::readState(const OperationMessage& message, int& matchCount,
                             int& displayCounter) const
{
    return readStateEntry(*m_settings, message.id, matchCount, displayCounter);
}

bool MessageStore::advanceDisplayCounter(const OperationMessage& message)
{
    int matchCount = 0;
    int displayCounter = 0;
    if (!readStateEntry(*m_settings, message.id, matchCount, displayCounter))
        return false;
    if (displayCounter >= matchCount)
        return false;
    // Due now: the entry stays one below until the popup is actually shown.
    if (displayCounter + 1 == matchCount)
        return true;
    m_settings->setValue(message.id, stateEntry(message, displayCounter + 1));
    return false;
}

void MessageStore::writeShownState(const OperationMessage& message)
{
    if (message.id.isEmpty())
        return;
    m_settings->setValue(message.id, stateEntry(message, message.matchCount));
}

void MessageStore::readPushedMessages(const QString& userDir, QList<QJsonDocument>& documents)
{
    readPushedMessages(userDir,
                       [&documents](const QJsonDocument& document) { documents.append(document); });
}

void MessageStore::readPushedMessages(const QString& userDir,
                                      const std::function<void(const QJsonDocument&)>& take)
{
    QSettings store(pushedStorePath(userDir), QSettings::IniFormat);
    const QStringList keys = store.allKeys();
    for (const QString& key : keys) {
        // A hand-written line without a key cannot be read or removed through QSettings.
        if (key.isEmpty())
            continue;
        const QJsonDocument document = PolicyFormat::decodeStoredPolicy(store.value(key));
        // Text that is not JSON may still be mid-write by the outside writer: keep it.
        if (document.isNull())
            continue;
        // The instant alone: the local-time form would cost a time-zone conversion per entry.
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        const QJsonObject policy = document.object();
        const qint64 from = PolicyFormat::timeValue(policy.value(QLatin1String("from")));
        const qint64 end = PolicyFormat::timeValue(policy.value(QLatin1String("end")));
        if (now < from || now > end)
            store.remove(key);
        else
            take(document);
    }
}

QSet<QString> MessageStore::deviceKeys(const QString& messageRoot)
{
    const QStringList keys
        = QSettings(deviceStorePath(messageRoot), QSettings::IniFormat).allKeys();
    return QSet<QString>(keys.cbegin(), keys.cend());
}

void MessageStore::writeDeviceEntry(const QString& messageRoot, const OperationMessage& message)
{
    if (message.messageHash.isEmpty())
        return;
    QSettings store(deviceStorePath(messageRoot), QSettings::IniFormat);
    store.setValue(message.messageHash, QString::number(message.end));
}
