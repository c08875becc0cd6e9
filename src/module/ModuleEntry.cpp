#include <TarnOperationMessage64/ITarnOperationMessageService.h>

#include "service/OperationServerConfig.h"
#include "service/TarnOperationMessageService.h"

#include <QCoreApplication>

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
        // otherwise keep a filter, windows and replies whose code is gone.
        if (s_service && QCoreApplication::instance())
            s_service->releaseBeforeUnload();
        delete s_service;
        s_service = nullptr;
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
