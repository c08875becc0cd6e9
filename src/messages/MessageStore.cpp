/*
 * Counts user actions per message id until its popup is due, and reads, prunes and records entries
 * in the two neighbouring INI stores. Counting runs on the one QSettings object an instance holds:
 * addStates seeds an entry, advanceDisplayCounter raises its counter and stops one short, and
 * writeShownState closes that gap after the popup was shown. An entry is a list read back by
 * position, so the function that builds it and state() must change together. The static readers
 * and writers share nothing with that object and open their store anew on each call.
 */
#include "messages/MessageStore.h"

#include "messages/PolicyFormat.h"

#include <QDateTime>
#include <QJsonObject>
#include <QSettings>
#include <QStringList>

namespace {

// Item order is a contract with state(), which takes the match count from index 1 and the counter
// from index 2. The end and the file name are stored too, but state() does not read them.
QStringList stateEntry(const OperationMessage& message, int displayCounter)
{
    return {QString::number(message.end), QString::number(message.matchCount),
            QString::number(displayCounter), message.fileName()};
}

} // namespace

MessageStore::MessageStore(const QString& userDir)
    : m_settings(std::make_unique<QSettings>(messageStorePath(userDir), QSettings::IniFormat))
{ }

// Defined here because deleting through the unique_ptr needs the complete QSettings type, which
// the header only declares.
MessageStore::~MessageStore() = default;

QString MessageStore::messageStorePath(const QString& userDir)
{
    // Plain concatenation: userDir has to end in a separator already, or the file name fuses with
    // the last directory name.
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

MessageStore::State MessageStore::state(const QString& id) const
{
    State state;
    if (id.isEmpty())
        return state;
    // One look-up instead of contains() and value(): a missing entry reads as invalid, and
    // only then is it told apart from an entry that holds an invalid value.
    const QVariant value = m_settings->value(id);
    if (!value.isValid() && !m_settings->contains(id))
        return state;
    // An entry that is present but too short counts as no state for isPending, readState and
    // advanceDisplayCounter, while addStates still sees its key and leaves it alone.
    state.present = true;
    const QStringList items = value.toStringList();
    if (items.size() < 4)
        return state;
    state.usable = true;
    // Text that is not a number reads as 0; with both items unreadable the difference is 0 and the
    // message is not pending.
    state.matchCount = items.at(1).toInt();
    state.displayCounter = items.at(2).toInt();
    return state;
}

int MessageStore::actionsUntilDue(int matchCount, int displayCounter)
{
    // A new state with match count 2 gives 2 - (-1) = 3, so the third action is the due one. After
    // writeShownState both numbers are equal and the result is 0.
    return matchCount - displayCounter;
}

bool MessageStore::removeState(const QString& id)
{
    if (id.isEmpty() || !m_settings->contains(id))
        return false;
    // QSettings also removes keys nested below this one, should the id name a group.
    m_settings->remove(id);
    return true;
}

bool MessageStore::addStates(const QList<OperationMessage>& messages)
{
    // With the same id twice in the list, the first message wins: the second already finds the new
    // entry.
    for (const OperationMessage& message : messages) {
        // QSettings cannot hold an empty key; such a message never gets a state.
        if (message.id.isEmpty() || m_settings->contains(message.id))
            continue;
        m_settings->setValue(message.id, stateEntry(message, NewDisplayCounter));
    }
    // setValue only changes memory; without this sync the status could not tell whether the write
    // reached the file.
    m_settings->sync();
    return m_settings->status() == QSettings::NoError;
}

bool MessageStore::isPending(const OperationMessage& message) const
{
    const State stored = state(message.id);
    return stored.usable && actionsUntilDue(stored.matchCount, stored.displayCounter) > 0;
}

bool MessageStore::readState(const OperationMessage& message, int& matchCount,
                             int& displayCounter) const
{
    const State stored = state(message.id);
    // Both output arguments keep the caller's values on this path.
    if (!stored.usable)
        return false;
    matchCount = stored.matchCount;
    displayCounter = stored.displayCounter;
    return true;
}

// With match count 1 the first call finds 2 actions left, stores counter 0 and answers false. The
// second finds 1 left and answers true without writing, as does each later call until
// writeShownState stores counter 1; from then on the answer is false.
bool MessageStore::advanceDisplayCounter(const OperationMessage& message)
{
    const State stored = state(message.id);
    if (!stored.usable)
        return false;
    const int actions = actionsUntilDue(stored.matchCount, stored.displayCounter);
    if (actions <= 0)
        return false;
    // Due now: the entry stays one below until the popup is actually shown.
    if (actions == 1)
        return true;
    // The entry is rebuilt from the message, so its end, match count and file name replace the
    // stored ones; only the counter carries on from the store.
    m_settings->setValue(message.id, stateEntry(message, stored.displayCounter + 1));
    return false;
}

QVariant MessageStore::rawState(const QString& id) const
{
    return id.isEmpty() ? QVariant() : m_settings->value(id);
}

void MessageStore::restoreState(const QString& id, const QVariant& state)
{
    if (id.isEmpty())
        return;
    // An invalid value is how rawState reports a missing entry, so undoing means removing the key
    // here, not storing an empty one.
    if (state.isValid())
        m_settings->setValue(id, state);
    else
        m_settings->remove(id);
    m_settings->sync();
}

bool MessageStore::writeShownState(const OperationMessage& message)
{
    if (message.id.isEmpty())
        return false;
    // Has to be read before the overwrite, since it is what a failed write is rolled back to.
    const QVariant before = m_settings->value(message.id);
    m_settings->setValue(message.id, stateEntry(message, message.matchCount));
    m_settings->sync();
    if (m_settings->status() == QSettings::NoError)
        return true;
    // Not kept: the message stays due rather than showing with a state that
    // a restart would lose.
    restoreState(message.id, before);
    return false;
}

bool MessageStore::isInsideWindow(const QJsonObject& policy, qint64 now)
{
    // A missing or non-numeric bound reads as 0, so a policy without "end" is outside its window
    // at any present-day time.
    return isInsideWindow(PolicyFormat::timeValue(policy.value(QLatin1String("from"))),
                          PolicyFormat::timeValue(policy.value(QLatin1String("end"))), now);
}

bool MessageStore::isInsideWindow(qint64 from, qint64 end, qint64 now)
{
    return now >= from && now <= end;
}

QList<MessageStore::PushedEntry> MessageStore::pushedEntries(const QString& userDir)
{
    QList<PushedEntry> entries;
    const QSettings store(pushedStorePath(userDir), QSettings::IniFormat);
    const QStringList keys = store.allKeys();
    for (const QString& key : keys) {
        // A hand-written line without a key cannot be read or removed through QSettings.
        if (key.isEmpty())
            continue;
        entries.append({key, PolicyFormat::decodeStoredPolicy(store.value(key))});
    }
    return entries;
}

void MessageStore::readPushedMessages(const QString& userDir, QList<QJsonDocument>& documents)
{
    readPushedMessages(userDir,
                       [&documents](const QJsonDocument& document) { documents.append(document); });
}

void MessageStore::readPushedMessages(const QString& userDir,
                                      const std::function<void(const QJsonDocument&)>& take)
{
    readPushedValues(userDir, [&take](const QString&, const QVariant& value) {
        // JSON with an array at the top yields an empty object below, hence a window of 0 to 0,
        // and its entry is removed as expired.
        const QJsonDocument document = PolicyFormat::decodeStoredPolicy(value);
        // Text that is not JSON may still be mid-write by the outside writer: keep it.
        if (document.isNull())
            return true;
        // The instant alone: the local-time form would cost a time-zone conversion per entry.
        if (!isInsideWindow(document.object(), QDateTime::currentMSecsSinceEpoch()))
            return false;
        take(document);
        return true;
    });
}

void MessageStore::readPushedValues(
    const QString& userDir, const std::function<bool(const QString&, const QVariant&)>& keep)
{
    QSettings store(pushedStorePath(userDir), QSettings::IniFormat);
    // A separate list of keys, so removing entries inside the loop does not disturb the iteration.
    const QStringList keys = store.allKeys();
    for (const QString& key : keys) {
        // A hand-written line without a key cannot be read or removed through QSettings.
        if (key.isEmpty())
            continue;
        if (!keep(key, store.value(key)))
            store.remove(key);
    }
}

QSet<QString> MessageStore::deviceKeys(const QString& messageRoot)
{
    const QStringList keys
        = QSettings(deviceStorePath(messageRoot), QSettings::IniFormat).allKeys();
    // Built from the named list because both iterators must come from the same container.
    return QSet<QString>(keys.cbegin(), keys.cend());
}

bool MessageStore::writeDeviceEntry(const QString& messageRoot, const OperationMessage& message)
{
    // QSettings cannot hold an empty key: there is nothing to keep.
    if (message.messageHash.isEmpty())
        return true;
    QSettings store(deviceStorePath(messageRoot), QSettings::IniFormat);
    store.setValue(message.messageHash, QString::number(message.end));
    store.sync();
    if (store.status() == QSettings::NoError)
        return true;
    // Takes the value back out of memory; otherwise the destructor would try to write it again
    // after the caller was told false.
    store.remove(message.messageHash);
    return false;
}

bool MessageStore::removeDeviceEntry(const QString& messageRoot, const QString& messageHash)
{
    QSettings store(deviceStorePath(messageRoot), QSettings::IniFormat);
    if (messageHash.isEmpty() || !store.contains(messageHash))
        return false;
    store.remove(messageHash);
    return true;
}
