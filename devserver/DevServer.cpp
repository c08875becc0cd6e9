/*
 * Runs a local HTTP server on cpp-httplib that answers the module's calls: it issues tokens, takes
 * read and usage reports, looks up patterns and serves files and a report page. The token handler
 * stores what it issues, and the pattern and usage handlers accept only those tokens; read reports
 * use a code of their own. After a handler has filled the response, the logger callback passes
 * both sides to record(), which feeds the statistics and the request log. Callers bind() first,
 * since the urls need the port, then write the host configuration if wanted, and then call run(),
 * which blocks until stop().
 */
#include "DevServer.h"

#include "ReportView.h"
#include "RequestLog.h"

#include <httplib.h>

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSettings>

#ifndef Q_OS_WIN
#include <sys/socket.h>
#endif

#include <chrono>
#include <map>
#include <mutex>

namespace {

using Clock = std::chrono::steady_clock;

QString text(const std::string& value) { return QString::fromStdString(value); }

// The read report's body is a form whose values are sent without escaping
// (its client field is raw JSON), so it is split by hand instead of decoded.
QMap<QString, QString> rawFormFields(const QByteArray& body)
{
    QMap<QString, QString> fields;
    // Each part is cut at its first '=' only, so "client={"a":"b=c"}" keeps "b=c" whole. Escapes
    // such as "%20" stay as sent, and a repeated name keeps its last value.
    for (const QByteArray& pair : body.split('&')) {
        const int equals = pair.indexOf('=');
        // A part without '=', or one that starts with it, becomes a name with a null value; empty
        // parts, as in "a=1&&b=2", are dropped.
        if (equals > 0)
            fields.insert(QString::fromUtf8(pair.left(equals)),
                          QString::fromUtf8(pair.mid(equals + 1)));
        else if (!pair.isEmpty())
            fields.insert(QString::fromUtf8(pair), QString());
    }
    return fields;
}

void setJson(httplib::Response& res, int status, const QJsonObject& body)
{
    res.status = status;
    res.set_content(QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString(),
                    "application/json; charset=UTF-8");
}

// The HTTP status is repeated as "code" in the body, so a client can read it from either place.
void setError(httplib::Response& res, int status, const QString& message)
{
    setJson(res, status, QJsonObject {{"code", status}, {"msg", message}});
}

// A port already being served must fail the bind, not be shared: on POSIX only SO_REUSEADDR
// (SO_REUSEPORT would share it), on Windows SO_EXCLUSIVEADDRUSE (SO_REUSEADDR there lets
// another process take the port).
void socketOptions(socket_t sock)
{
#ifdef Q_OS_WIN
    BOOL yes = TRUE;
    setsockopt(sock, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&yes),
               sizeof(yes));
#else
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
#endif
}

QString eventOf(const QString& path)
{
    if (path == QLatin1String(DevServer::TokenPath))
        return QStringLiteral("token");
    if (path == QLatin1String(DevServer::ReadPath))
        return QStringLiteral("read");
    if (path == QLatin1String(DevServer::PatternPath))
        return QStringLiteral("pattern");
    if (path == QLatin1String(DevServer::UsagePath))
        return QStringLiteral("usage");
    // The slash is part of the test, so a path that merely begins with the same letters as the
    // mount counts as "other".
    if (path.startsWith(QLatin1String(DevServer::FilesMount) + QLatin1Char('/')))
        return QStringLiteral("file");
    return QStringLiteral("other");
}

// Credentials and tokens never reach the log or the console in the clear.
QString redactedAuthorization(const QString& value)
{
    // Keeps the scheme for the reader of the log: "Basic abc" becomes "Basic [redacted]". A value
    // without a blank, like the bare code of a read report, is replaced whole.
    const int blank = value.indexOf(QLatin1Char(' '));
    if (blank > 0)
        return value.left(blank) + QStringLiteral(" [redacted]");
    return QStringLiteral("[redacted]");
}

} // namespace

// Holds what the handlers share. Settings and patterns are copies, but the log is a reference, so
// the RequestLog must outlive the server.
struct DevServer::Private
{
    DevServerSettings settings;
    PatternCatalog patterns;
    RequestLog& log;
    httplib::Server server;
    QString host;
    // Stays -1 until bind() succeeds; urls built before that have no usable port.
    int port = -1;

    // Guards tokens, because requests are handled on several threads at once.
    std::mutex tokenMutex;
    // Maps a token to its expiry. The times come from the steady clock, so setting the system time
    // neither extends nor ends a token.
    std::map<QString, Clock::time_point> tokens;

    RequestStats stats;

    Private(const DevServerSettings& s, const PatternCatalog& p, RequestLog& l)
        : settings(s), patterns(p), log(l)
    { }

    QString baseUrl() const
    {
        const bool wildcard = host == QLatin1String("0.0.0.0") || host == QLatin1String("::");
        return urlFor(wildcard ? QStringLiteral("127.0.0.1") : host, port);
    }

    static QString urlFor(const QString& address, int port)
    {
        const QString shown
            = address.contains(QLatin1Char(':')) ? QStringLiteral("[%1]").arg(address) : address;
        return QStringLiteral("http://%1:%2").arg(shown).arg(port);
    }

    QString issueToken()
    {
        // 24 bytes are filled as six 32-bit numbers from the system's random source and become 48
        // hex digits. A new length must stay a multiple of four, or the last bytes are left unset.
        QByteArray bytes(24, Qt::Uninitialized);
        QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()),
                                              bytes.size() / int(sizeof(quint32)));
        const QString token = QString::fromLatin1(bytes.toHex());
        // The token is made before the lock is taken, so other requests wait only for the map
        // access.
        std::lock_guard<std::mutex> lock(tokenMutex);
        tokens[token] = Clock::now() + std::chrono::seconds(settings.tokenLifetimeSeconds);
        return token;
    }

    bool tokenValid(const QString& token)
    {
        std::lock_guard<std::mutex> lock(tokenMutex);
        const auto it = tokens.find(token);
        if (it == tokens.end())
            return false;
        // An expired token is removed when it is presented, and the client gets the same answer as
        // for an unknown one.
        if (it->second < Clock::now()) {
            tokens.erase(it);
            return false;
        }
        return true;
    }

    // Answers 401 itself and returns false unless the request carries a live bearer token.
    bool checkBearer(const httplib::Request& req, httplib::Response& res)
    {
        // A missing header reads as an empty string and so fails the prefix test below.
        const QString authorization = text(req.get_header_value("Authorization"));
        const QString prefix = QStringLiteral("Bearer ");
        // The scheme matches in any letter case. "Bearer" followed only by blanks counts as a
        // missing token, not as a wrong one.
        if (!authorization.startsWith(prefix, Qt::CaseInsensitive)
            || authorization.mid(prefix.size()).trimmed().isEmpty()) {
            res.set_header("WWW-Authenticate", "Bearer realm=\"tarn-devserver\"");
            setError(res, 401, QStringLiteral("missing bearer token"));
            return false;
        }
        if (!tokenValid(authorization.mid(prefix.size()).trimmed())) {
            // The error attribute sets this 401 apart from the one above: the client did send a
            // token and has to fetch a new one.
            res.set_header("WWW-Authenticate",
                           "Bearer realm=\"tarn-devserver\", error=\"invalid_token\"");
            setError(res, 401, QStringLiteral("invalid or expired token"));
            return false;
        }
        return true;
    }

    // Checks the client's Basic credentials first and the grant type second, so a caller with
    // wrong credentials gets 401 whatever its body says.
    void handleToken(const httplib::Request& req, httplib::Response& res)
    {
        const QString authorization = text(req.get_header_value("Authorization"));
        const QString prefix = QStringLiteral("Basic ");
        if (!authorization.startsWith(prefix, Qt::CaseInsensitive)) {
            res.set_header("WWW-Authenticate", "Basic realm=\"tarn-devserver\"");
            setJson(res, 401,
                    QJsonObject {{"code", 401},
                                 {"error", "invalid_client"},
                                 {"msg", "client authentication required"}});
            return;
        }
        // The decoded text has the form "id:secret" and is compared as a whole with the configured
        // pair, so it is never split at the colon.
        const QByteArray decoded
            = QByteArray::fromBase64(authorization.mid(prefix.size()).trimmed().toLatin1());
        const QByteArray expected
            = settings.clientId.toUtf8() + ':' + settings.clientSecret.toUtf8();
        if (decoded != expected) {
            res.set_header("WWW-Authenticate", "Basic realm=\"tarn-devserver\"");
            setJson(res, 401,
                    QJsonObject {{"code", 401},
                                 {"error", "invalid_client"},
                                 {"msg", "wrong client credentials"}});
            return;
        }
        const QMap<QString, QString> form = rawFormFields(QByteArray::fromStdString(req.body));
        // A missing grant_type gives an empty string and is refused like any other unsupported
        // value.
        if (form.value(QStringLiteral("grant_type")) != QLatin1String("client_credentials")) {
            setJson(res, 400,
                    QJsonObject {{"code", 400},
                                 {"error", "unsupported_grant_type"},
                                 {"msg", "only client_credentials is supported"}});
            return;
        }
        // Success has "code" 0 here and in handleRead(), while the pattern and usage answers use
        // 200. The token sits inside "data", not at the top level.
        setJson(res, 200,
                QJsonObject {{"code", 0},
                             {"msg", "ok"},
                             {"data",
                              QJsonObject {{"access_token", issueToken()},
                                           {"token_type", "bearer"},
                                           {"expires_in", settings.tokenLifetimeSeconds}}}});
    }

    void handleRead(const httplib::Request& req, httplib::Response& res)
    {
        // No code at all gives 401, a wrong one 403 further down.
        if (!req.has_header("Authorization") || req.get_header_value("Authorization").empty()) {
            setError(res, 401, QStringLiteral("missing access code"));
            return;
        }
        // The header holds just the Base64 of the code, with no scheme word before it, and must
        // match exactly, including letter case.
        const QByteArray expected = settings.readReportCode.toUtf8().toBase64();
        if (QByteArray::fromStdString(req.get_header_value("Authorization")) != expected) {
            setError(res, 403, QStringLiteral("wrong access code"));
            return;
        }
        const QMap<QString, QString> form = rawFormFields(QByteArray::fromStdString(req.body));
        const QString type = form.value(QStringLiteral("type"));
        // Needs a non-empty id and one of the three types; a missing field reads as an empty
        // string and fails too.
        if (form.value(QStringLiteral("id")).isEmpty()
            || (type != QLatin1String("open") && type != QLatin1String("click")
                && type != QLatin1String("close"))) {
            setError(res, 400, QStringLiteral("a read report needs an id and a type"));
            return;
        }
        setJson(res, 200,
                QJsonObject {{"code", 0}, {"msg", "ok"}, {"data", QJsonObject {{"result", true}}}});
    }

    void handlePattern(const httplib::Request& req, httplib::Response& res)
    {
        // checkBearer() has already written the 401, so returning is all that is left to do.
        if (!checkBearer(req, res))
            return;
        const QString patternId = text(req.get_param_value("patternId"));
        if (patternId.isEmpty()) {
            setError(res, 400, QStringLiteral("patternId is required"));
            return;
        }
        // Version and device are optional here: an absent parameter goes to find() as an empty
        // string. The result points to an entry and is null when nothing matches.
        const PatternCatalog::Pattern* pattern
            = patterns.find(patternId, text(req.get_param_value("patternVersion")),
                            text(req.get_param_value("deviceId")));
        if (!pattern) {
            // "data" stays an array, empty here and with one element on success, so a client can
            // read both answers the same way.
            setJson(
                res, 404,
                QJsonObject {{"code", 404}, {"msg", "no such pattern"}, {"data", QJsonArray()}});
            return;
        }
        // A copy, so that the catalogue keeps its placeholder for the next request. The address is
        // filled in at this point because the port is known only after bind().
        QString value = pattern->value;
        value.replace(QStringLiteral("{{SERVER}}"), baseUrl());
        const QJsonObject solution {
            {"value", value}, {"touchChannel", pattern->touchChannel}, {"desc", pattern->desc}};
        setJson(res, 200,
                QJsonObject {{"code", 200}, {"msg", "ok"}, {"data", QJsonArray {solution}}});
    }

    void handleUsage(const httplib::Request& req, httplib::Response& res)
    {
        if (!checkBearer(req, res))
            return;
        if (req.get_param_value("patternId").empty()) {
            setError(res, 400, QStringLiteral("patternId is required"));
            return;
        }
        // Nothing is stored here. The usage parameters reach the statistics and the log through
        // record(), as for other requests.
        setJson(res, 200, QJsonObject {{"code", 200}, {"msg", "recorded"}});
    }

    // Called by the server's logger with the finished response, so refused requests are recorded
    // too, with the status they were given.
    void record(const httplib::Request& req, const httplib::Response& res)
    {
        const QString path = text(req.path);
        // The report view polls every few seconds; its own requests would bury the others.
        if (isReportViewPath(path))
            return;
        const QString event = eventOf(path);
        QString rawQuery;
        // The query is kept as it was sent: "/p?a=1&b=2" gives "a=1&b=2", and a target without '?'
        // leaves it empty. The params object below holds the parsed pairs.
        const auto mark = req.target.find('?');
        if (mark != std::string::npos)
            rawQuery = text(req.target.substr(mark + 1));

        QJsonObject params;
        // A name that occurs twice keeps only its last value in the JSON object; the raw query
        // still shows both.
        for (const auto& param : req.params)
            params.insert(text(param.first), text(param.second));
        QJsonObject headers;
        for (const auto& header : req.headers) {
            const QString name = text(header.first);
            // cpp-httplib adds the peer's and its own address as pseudo headers.
            if (name == QLatin1String("REMOTE_ADDR") || name == QLatin1String("REMOTE_PORT")
                || name == QLatin1String("LOCAL_ADDR") || name == QLatin1String("LOCAL_PORT"))
                continue;
            // Header names are not case-sensitive, so "authorization" has to be caught as well.
            const QString value
                = name.compare(QLatin1String("Authorization"), Qt::CaseInsensitive) == 0
                ? redactedAuthorization(text(header.second))
                : text(header.second);
            headers.insert(name, value);
        }

        QJsonObject entry {{"time", QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)},
                           {"event", event},
                           {"method", text(req.method)},
                           {"path", path},
                           {"query", rawQuery},
                           {"params", params},
                           {"headers", headers},
                           {"body", QString::fromUtf8(QByteArray::fromStdString(req.body))},
                           {"status", res.status}};
        QString summary = QStringLiteral("%1 %2 -> %3 %4")
                              .arg(text(req.method), text(req.target))
                              .arg(res.status)
                              .arg(event);
        // Adds the id and type of a read report as fields of their own. The status is not looked
        // at, so a rejected report appears here too, perhaps with empty values.
        if (event == QLatin1String("read")) {
            const QMap<QString, QString> form = rawFormFields(QByteArray::fromStdString(req.body));
            const QString id = form.value(QStringLiteral("id"));
            const QString type = form.value(QStringLiteral("type"));
            entry.insert(QStringLiteral("read"), QJsonObject {{"id", id}, {"type", type}});
            summary += QStringLiteral(" %1 id=%2").arg(type, id);
        }
        // Both receive the same entry, so the report page and the log describe a request in the
        // same words.
        stats.add(entry);
        log.write(summary, entry);
    }

    // Includes the icon, which browsers request on their own when they show the page.
    static bool isReportViewPath(const QString& path)
    {
        return path == QLatin1String(RootPath) || path == QLatin1String(StatsPath)
            || path == QLatin1String(ReportScriptPath) || path == QLatin1String("/favicon.ico");
    }
};

DevServer::DevServer(const DevServerSettings& settings, const PatternCatalog& patterns,
                     const QString& filesDir, RequestLog& log)
    : d(new Private(settings, patterns, log))
{
    // Qt sets up its calendars at the first date it formats, and two request threads doing
    // that at once can call into one half built: the first date is formatted here, before
    // any request thread runs.
    QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
    // Must be set before bind(), as the library applies the options while it creates the socket.
    d->server.set_socket_options(socketOptions);
    d->server.set_mount_point(FilesMount, QFile::encodeName(filesDir).toStdString());
    // Pages may link back to this server without knowing its port.
    d->server.set_file_request_handler([this](const httplib::Request& req, httplib::Response& res) {
        // Only pages are rewritten. Other files go out byte for byte, even if they contain the
        // placeholder.
        if (QString::fromStdString(req.path).endsWith(QLatin1String(".html"))) {
            QByteArray body = QByteArray::fromStdString(res.body);
            body.replace("{{SERVER}}", d->baseUrl().toUtf8());
            res.body = body.toStdString();
        }
    });
    // The handlers only register here; none runs before run() starts listening. They capture this,
    // so the object must stay in place while the server runs.
    d->server.Post(TokenPath, [this](const httplib::Request& req, httplib::Response& res) {
        d->handleToken(req, res);
    });
    d->server.Post(ReadPath, [this](const httplib::Request& req, httplib::Response& res) {
        d->handleRead(req, res);
    });
    d->server.Get(PatternPath, [this](const httplib::Request& req, httplib::Response& res) {
        d->handlePattern(req, res);
    });
    d->server.Put(UsagePath, [this](const httplib::Request& req, httplib::Response& res) {
        d->handleUsage(req, res);
    });
    d->server.Get(RootPath, [](const httplib::Request&, httplib::Response& res) {
        // The policy allows scripts from this server only and no inline ones, which is why the
        // page's script has its own route below. Inline styles remain allowed.
        res.set_header("Content-Security-Policy", "default-src 'self'; style-src 'unsafe-inline'");
        res.set_header("Cache-Control", "no-store");
        res.set_content(ReportView::page().toStdString(), "text/html; charset=UTF-8");
    });
    d->server.Get(ReportScriptPath, [](const httplib::Request&, httplib::Response& res) {
        res.set_content(ReportView::script().toStdString(), "text/javascript; charset=UTF-8");
    });
    d->server.Get(StatsPath, [this](const httplib::Request&, httplib::Response& res) {
        // Keeps the browser from answering a poll out of its cache with old numbers.
        res.set_header("Cache-Control", "no-store");
        setJson(res, 200, d->stats.toJson());
    });
    d->server.set_error_handler([](const httplib::Request&, httplib::Response& res) {
        // The library calls this for every error status. A handler that has already written its
        // JSON keeps it; just the empty answers, such as an unknown path, get a body here.
        if (res.body.empty()) {
            setError(res, res.status,
                     res.status == 404 ? QStringLiteral("not found")
                                       : QStringLiteral("request refused"));
        }
    });
    d->server.set_logger(
        [this](const httplib::Request& req, const httplib::Response& res) { d->record(req, res); });
}

// Defaulted in this place because Private is a complete type here.
DevServer::~DevServer() = default;

// Takes the port without serving yet; requests are answered once run() is called. Port 0 lets the
// system choose a free one, which port() then reports.
bool DevServer::bind(const QString& host, int port, QString& error)
{
    d->host = host;
    const std::string address = host.toStdString();
    if (port == 0) {
        d->port = d->server.bind_to_any_port(address);
    } else if (d->server.bind_to_port(address, port)) {
        d->port = port;
    } else {
        d->port = -1;
    }
    // Covers both ways of binding: bind_to_any_port() reports failure with a negative number, and
    // the fixed port sets -1 above. The message names the port only if one was asked for.
    if (d->port <= 0) {
        error = port == 0
            ? QStringLiteral("cannot listen on %1: the address is not available").arg(host)
            : QStringLiteral("cannot listen on %1:%2: the port is busy or the address is not "
                             "available")
                  .arg(host)
                  .arg(port);
        return false;
    }
    return true;
}

int DevServer::port() const { return d->port; }

QString DevServer::baseUrl() const { return d->baseUrl(); }

// Gives the address as it was bound, wildcard included, where baseUrl() gives one that a client
// can connect to.
QString DevServer::listenUrl() const { return Private::urlFor(d->host, d->port); }

// Call it after bind(), since each address written contains the port.
bool DevServer::writeHostConfig(const QString& path, QString& error) const
{
    const QFileInfo info(path);
    // mkpath() also succeeds when the folder is already there.
    if (!QDir().mkpath(info.absolutePath())) {
        error = QStringLiteral("cannot create the folder of %1").arg(path);
        return false;
    }
    // QSettings merges into an existing file, so without the removal keys from an earlier one
    // would remain.
    QFile::remove(path);
    const QString base = d->baseUrl();
    QSettings ini(path, QSettings::IniFormat);
    ini.setValue(QStringLiteral("OperationServer"), base);
    ini.setValue(QStringLiteral("OperationMessageServer"), base + QLatin1String(MessageBase));
    ini.setValue(QStringLiteral("PrecisePushServer"), base + QLatin1String(PatternPath));
    ini.setValue(QStringLiteral("PrecisePushLogServer"), base + QLatin1String(UsagePath));
    ini.setValue(QStringLiteral("OAuth2TokenServer"), base + QLatin1String(TokenPath));
    ini.setValue(QStringLiteral("InspectorEnable"), true);
    ini.setValue(QStringLiteral("MessageDisable"), false);
    ini.setValue(QStringLiteral("LogEnable"), true);
    ini.setValue(QStringLiteral("OAuth2ClientId"), d->settings.clientId);
    ini.setValue(QStringLiteral("OAuth2ClientSecret"), d->settings.clientSecret);
    ini.setValue(QStringLiteral("ReadReportCode"), d->settings.readReportCode);
    // Writes at once, so that status() below reflects the real result. Otherwise the write would
    // wait for the destructor, too late to report an error.
    ini.sync();
    if (ini.status() != QSettings::NoError) {
        error = QStringLiteral("cannot write %1").arg(path);
        return false;
    }
    return true;
}

// Blocks the calling thread until stop() is called and needs a successful bind() before it.
void DevServer::run() { d->server.listen_after_bind(); }

// Meant for another thread than the one inside run(), which then returns.
void DevServer::stop() { d->server.stop(); }
