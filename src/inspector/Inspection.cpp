/*
 * Gives three service members bodies with no effect: nothing is shown, neither callback is run, no
 * request goes out, and a pattern fetch hands back an empty hash at once, without waiting.
 */
#include "service/TarnOperationMessageService.h"

// Placeholder until the inspection lands.
void TarnOperationMessageService::showPrecisePush(
    const QHash<QString, QString>&, const QString&, std::function<void(const QString&)>,
    std::function<void(const QString&, const QString&)>, QWidget*)
{
}

void TarnOperationMessageService::sendPrecisePushLog(const QString&, const QString&,
                                                     const QString&)
{
}

QHash<QString, QString> TarnOperationMessageService::fetchPatternData(const QString&,
                                                                      const QString&,
                                                                      const QString&)
{
    return {};
}
