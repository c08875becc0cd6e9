#include "messages/ActionMatching.h"

#include "messages/MessageStore.h"

#include <QDateTime>
#include <QVarLengthArray>

#include <algorithm>

namespace ActionMatching {

bool functionCodeFor(const QHash<QString, QString>& table, const QString& url, QString& fncode)
{
    auto match = table.constFind(url);
    if (match == table.constEnd()) {
        const int dash = url.indexOf(QLatin1Char('-'));
        if (dash < 0)
            return false;
        match = table.constFind(QStringLiteral("%") + url.mid(dash));
        if (match == table.constEnd())
            return false;
    }
    fncode = match.value();
    return true;
}

int pick(const QList<OperationMessage>& messages, const QString& fncode, const MessageStore& store,
         const QSet<QString>& deviceKeys)
{
    // The newest eligible message wins, the first in list order among equals. The candidates
    // are tried newest first, so the store is read only until that one is found, not once
    // per message of the function code; the checks only read, so their order does not
    // change the outcome.
    QVarLengthArray<int, 64> candidates;
    for (int i = 0; i < messages.size(); ++i) {
        const OperationMessage& message = messages.at(i);
        if (message.createdAt <= 0)
            continue;
        if (message.pushType == Broadcast && deviceKeys.contains(message.messageHash))
            continue;
        if (message.fncode != fncode)
            continue;
        candidates.append(i);
    }
    std::stable_sort(candidates.begin(), candidates.end(), [&messages](int a, int b) {
        return messages.at(a).createdAt > messages.at(b).createdAt;
    });

    for (const int i : candidates) {
        const OperationMessage& message = messages.at(i);
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        if (now < message.from || now > message.end)
            continue;
        if (!store.isPending(message))
            continue;
        return i;
    }
    return -1;
}

Selection select(const QList<OperationMessage>& messages, const QString& fncode,
                 MessageStore& store, const QSet<QString>& deviceKeys)
{
    Selection selection;
    selection.index = pick(messages, fncode, store, deviceKeys);
    if (selection.index >= 0)
        selection.due = store.advanceDisplayCounter(messages.at(selection.index));
    return selection;
}

bool needsDeviceKeys(const QList<OperationMessage>& messages)
{
    for (const OperationMessage& message : messages) {
        if (message.pushType == Broadcast)
            return true;
    }
    return false;
}

} // namespace ActionMatching
