#include "service/TarnOperationMessageService.h"

// Placeholder until the stores land.
void TarnOperationMessageService::readPushedMessages(QList<QJsonDocument>&) {}
void TarnOperationMessageService::saveMessageStates() {}
bool TarnOperationMessageService::isMessagePending(const OperationMessage&)
{
    return false;
}
bool TarnOperationMessageService::advanceDisplayCounter(const OperationMessage&)
{
    return false;
}
void TarnOperationMessageService::writeShownState(const OperationMessage&) {}
void TarnOperationMessageService::writeDeviceEntry(const OperationMessage&) {}
