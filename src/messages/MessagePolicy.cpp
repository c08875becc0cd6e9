#include "service/TarnOperationMessageService.h"

// Placeholder until policy parsing lands.
void TarnOperationMessageService::parseMessagePolicyReply(const QList<QJsonDocument>&) {}
