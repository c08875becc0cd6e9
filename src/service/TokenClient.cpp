#include "service/TarnOperationMessageService.h"

#include <QNetworkReply>

// Placeholder until the token client lands.
void TarnOperationMessageService::requestAccessToken() {}

void TarnOperationMessageService::waitForReply(QNetworkReply*, int& error)
{
    error = ReplyTimeoutCode;
}
