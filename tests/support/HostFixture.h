#pragma once

// The preamble of a host test: a fresh data location, a local HTTP server and
// the built module loaded with QLibrary, as a host loads it, under a
// configuration written beside the host. Public headers and Qt only.

#include <TarnOperationMessage64/ITarnOperationMessageService.h>

#include "HostModule.h"
#include "TestDataLocation.h"
#include "TestHttpServer.h"

#include <QLibrary>
#include <QVariantMap>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

struct HostFixture
{
    HostFixture()
    {
#ifdef Q_OS_UNIX
        // Chromium refuses its sandbox as root; normal users keep it.
        if (geteuid() == 0)
            qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
#endif
    }
    HostFixture(const HostFixture&) = delete;
    HostFixture& operator=(const HostFixture&) = delete;

    // Writes the configuration, which the module reads once as it loads, then
    // loads the module and takes its service; false with the reason in error.
    bool load(const QVariantMap& config, QString* error = nullptr)
    {
        HostModule::writeConfig(config);
        const GetOperationMessageServiceFunction entry = HostModule::load(library, error);
        service = entry ? entry() : nullptr;
        return service != nullptr;
    }

    TestDataLocation location;
    TestHttpServer server;
    QLibrary library;
    ITarnOperationMessageService* service = nullptr;
};
