#pragma once

#include <TarnOperationMessage64/TarnOperationMessage64Global.h>

#include <QHash>
#include <QString>
#include <QVariant>

#include <functional>

class QWidget;

// The host's callbacks of showPrecisePush: open the assistant form for a value;
// record an action string with the solution's value.
using TarnShowFormCallback = std::function<void(const QString&)>;
using TarnActionLogCallback = std::function<void(const QString&, const QString&)>;

// The service as the host sees it. The host calls through this table, so the
// order and the parameter lists of the virtual functions are part of the
// contract with every host built against this header: never reorder them.
class ITarnOperationMessageService
{
public:
    virtual ~ITarnOperationMessageService() = default;

    // Context map with "Account", "MossID", "Location" and "Version" (all text).
    virtual void setContext(const QVariant& context) = 0;
    // Loads the pushed operation messages and prepares their popups.
    virtual void loadMessages() = 0;
    // Starts watching the host's controls; call once.
    virtual void startMonitoring() = 0;
    // Checks one request for a suggested solution and may show a bubble offering it.
    // params: "prjId", "createTime" ("yyyy/MM/dd hh:mm:ss", local time),
    // "patternID", "patternVersion", "deviceId".
    virtual void showPrecisePush(const QHash<QString, QString>& params, const QString& projectId,
                                 TarnShowFormCallback showFormCallback,
                                 TarnActionLogCallback actionLogCallback, QWidget* mainWindow)
        = 0;
    // Reports that a suggested solution was used; does not wait for the server.
    virtual void sendPrecisePushLog(const QString& patternId, const QString& patternVersion,
                                    const QString& deviceId)
        = 0;
};

extern "C" {
// The one entry point: creates the service on first use and returns the same
// object on every call. The module owns it; never delete it.
TARN_OPERATION_MESSAGE_EXPORT ITarnOperationMessageService* getOperationMessageService();
}

// For hosts that resolve the entry point at run time (QLibrary::resolve).
using GetOperationMessageServiceFunction = ITarnOperationMessageService* (*)();
