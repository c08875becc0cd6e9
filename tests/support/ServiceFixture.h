#pragma once

#include "service/TarnOperationMessageService.h"

#include "ScopedServerConfig.h"
#include "TestDataLocation.h"
#include "TestHttpServer.h"

#include <QCoreApplication>
#include <QEvent>
#include <QVariantMap>

#include <memory>

// The ground a service test stands on: a fresh data location, a local HTTP
// server, a configuration (usually naming that server) and the service. Make
// one per test function; it goes in the reverse order, the service first.
struct ServiceFixture
{
    // Starts with every setting at its default, never the one beside the test program.
    ServiceFixture() { configure(QVariantMap()); }
    ~ServiceFixture()
    {
        stopService();
        config.reset();
    }
    ServiceFixture(const ServiceFixture&) = delete;
    ServiceFixture& operator=(const ServiceFixture&) = delete;

    // Replaces the configuration; a service reads some of it when it is made.
    void configure(const QVariantMap& values)
    {
        // The old one goes first: it puts back the configuration it replaced.
        config.reset();
        config.reset(new ScopedServerConfig(values));
    }

    // A new service under the current configuration, replacing any earlier one.
    TarnOperationMessageService& startService()
    {
        stopService();
        service.reset(new TarnOperationMessageService);
        return *service;
    }

    // Deletes the service and whatever it left for deferred deletion.
    void stopService()
    {
        service.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    TestDataLocation location;
    TestHttpServer server;
    std::unique_ptr<ScopedServerConfig> config;
    std::unique_ptr<TarnOperationMessageService> service;
};
