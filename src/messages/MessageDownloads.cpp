#include "service/TarnOperationMessageService.h"

// Placeholder until downloads land.
void TarnOperationMessageService::downloadMessageFiles() {}
void TarnOperationMessageService::slotCreateDownloadFile(QString) {}
