/*
 * An httplib server on a loopback port passes the requests of five methods to one handler, which
 * records the request, picks a scripted reply and sends it. The handler runs on the server's
 * threads while the test calls the public methods from its own, so the request list, the replies
 * and the default reply are used under one mutex. The constructor binds the port before it starts
 * the thread and then waits until the server runs. The destructor ends pending delays, stops the
 * server and joins the thread, in that order.
 */
#include "TestHttpServer.h"

#include <httplib.h>

#include <QUrlQuery>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

QByteArray RecordedRequest::header(const QByteArray& name) const
{
    for (const auto& h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return QByteArray();
}

// A header sent with an empty value and a missing one look the same through header(), so presence
// needs this separate test.
bool RecordedRequest::hasHeader(const QByteArray& name) const
{
    for (const auto& h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

struct TestHttpServer::Private
{
    httplib::Server server;
    std::thread thread;
    std::atomic<bool> stopping {false};
    std::atomic<bool> listenEnded {false};
    int port = -1;

    mutable std::mutex mutex;
    QList<RecordedRequest> requests;
    QMap<QString, ScriptedReply> replies; // key: "METHOD path"
    // Sets the members in the order of the struct, so an unscripted request gets 404 instead of
    // the struct's own default of 200.
    ScriptedReply defaultReply {404, QByteArray(), QByteArray("text/plain"), {}, 0};

    void handle(const httplib::Request& req, httplib::Response& res)
    {
        RecordedRequest record;
        record.method = QString::fromStdString(req.method);
        record.path = QString::fromStdString(req.path);
        const std::string& target = req.target;
        // A target of "/a?x=1&y=2" leaves "x=1&y=2" in rawQuery; without a "?" it stays empty.
        const auto mark = target.find('?');
        if (mark != std::string::npos)
            record.rawQuery = QByteArray::fromStdString(target.substr(mark + 1));
        const QUrlQuery query(QString::fromUtf8(record.rawQuery));
        // A repeated parameter keeps its last value: "a=1&a=2" leaves "2" under "a", while
        // rawQuery still has both.
        for (const auto& item : query.queryItems(QUrl::FullyDecoded))
            record.query.insert(item.first, item.second);
        for (const auto& h : req.headers)
            record.headers.append(
                {QByteArray::fromStdString(h.first), QByteArray::fromStdString(h.second)});
        record.body = QByteArray::fromStdString(req.body);

        ScriptedReply reply;
        {
            // The request is recorded before the delay, so a test can see it while its answer is
            // pending. The lock ends with this block, so a slow reply does not block the test or
            // other requests.
            std::lock_guard<std::mutex> lock(mutex);
            requests.append(record);
            reply = replies.value(record.method + QLatin1Char(' ') + record.path, defaultReply);
        }

        // Sleeps in slices of 10 ms so that a stop is noticed soon; a delay of 25 takes three
        // slices, about 30 ms.
        for (int waited = 0; waited < reply.delayMs && !stopping; waited += 10)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));

        res.status = reply.status;
        for (const auto& h : reply.headers)
            res.set_header(h.first.toStdString(), h.second.toStdString());
        res.set_content(reply.body.toStdString(), reply.contentType.toStdString());
    }
};

TestHttpServer::TestHttpServer() : d(new Private)
{
    const auto handler
        = [this](const httplib::Request& req, httplib::Response& res) { d->handle(req, res); };
    const char* any = R"(.*)";
    d->server.Get(any, handler);
    d->server.Post(any, handler);
    d->server.Put(any, handler);
    d->server.Delete(any, handler);
    d->server.Patch(any, handler);
    // Every answer closes its connection. Clients keep their network managers
    // (the module keeps its own until it is unloaded), and an idle kept-alive
    // connection would hold the server's stop for its whole time-out.
    d->server.set_keep_alive_max_count(1);
    // Binding here makes the port known before the thread exists. If it fails, no thread starts
    // and isListening() is false.
    d->port = d->server.bind_to_any_port("127.0.0.1");
    if (d->port > 0) {
        d->thread = std::thread([this] {
            d->server.listen_after_bind();
            d->listenEnded = true;
        });
        // stop() ends only a server that is already listening; one stopped before would
        // start listening afterwards and never end.
        for (int waited = 0; waited < 10000 && !d->server.is_running() && !d->listenEnded; ++waited)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

TestHttpServer::~TestHttpServer()
{
    // Must come before stop() and join(), or a handler in a long delay would hold up the end of
    // the thread, which uses this object's data.
    d->stopping = true;
    d->server.stop();
    if (d->thread.joinable())
        d->thread.join();
}

bool TestHttpServer::isListening() const { return d->port > 0; }

int TestHttpServer::port() const { return d->port; }

QString TestHttpServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(d->port);
}

void TestHttpServer::setReply(const QString& method, const QString& path,
                              const ScriptedReply& reply)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    // The method is upper-cased to match the key built in handle(); the path must match exactly. A
    // second call for the same key replaces the reply.
    d->replies.insert(method.toUpper() + QLatin1Char(' ') + path, reply);
}

void TestHttpServer::setDefaultReply(const ScriptedReply& reply)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->defaultReply = reply;
}

QList<RecordedRequest> TestHttpServer::requests() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->requests;
}

QList<RecordedRequest> TestHttpServer::requests(const QString& path) const
{
    QList<RecordedRequest> matching;
    // Filters a copy that requests() took under the lock. The mutex is not recursive, so this
    // method must not hold it itself.
    for (const RecordedRequest& r : requests()) {
        if (r.path == path)
            matching.append(r);
    }
    return matching;
}

int TestHttpServer::requestCount() const { return requests().size(); }

int TestHttpServer::requestCount(const QString& path) const { return requests(path).size(); }

void TestHttpServer::clearRequests()
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->requests.clear();
}
