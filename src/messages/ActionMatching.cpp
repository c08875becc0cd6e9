#include "service/TarnOperationMessageService.h"

// Placeholder until matching lands.
void TarnOperationMessageService::onControlLogAction(QDateTime, QDateTime, QString) {}
void TarnOperationMessageService::showMessagePopup(const QString&) {}
bool TarnOperationMessageService::selectMessage(const QString&, OperationMessage&, int& index)
{
    index = -1;
    return false;
}
