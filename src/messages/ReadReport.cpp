#include "service/TarnOperationMessageService.h"

// Placeholder until read reports land.
void TarnOperationMessageService::sendReadMessageRequest(const QString&, int) {}
QString TarnOperationMessageService::readTypeName(int)
{
    return QString();
}
void TarnOperationMessageService::parseReadMessageReply(const QByteArray&) {}
void TarnOperationMessageService::slotReadMessageReadyRead() {}
void TarnOperationMessageService::slotHandlePopupAction(QString, QString) {}
