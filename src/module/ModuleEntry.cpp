#include <TarnOperationMessage64/ITarnOperationMessageService.h>

#include "service/OperationServerConfig.h"
#include "service/TarnOperationMessageService.h"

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
