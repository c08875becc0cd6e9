#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>

#include <memory>

// One request as the server received it.
struct RecordedRequest
{
    QString method;
    QString path; // without the query
    QByteArray rawQuery; // the text after "?", exactly as sent
    QMap<QString, QString> query; // decoded query parameters
    QList<QPair<QByteArray, QByteArray>> headers; // in arrival order, names as sent
    QByteArray body;

    // First header with this name, compared case-insensitively; empty when absent.
    QByteArray header(const QByteArray& name) const;
    bool hasHeader(const QByteArray& name) const;
};

// What the server answers to one method and path.
struct ScriptedReply
{
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
    QList<QPair<QByteArray, QByteArray>> headers;
    // Wait this long before answering; the wait ends early when the server stops.
    int delayMs = 0;
};

// An HTTP server on 127.0.0.1 and a free port, running on its own thread, that
// records every request and answers scripted replies (404 with an empty body
// for anything unscripted). Built on cpp-httplib.
class TestHttpServer
{
public:
    TestHttpServer();
    ~TestHttpServer();
    TestHttpServer(const TestHttpServer&) = delete;
    TestHttpServer& operator=(const TestHttpServer&) = delete;

    bool isListening() const;
    int port() const;
    // "http://127.0.0.1:<port>", no trailing slash.
    QString baseUrl() const;
    QString url(const QString& path) const { return baseUrl() + path; }

    // Scripts the reply for a method ("GET", "POST", "PUT", ...) and an exact path.
    void setReply(const QString& method, const QString& path, const ScriptedReply& reply);
    void setDefaultReply(const ScriptedReply& reply);

    QList<RecordedRequest> requests() const;
    QList<RecordedRequest> requests(const QString& path) const;
    int requestCount() const;
    int requestCount(const QString& path) const;
    void clearRequests();

private:
    struct Private;
    std::unique_ptr<Private> d;
};
