/*
 * Foretells what the next load and the next actions will do with each policy pushed to a user's
 * store. read goes over the documents twice: first to build the table of control urls as the load
 * would, then, with that table complete, to describe each document and give it one verdict. Whose
 * turn it is within a function code is tried out on a temporary copy of the message store. Entry's
 * toJson and toText then render the result, taking an empty window as the sign of a document that
 * was not JSON.
 */
#include "StoreStatus.h"

#include "messages/ActionMatching.h"
#include "messages/MessageStore.h"
#include "messages/PolicyConversion.h"
#include "messages/PolicyFormat.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QTemporaryDir>

#include <memory>

namespace StoreStatus {

namespace {

QString quoted(const QString& text) { return QLatin1Char('"') + text + QLatin1Char('"'); }

QString dateOf(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODate);
}

// One pushed document, kept from the first pass to the second, because a verdict can depend on
// documents that come later in the store.
struct Loaded
{
    QString key;
    // While this is false the two members below keep their defaults and are not consulted.
    bool json = false;
    bool inWindow = false;
    ConvertedPolicy converted;
};

// The message the next action of the function code counts instead of this one.
const OperationMessage* rivalOf(const OperationMessage& message,
                                const QList<OperationMessage>& nextLoad, const MessageStore* store,
                                const QSet<QString>& deviceKeys)
{
    // There is no store when the temporary directory could not be made; the caller then gives its
    // verdict without regard to rivals.
    if (!store)
        return nullptr;
    const int picked = ActionMatching::pick(nextLoad, message.fncode, *store, deviceKeys);
    // A negative index means that nothing was picked. The message itself is recognised by its id,
    // as the caller's copy is a different object from the one in the list.
    if (picked < 0 || nextLoad.at(picked).id == message.id)
        return nullptr;
    // Points into nextLoad, so it is valid only while that list lives unchanged.
    return &nextLoad.at(picked);
}

} // namespace

QList<Entry> read(const QString& userDir, const QString& messageRoot, qint64 now)
{
    // What the next load reads, in its order: the action table is built from
    // the documents inside their window, a later binding replacing an earlier one.
    QList<Loaded> loaded;
    // insert() replaces the value of a key it already has, which gives the rule that the later
    // binding wins. If "a" binds a url to code 5 and "b" then binds it to 7, the table holds 7 and
    // holder names "b". Both hashes must be filled together.
    QHash<QString, QString> table;
    QHash<QString, QString> holder; // control url -> id of the document that set it
    for (const MessageStore::PushedEntry& pushed : MessageStore::pushedEntries(userDir)) {
        Loaded item;
        item.key = pushed.key;
        item.json = !pushed.document.isNull();
        if (item.json) {
            item.inWindow = MessageStore::isInsideWindow(pushed.document.object(), now);
            item.converted = convertPolicy(pushed.document.object());
            const ConvertedPolicy& converted = item.converted;
            // A document outside its window or one that is ignored must not take a url from
            // another.
            if (item.inWindow && converted.hasBinding && !converted.ignored) {
                table.insert(converted.binding.describe, converted.binding.fncode);
                holder.insert(converted.binding.describe, pushed.key);
            }
        }
        loaded.append(item);
    }

    // The states as they are now, for the report. nextStore below holds those after the load and
    // serves only to find rivals.
    const MessageStore store(userDir);
    const QSet<QString> deviceKeys = MessageStore::deviceKeys(messageRoot);

    // Which message of a function code the next action counts: the module's
    // own pick over the list and the states the next load leaves, on a copy
    // of the message store.
    QList<OperationMessage> nextLoad;
    for (const Loaded& item : qAsConst(loaded)) {
        if (item.json && item.inWindow && !item.converted.ignored)
            nextLoad.append(item.converted.message);
    }
    // Declared before nextStore so that it is destroyed after it: the directory is removed once
    // the store that uses it is gone.
    QTemporaryDir scratch;
    std::unique_ptr<MessageStore> nextStore;
    if (scratch.isValid()) {
        // Directory paths end with a slash here; userDir does too, since file names are appended
        // to it directly.
        const QString copyDir = scratch.path() + QLatin1Char('/');
        // The result is not checked: a user without a message store yet has no file to copy, and
        // the states are then added to an empty one.
        QFile::copy(MessageStore::messageStorePath(userDir),
                    MessageStore::messageStorePath(copyDir));
        nextStore = std::make_unique<MessageStore>(copyDir);
        nextStore->addStates(nextLoad);
    }
    QList<Entry> entries;
    for (const Loaded& item : qAsConst(loaded)) {
        Entry entry;
        entry.id = item.key;
        // Leaves window, state and device empty, which the two renderers rely on.
        if (!item.json) {
            entry.verdict
                = QStringLiteral("never shows: not JSON (the module leaves it in the store)");
            entries.append(entry);
            continue;
        }
        const ConvertedPolicy& converted = item.converted;
        const OperationMessage& message = converted.message;
        entry.from = message.from;
        entry.end = message.end;
        entry.window = item.inWindow ? QStringLiteral("open")
            : now < message.from     ? QStringLiteral("not begun")
                                     : QStringLiteral("ended");
        entry.fileName = message.fileName();
        // The name is tested before it is joined to the path, so a name that is not plain is not
        // looked up on disk. isFile() is false for a directory of that name.
        entry.filePresent = PolicyFormat::isPlainFileName(entry.fileName)
            && QFileInfo(userDir + entry.fileName).isFile();
        // Searches by function code, not by the document's own url, so urls bound by other
        // documents to the same code are listed as well. A message whose own url was taken can
        // still show through one of those. The hash has no fixed order, hence the sort.
        if (!converted.ignored && converted.hasBinding) {
            for (auto it = table.cbegin(); it != table.cend(); ++it) {
                if (it.value() == message.fncode)
                    entry.boundUrls << it.key();
            }
            entry.boundUrls.sort();
        }

        const MessageStore::State state = store.state(message.id);
        // Without a stored state the message is treated as new, with the match count of its
        // policy. Once a state exists its stored count is used, even if the policy now says
        // another.
        const int matchCount = state.present ? state.matchCount : message.matchCount;
        const int counter = state.present ? state.displayCounter : MessageStore::NewDisplayCounter;
        const int actions = MessageStore::actionsUntilDue(matchCount, counter);
        // The damaged case comes before those that rely on the numbers. In the last case both
        // numbers are raised by one: a counter of 1 with a match count of 3 reads "2 of 4".
        if (!state.present)
            entry.state = QStringLiteral("none yet (new at the next load)");
        else if (!state.usable)
            entry.state = QStringLiteral("damaged");
        else if (actions <= 0)
            entry.state = QStringLiteral("shown");
        else if (counter == MessageStore::NewDisplayCounter)
            entry.state = QStringLiteral("new");
        else
            entry.state = QStringLiteral("%1 of %2").arg(counter + 1).arg(matchCount + 1);
        // An empty hash identifies no message, so it does not count as seen. Types other than
        // Broadcast leave device empty, and the output then omits it.
        const bool deviceSeen = message.pushType == Broadcast && !message.messageHash.isEmpty()
            && deviceKeys.contains(message.messageHash);
        if (message.pushType == Broadcast)
            entry.device = deviceSeen ? QStringLiteral("shown to this system user")
                                      : QStringLiteral("not shown to this system user");

        const QString urls = entry.boundUrls.join(QStringLiteral(" or "));
        // The first case that holds gives the verdict, so the order matters: later cases build on
        // what earlier ones have ruled out.
        if (!item.inWindow) {
            entry.verdict = entry.window == QLatin1String("not begun")
                ? QStringLiteral("not begun: removed at the next load")
                : QStringLiteral("expired: removed at the next load");
        } else if (converted.ignored) {
            entry.verdict = QStringLiteral(
                "never shows: function code \"1001\" marks a document that is not a message");
        } else if (message.id.isEmpty()) {
            entry.verdict = QStringLiteral("never shows: no \"id\"");
        } else if (!converted.hasBinding) {
            entry.verdict = QStringLiteral(
                "never shows: not bound to a control (\"fncodeList\" needs \"describe\" and "
                "\"fncode\")");
        } else if (entry.boundUrls.isEmpty()) {
            // This document passed the tests for entering the table, so an empty list means that a
            // later one replaced its binding; holder knows which.
            entry.verdict = QStringLiteral("never shows: its control url %1 is taken by %2")
                                .arg(quoted(converted.binding.describe),
                                     quoted(holder.value(converted.binding.describe)));
        } else if (state.present && !state.usable) {
            entry.verdict = QStringLiteral(
                "never shows: its state in operationMessage.ini is damaged (reset it)");
        } else if (deviceSeen) {
            entry.verdict = QStringLiteral("already shown (broadcast, to this system user)");
        } else if (actions <= 0) {
            entry.verdict = matchCount < 0 ? QStringLiteral("never shows: negative match count")
                                           : QStringLiteral("already shown");
        } else if (message.createdAt <= 0) {
            entry.verdict = QStringLiteral("never shows: no \"createdAt\" above 0");
        } else if (!PolicyFormat::isPlainFileName(entry.fileName)) {
            entry.verdict = entry.fileName.isEmpty()
                ? QStringLiteral("never shows: no file name")
                : QStringLiteral("never shows: file name %1 is unsafe or reserved")
                      .arg(quoted(entry.fileName));
        } else if (!entry.filePresent
                   && !PolicyFormat::isDownloadUrl(message.border ? message.url : message.image)) {
            // The URL matters only while the file is missing; a file already on disk needs no
            // download.
            entry.verdict = QStringLiteral("never shows: its file URL is not http or https");
        } else if (!entry.filePresent) {
            entry.verdict = QStringLiteral("file missing: downloads at the next load");
        } else if (const OperationMessage* rival
                   = rivalOf(message, nextLoad, nextStore.get(), deviceKeys)) {
            // Asked this late because waiting behind another message is worth telling only of one
            // that nothing else holds back.
            entry.verdict = QStringLiteral("waits behind %1: the newer message of its function "
                                           "code is counted first")
                                .arg(quoted(rival->id));
        } else if (actions == 1) {
            entry.verdict = QStringLiteral("shows at the next qualifying action of %1").arg(urls);
        } else {
            // The urls are filled in last, so a percent sequence inside them is not taken for a
            // place still to be filled.
            entry.verdict = QStringLiteral("needs %1 more actions of %2").arg(actions).arg(urls);
        }
        entries.append(entry);
    }
    return entries;
}

QJsonObject Entry::toJson() const
{
    QJsonObject object {{"id", id},
                        {"window", window},
                        {"state", state},
                        {"file", fileName},
                        {"filePresent", filePresent},
                        {"boundUrls", QJsonArray::fromStringList(boundUrls)},
                        {"verdict", verdict}};
    // JSON numbers are doubles, which hold whole milliseconds exactly up to 2^53, far beyond
    // present dates. For a document that was not JSON the times would be meaningless and are left
    // out.
    if (!window.isEmpty()) {
        object.insert(QStringLiteral("from"), double(from));
        object.insert(QStringLiteral("end"), double(end));
    }
    if (!device.isEmpty())
        object.insert(QStringLiteral("device"), device);
    return object;
}

QString Entry::toText() const
{
    QString text = id + QLatin1Char('\n');
    // A document that was not JSON is shown by its id and verdict alone.
    if (!window.isEmpty()) {
        text += QStringLiteral("  window:   %1, %2 to %3\n").arg(window, dateOf(from), dateOf(end));
        text += QStringLiteral("  state:    %1\n").arg(state);
        if (!device.isEmpty())
            text += QStringLiteral("  device:   %1\n").arg(device);
        text += QStringLiteral("  file:     %1, %2\n")
                    .arg(fileName.isEmpty() ? QStringLiteral("(none)") : fileName,
                         filePresent ? QStringLiteral("present") : QStringLiteral("missing"));
        text += QStringLiteral("  bound to: %1\n")
                    .arg(boundUrls.isEmpty() ? QStringLiteral("(nothing)")
                                             : boundUrls.join(QStringLiteral(", ")));
    }
    text += QStringLiteral("  verdict:  %1\n").arg(verdict);
    return text;
}

} // namespace StoreStatus
