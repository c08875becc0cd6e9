#include "service/TarnOperationMessageService.h"

#include <QSettings>

// Placeholder until the stores land.
std::unique_ptr<QSettings> TarnOperationMessageService::openStore(const QString& path)
{
    return std::make_unique<QSettings>(path, QSettings::IniFormat);
}
QString TarnOperationMessageService::pushedStorePath() const
{
    return m_userDir + QStringLiteral("operationMessage_LOCHMSG.ini");
}
QString TarnOperationMessageService::messageStorePath() const
{
    return m_userDir + QStringLiteral("operationMessage.ini");
}
QString TarnOperationMessageService::deviceStorePath() const
{
    return operationMessageDir() + QStringLiteral("deviceMessage.ini");
}
void TarnOperationMessageService::readPushedMessages(QList<QJsonDocument>&) {}
void TarnOperationMessageService::saveMessageStates() {}
bool TarnOperationMessageService::isMessagePending(const OperationMessage&)
{
    return false;
}
bool TarnOperationMessageService::isMessagePending(QSettings&, const OperationMessage&)
{
    return false;
}
bool TarnOperationMessageService::advanceDisplayCounter(const OperationMessage&)
{
    return false;
}
bool TarnOperationMessageService::advanceDisplayCounter(QSettings&, const OperationMessage&)
{
    return false;
}
void TarnOperationMessageService::writeShownState(const OperationMessage&) {}
void TarnOperationMessageService::writeShownState(QSettings&, const OperationMessage&) {}
void TarnOperationMessageService::writeDeviceEntry(const OperationMessage&) {}
