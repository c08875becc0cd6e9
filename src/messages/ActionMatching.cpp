#include "service/TarnOperationMessageService.h"

#include "popups/TarnOperationGraphPopup.h"
#include "popups/TarnOperationGraphTextPopup.h"

#include <QDateTime>
#include <QFile>
#include <QSet>
#include <QSettings>
#include <QStringList>

namespace {

// The selection over an already open message store. The click that runs it is
// still being handled by the host, so each store is read at most once here.
bool selectFrom(TarnOperationMessageService& service, QSettings& messageStore,
                const QString& fncode, OperationMessage& selected, int& index)
{
    index = -1;
    qint64 bestCreatedAt = 0;

    // Read on the first broadcast candidate only: for any other message the
    // device keys cannot change the outcome.
    bool deviceKeysRead = false;
    QSet<QString> deviceKeys;

    const QList<OperationMessage>& messages = service.messageList();
    for (int i = 0; i < messages.size(); ++i) {
        const OperationMessage& message = messages.at(i);
        if (message.pushType == Broadcast) {
            if (!deviceKeysRead) {
                const QStringList keys
                    = TarnOperationMessageService::openStore(service.deviceStorePath())->allKeys();
                deviceKeys = QSet<QString>(keys.cbegin(), keys.cend());
                deviceKeysRead = true;
            }
            if (deviceKeys.contains(message.messageHash))
                continue;
        }
        if (message.fncode != fncode)
            continue;
        if (!service.isMessagePending(messageStore, message))
            continue;
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        if (now < message.from || now > message.end)
            continue;
        if (message.createdAt <= bestCreatedAt)
            continue;
        selected = message;
        index = i;
        bestCreatedAt = message.createdAt;
    }

    if (index == -1)
        return false;
    return service.advanceDisplayCounter(messageStore, selected);
}

} // namespace

void TarnOperationMessageService::onControlLogAction(QDateTime, QDateTime, QString url)
{
    auto match = m_fncodeHash.constFind(url);
    if (match == m_fncodeHash.constEnd()) {
        const int dash = url.indexOf(QLatin1Char('-'));
        if (dash < 0)
            return;
        match = m_fncodeHash.constFind(QStringLiteral("%") + url.mid(dash));
        if (match == m_fncodeHash.constEnd())
            return;
    }
    const QString fncode = match.value();

    writeLog(QStringLiteral("action = ") + url + QStringLiteral("    fncode = ") + fncode);
    showMessagePopup(fncode);
}

bool TarnOperationMessageService::selectMessage(const QString& fncode, OperationMessage& selected,
                                                int& index)
{
    const std::unique_ptr<QSettings> messageStore = openStore(messageStorePath());
    return selectFrom(*this, *messageStore, fncode, selected, index);
}

void TarnOperationMessageService::showMessagePopup(const QString& fncode)
{
    std::unique_ptr<QSettings> messageStore = openStore(messageStorePath());

    OperationMessage selected;
    int index = -1;
    if (!selectFrom(*this, *messageStore, fncode, selected, index))
        return;

    const QString localPath = selected.localPath();
    if (localPath.isEmpty() || !QFile::exists(localPath))
        return;

    // On disk before the popup appears: a shown message must never be due again.
    writeShownState(*messageStore, selected);
    messageStore.reset();

    if (index >= 0 && index < m_messageList.size())
        m_messageList.removeAt(index);

    QWidget* popup = nullptr;
    if (selected.border)
        popup = new TarnOperationGraphTextPopup(selected.id, selected.name, selected.target,
                                                localPath);
    else
        popup = new TarnOperationGraphPopup(selected.id, localPath, selected.target);
    popup->show();

    sendReadMessageRequest(selected.id, ReadOpen);

    connect(popup, SIGNAL(handlePopup(QString, QString)), this,
            SLOT(slotHandlePopupAction(QString, QString)));

    if (selected.pushType == Broadcast)
        writeDeviceEntry(selected);
}
