#include <TarnOperationMessage64/ITarnOperationMessageService.h>

#include "controls/TarnControlManger.h"
#include "service/OperationServerConfig.h"
#include "service/TarnOperationMessageService.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>

// Compiled only into the shared module. The resource data registers itself
// through the static initialiser that rcc generates; this file adds the
// configuration read at load and the guard that deletes the service at unload.
namespace {

TarnOperationMessageService* s_service = nullptr;

struct ModuleGuard
{
    ModuleGuard() { OperationServerConfig::instance(); }
    ~ModuleGuard()
    {
        // A host that frees the module while its application still runs would
        // otherwise keep an event filter whose code is gone, and the network
        // manager's deferred deletion would release replies whose connections
        // run the module's code.
        QNetworkAccessManager* networkManager = nullptr;
        if (s_service && QCoreApplication::instance()) {
            delete s_service->controlManager();
            networkManager = s_service->networkManager();
        }
        delete s_service;
        s_service = nullptr;
        delete networkManager;
    }
};

ModuleGuard s_guard;

} // namespace

extern "C" TARN_OPERATION_MESSAGE_EXPORT ITarnOperationMessageService* getOperationMessageService()
{
    if (!s_service)
        s_service = new TarnOperationMessageService();
    return s_service;
}
