#include "messages/ActionMatching.h"

#include "messages/MessageStore.h"

#include <QDateTime>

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
    int index = -1;
    qint64 bestCreatedAt = 0;
    for (int i = 0; i < messages.size(); ++i) {
        const OperationMessage& message = messages.at(i);
        if (message.pushType == Broadcast && deviceKeys.contains(message.messageHash))
            continue;
        if (message.fncode != fncode)
            continue;
        if (!store.isPending(message))
            continue;
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        if (now < message.from || now > message.end)
            continue;
        if (message.createdAt <= bestCreatedAt)
            continue;
        index = i;
        bestCreatedAt = message.createdAt;
    }
    return index;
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
