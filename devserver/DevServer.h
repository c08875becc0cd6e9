#pragma once

#include "DevServerSettings.h"
#include "PatternCatalog.h"

#include <QString>

#include <memory>

class RequestLog;

// The remote services of the module on one HTTP server:
//   POST /oauth2/token       OAuth2 client credentials (Basic), issues bearer tokens
//   POST /message/read       read reports, checked against the access code
//   GET  /pattern/solution   pattern answers, bearer token required
//   PUT  /pattern/usage      usage reports, bearer token required
//   GET  /files/...          pictures and pages from the content folder
//   GET  /                   report view: read reports per message, requests, latest requests
//   GET  /stats              the same as JSON
class DevServer
{
public:
    static constexpr const char* TokenPath = "/oauth2/token";
    static constexpr const char* MessageBase = "/message";
    static constexpr const char* ReadPath = "/message/read";
    static constexpr const char* PatternPath = "/pattern/solution";
    static constexpr const char* UsagePath = "/pattern/usage";
    static constexpr const char* FilesMount = "/files";
    static constexpr const char* RootPath = "/";
    static constexpr const char* StatsPath = "/stats";
    static constexpr const char* ReportScriptPath = "/report.js";

    DevServer(const DevServerSettings& settings, const PatternCatalog& patterns,
              const QString& filesDir, RequestLog& log);
    ~DevServer();
    DevServer(const DevServer&) = delete;
    DevServer& operator=(const DevServer&) = delete;

    // Port 0 picks a free port. On failure returns false with one line in `error`.
    bool bind(const QString& host, int port, QString& error);
    int port() const;
    // "http://HOST:PORT", no trailing slash; a wildcard host is written as 127.0.0.1.
    QString baseUrl() const;
    // The address really listened on, a wildcard host as it is ("http://0.0.0.0:PORT").
    QString listenUrl() const;
    // Writes the module's OperationServerConfig.ini pointing at this server.
    bool writeHostConfig(const QString& path, QString& error) const;

    // Serves until stop() is called from another thread.
    void run();
    void stop();

private:
    struct Private;
    std::unique_ptr<Private> d;
};
