// The service's message members: thin forms over the policy conversion, the
// message store and the matching, plus the popup dispatch.

#include "service/TarnOperationMessageService.h"

#include "explorer/TarnControlExplorer.h"
#include "messages/ActionMatching.h"
#include "messages/MessageStore.h"
#include "messages/PolicyConversion.h"
#include "messages/PolicyFormat.h"
#include "popups/TarnOperationGraphPopup.h"
#include "popups/TarnOperationGraphTextPopup.h"

#include <QDateTime>
#include <QFile>
#include <QTextCodec>

void TarnOperationMessageService::takeMessagePolicy(const QJsonDocument& document)
{
    // Serialising every document costs more than converting it: only for a log that writes.
    if (logActive())
        writeLog(QStringLiteral("MessagePolicyReply: ")
                 + QString::fromUtf8(document.toJson(QJsonDocument::Compact)));
    if (document.isNull())
        return;
    takeConvertedPolicy(convertPolicy(document.object()));
}

void TarnOperationMessageService::takeConvertedPolicy(const ConvertedPolicy& converted)
{
    if (converted.ignored)
        return;
    if (converted.hasBinding)
        m_fncodeHash.insert(converted.binding.describe, converted.binding.fncode);
    m_messageList.append(converted.message);
}

void TarnOperationMessageService::parseMessagePolicyReply(const QList<QJsonDocument>& documents)
{
    m_messageList.clear();
    for (const QJsonDocument& document : documents)
        takeMessagePolicy(document);
}

void TarnOperationMessageService::readPushedMessages(QList<QJsonDocument>& documents)
{
    MessageStore::readPushedMessages(m_userDir, documents);
}

bool TarnOperationMessageService::readAndParsePushedMessages()
{
    m_messageList.clear();
    bool same = true;
    // The decoding of a stored text follows the locale's codec, and a log that writes gets
    // every document's text: either way each entry is parsed anew.
    const QTextCodec* codec = QTextCodec::codecForLocale();
    if (logActive() || codec != m_knownCodec)
        m_knownPolicies.clear();
    m_knownCodec = codec;
    // Kept in place and marked, so that an unchanged store copies no record twice.
    const quint64 run = ++m_knownRun;
    int marked = 0;

    MessageStore::readPushedValues(m_userDir, [&](const QString& key, const QVariant& value) {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        const int type = value.userType();
        if (logActive() || (type != QMetaType::QByteArray && type != QMetaType::QString)) {
            same = false;
            const QJsonDocument document = PolicyFormat::decodeStoredPolicy(value);
            // Text that is not JSON may still be mid-write by the outside writer: keep it.
            if (document.isNull())
                return true;
            if (!MessageStore::isInsideWindow(document.object(), now))
                return false;
            takeMessagePolicy(document);
            return true;
        }
        const QByteArray text = value.toByteArray();
        auto known = m_knownPolicies.find(key);
        if (known != m_knownPolicies.end() && known->text == text) {
            if (!MessageStore::isInsideWindow(known->from, known->end, now)) {
                same = false;
                return false;
            }
            known->run = run;
            ++marked;
            takeConvertedPolicy(known->converted);
            return true;
        }
        same = false;
        const QJsonDocument document = PolicyFormat::decodeStoredPolicy(text);
        if (document.isNull())
            return true;
        const QJsonObject object = document.object();
        KnownPolicy policy;
        policy.from = PolicyFormat::timeValue(object.value(QLatin1String("from")));
        policy.end = PolicyFormat::timeValue(object.value(QLatin1String("end")));
        if (!MessageStore::isInsideWindow(policy.from, policy.end, now))
            return false;
        policy.converted = convertPolicy(object);
        takeConvertedPolicy(policy.converted);
        // An outsized entry is parsed each time rather than held twice in memory.
        if (text.size() <= MaxKnownPolicyBytes) {
            policy.text = text;
            policy.run = run;
            ++marked;
            if (known != m_knownPolicies.end())
                *known = policy;
            else
                m_knownPolicies.insert(key, policy);
        }
        return true;
    });

    // Entries gone from the store, or no longer kept, are forgotten.
    if (marked != m_knownPolicies.size()) {
        same = false;
        for (auto it = m_knownPolicies.begin(); it != m_knownPolicies.end();) {
            if (it->run == run)
                ++it;
            else
                it = m_knownPolicies.erase(it);
        }
    }
    return same;
}

void TarnOperationMessageService::saveMessageStates()
{
    // The store as it is once every state is there; nothing is kept of one that could not
    // be written.
    const QString store = MessageStore::messageStorePath(m_userDir);
    m_keptStates.forget();
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (MessageStore(m_userDir).addStates(m_messageList))
        m_keptStates.keep(store, LocalFiles::stampOf(store), now);
}

bool TarnOperationMessageService::messageStatesKept() const
{
    return m_keptStates.unchanged(MessageStore::messageStorePath(m_userDir));
}

bool TarnOperationMessageService::isMessagePending(const OperationMessage& message)
{
    return MessageStore(m_userDir).isPending(message);
}

bool TarnOperationMessageService::advanceDisplayCounter(const OperationMessage& message)
{
    return MessageStore(m_userDir).advanceDisplayCounter(message);
}

void TarnOperationMessageService::onControlLogAction(QDateTime, QDateTime endTime, QString url)
{
    QString fncode;
    OperationMessage selected;
    bool shown = false;
    const bool bound = ActionMatching::functionCodeFor(m_fncodeHash, url, fncode);
    if (bound) {
        writeLog(QStringLiteral("action = ") + url + QStringLiteral("    fncode = ") + fncode);
        shown = showMessagePopup(fncode, selected);
    }
    if (!m_explorer)
        return;
    // Record mode: every action, matched or not, in one line.
    writeLog(QStringLiteral("record = ") + url + QStringLiteral("    fncode = ")
             + (bound ? fncode : QString()) + QStringLiteral("    id = ") + selected.id);
    m_explorer->recordAction(endTime, url, selected, shown);
}

bool TarnOperationMessageService::selectMessage(const QString& fncode, OperationMessage& selected,
                                                int& index)
{
    MessageStore store(m_userDir);
    return selectMessage(fncode, selected, index, store);
}

bool TarnOperationMessageService::selectMessage(const QString& fncode, OperationMessage& selected,
                                                int& index, MessageStore& store)
{
    // The click that runs this is still being handled by the host: the device
    // store is read only when a broadcast message could be passed over.
    const QSet<QString> deviceKeys = ActionMatching::needsDeviceKeys(m_messageList)
        ? MessageStore::deviceKeys(operationMessageDir())
        : QSet<QString>();
    const ActionMatching::Selection selection
        = ActionMatching::select(m_messageList, fncode, store, deviceKeys);
    index = selection.index;
    if (index < 0)
        return false;
    selected = m_messageList.at(index);
    return selection.due;
}

void TarnOperationMessageService::showMessagePopup(const QString& fncode)
{
    OperationMessage selected;
    showMessagePopup(fncode, selected);
}

bool TarnOperationMessageService::showMessagePopup(const QString& fncode,
                                                   OperationMessage& selected)
{
    int index = -1;
    QString localPath;
    {
        // One store for the selection and the final state: a large store is parsed anew
        // each time it is opened after a change.
        MessageStore store(m_userDir);
        if (!selectMessage(fncode, selected, index, store))
            return false;

        localPath = selected.localPath();
        if (localPath.isEmpty() || !QFile::exists(localPath))
            return false;

        // On disk before the popup appears: a shown message must never be due
        // again. A state that cannot be kept shows nothing; the message stays
        // due and shows once it can be kept, the broadcast's device entry too.
        const QVariant before = store.rawState(selected.id);
        if (!store.writeShownState(selected))
            return false;
        if (selected.pushType == Broadcast
            && !MessageStore::writeDeviceEntry(operationMessageDir(), selected)) {
            store.restoreState(selected.id, before);
            return false;
        }
    }

    if (index >= 0 && index < m_messageList.size())
        m_messageList.removeAt(index);

    QWidget* popup = nullptr;
    if (selected.border) {
        auto* textPopup = new TarnOperationGraphTextPopup(selected.id, selected.name,
                                                          selected.target, localPath);
        connect(textPopup, &TarnOperationGraphTextPopup::handlePopup, this,
                &TarnOperationMessageService::slotHandlePopupAction);
        popup = textPopup;
    } else {
        auto* imagePopup = new TarnOperationGraphPopup(selected.id, localPath, selected.target);
        imagePopup->setMessageTitle(selected.name);
        connect(imagePopup, &TarnOperationGraphPopup::handlePopup, this,
                &TarnOperationMessageService::slotHandlePopupAction);
        popup = imagePopup;
    }
    m_popups.removeAll(QPointer<QWidget>());
    m_popups.append(popup);
    popup->show();

    sendReadMessageRequest(selected.id, ReadOpen);
    return true;
}
