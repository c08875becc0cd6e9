#pragma once

#include "service/OperationMessage.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

class MessageStore;

namespace ActionMatching {

// The function code bound to a control url: the exact key first, then the
// key with the text before the first "-" replaced by "%". False when neither
// is in the table.
bool functionCodeFor(const QHash<QString, QString>& table, const QString& url, QString& fncode);

struct Selection
{
    int index = -1; // position in the message list, -1 when none was picked
    bool due = false; // the picked message's popup is due now
};

// The pending message of fncode inside its validity window with the greatest
// createdAt (the first in list order among equals; never one whose createdAt is
// 0 or less), passing over broadcast messages whose hash is among deviceKeys:
// its position in the list, or -1. Counts nothing.
int pick(const QList<OperationMessage>& messages, const QString& fncode, const MessageStore& store,
         const QSet<QString>& deviceKeys);

// Picks as above and counts the action for the picked message alone in the store.
Selection select(const QList<OperationMessage>& messages, const QString& fncode,
                 MessageStore& store, const QSet<QString>& deviceKeys);

// Whether the device keys can change a selection among these messages.
bool needsDeviceKeys(const QList<OperationMessage>& messages);

} // namespace ActionMatching
