#pragma once

#include "service/OperationMessage.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

class QSettings;

// The message store of one user message directory ("operationMessage.ini"):
// per message id its end, match count, display counter and file name. Opened
// for the length of one operation; its changes reach the disk when it goes.
// The two other stores are reached through the static members, each opened
// and dropped within the call.
class MessageStore
{
public:
    explicit MessageStore(const QString& userDir);
    ~MessageStore();
    MessageStore(const MessageStore&) = delete;
    MessageStore& operator=(const MessageStore&) = delete;

    // Display counter of a new state: a match count of N is due at the N+1-th action.
    static constexpr int NewDisplayCounter = -1;

    // A message state as the counter operations read it.
    struct State
    {
        bool present = false; // the store has an entry for the id
        bool usable = false; // ... holding the four items; else the message never shows
        int matchCount = 0;
        int displayCounter = 0;
    };

    // One entry of the pushed-message store as the module reads it.
    struct PushedEntry
    {
        QString key;
        QJsonDocument document; // null when the text is not JSON
    };

    static QString messageStorePath(const QString& userDir);
    static QString pushedStorePath(const QString& userDir);
    static QString deviceStorePath(const QString& messageRoot);

    // A new state (display counter -1) for every message that has none; an
    // existing state is never rewritten. False when the store could not be written.
    bool addStates(const QList<OperationMessage>& messages);
    // Whether the message has a state whose display counter is below its match count.
    bool isPending(const OperationMessage& message) const;
    // The stored match count and display counter; false without a usable state.
    bool readState(const OperationMessage& message, int& matchCount, int& displayCounter) const;
    // Counts one qualifying action; true means the popup is due now, in which
    // case the entry stays one below until writeShownState.
    bool advanceDisplayCounter(const OperationMessage& message);
    // The state of a shown message: end, matchCount, matchCount, file name.
    // Written through to the disk; false when it could not be kept there (a
    // full disk, a store that cannot be written), and then nothing is changed.
    bool writeShownState(const OperationMessage& message);
    // The raw entry of a message (invalid when it has none), and putting it back.
    QVariant rawState(const QString& id) const;
    void restoreState(const QString& id, const QVariant& state);

    State state(const QString& id) const;
    // Qualifying actions until the popup is due, the due one included: 1 means
    // the next action; 0 or less means it is not pending.
    static int actionsUntilDue(int matchCount, int displayCounter);
    // Forgets the state, so that the next load counts the message anew.
    // False when there was none.
    bool removeState(const QString& id);

    // Whether a policy's validity window holds now; the bounds belong to it.
    static bool isInsideWindow(const QJsonObject& policy, qint64 now);
    static bool isInsideWindow(qint64 from, qint64 end, qint64 now);
    // Every keyed entry in the order the module reads them; nothing is removed.
    static QList<PushedEntry> pushedEntries(const QString& userDir);
    // Appends the pushed documents inside their validity window and removes
    // the entries outside it; text that is not JSON stays untouched.
    static void readPushedMessages(const QString& userDir, QList<QJsonDocument>& documents);
    // The same, handing each document to take as it is read instead of collecting them.
    static void readPushedMessages(const QString& userDir,
                                   const std::function<void(const QJsonDocument&)>& take);
    // Every keyed entry's stored value in the order the module reads them; an entry for
    // which keep answers false is removed.
    static void readPushedValues(const QString& userDir,
                                 const std::function<bool(const QString&, const QVariant&)>& keep);
    // The message hashes of the broadcast messages shown to this system user.
    static QSet<QString> deviceKeys(const QString& messageRoot);
    // Records a shown broadcast message: messageHash = end. False when the
    // entry could not be kept on disk.
    static bool writeDeviceEntry(const QString& messageRoot, const OperationMessage& message);
    // False when the hash had no entry.
    static bool removeDeviceEntry(const QString& messageRoot, const QString& messageHash);

private:
    std::unique_ptr<QSettings> m_settings;
};
