/*
 * Finds the loaded QtWebEngine widget library by an address inside it and tells the system loader
 * never to unload it.
 */
#include "popups/WebEnginePin.h"

#include <QWebEngineView>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <dlfcn.h>
#endif

void pinWebEngine()
{
    static bool pinned = false;
    if (pinned)
        return;
    pinned = true;
    // Any address inside the library names it.
    const void* address = &QWebEngineView::staticMetaObject;
#ifdef Q_OS_WIN
    HMODULE library = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                       reinterpret_cast<LPCWSTR>(address), &library);
#else
    Dl_info info;
    // RTLD_NOLOAD only looks up the copy already loaded, and RTLD_NODELETE makes it permanent, so
    // the handle is not needed.
    if (dladdr(address, &info) && info.dli_fname)
        dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
#endif
}
