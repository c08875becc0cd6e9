/*
 * Runs the server as a console program: checks the options and folders, loads settings and
 * patterns, opens the log, binds, announces the address and serves until told to stop. Binding
 * comes before anything that mentions the address, because with port 0 the number is known only
 * then. Settings, patterns and log are declared ahead of the server and so outlive it. The exit
 * code is 2 for bad arguments, 3 for a failed bind and 1 for other startup errors.
 */
#include "DevServer.h"
#include "DevServerSettings.h"
#include "PatternCatalog.h"
#include "RequestLog.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>

#ifdef Q_OS_WIN
#define NOMINMAX
#include <windows.h>
#else
#include <csignal>
#include <pthread.h>
#include <thread>
#endif

namespace {

// Hands the code back so that main() can report and leave in one statement. Goes to standard
// error, which keeps standard output for the lines of the request log.
int fail(const QString& message, int code = 1)
{
    std::fprintf(stderr, "tarn-devserver: %s\n", message.toLocal8Bit().constData());
    return code;
}

bool isLoopback(const QString& host)
{
    return host == QLatin1String("localhost") || host == QLatin1String("::1")
        || host.startsWith(QLatin1String("127."));
}

#ifdef Q_OS_WIN
// Windows calls the console handler on a thread of its own, where stopping is safe.
DevServer* g_stopOnConsoleEvent = nullptr;

// Returning TRUE marks the event as handled, so on Ctrl+C the default handler does not end the
// process and main() can finish after run() returns.
BOOL WINAPI onConsoleEvent(DWORD)
{
    if (g_stopOnConsoleEvent)
        g_stopOnConsoleEvent->stop();
    return TRUE;
}
#endif

} // namespace

int main(int argc, char* argv[])
{
#ifndef Q_OS_WIN
    // Blocked before any thread starts, so that only the waiter below takes them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGHUP);
    // New threads inherit this mask. A thread with the signals unblocked could receive SIGINT and
    // the default action would end the process; sigwait() below also needs them blocked.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
#endif

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tarn-devserver"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Development server for the remote services of TarnOperationMessage64: token endpoint,\n"
        "message server, pattern service, usage report and static files. Prints\n"
        "\"listening on http://HOST:PORT\" as its first line, then one line per request.\n"
        "Its root page shows the read reports per message and the latest requests; /stats\n"
        "gives the same as JSON."));
    parser.addHelpOption();
    const QCommandLineOption hostOption(
        QStringLiteral("host"),
        QStringLiteral("Address to listen on (default 127.0.0.1). Anything but loopback makes "
                       "the server reachable from other machines."),
        QStringLiteral("address"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption portOption(QStringLiteral("port"),
                                        QStringLiteral("Port to listen on; 0 picks a free one."),
                                        QStringLiteral("port"), QStringLiteral("0"));
    const QCommandLineOption contentOption(
        QStringLiteral("content"),
        QStringLiteral("Content folder: patterns.json and files/ (pictures, pages)."),
        QStringLiteral("dir"), QStringLiteral(TARN_DEVSERVER_DEFAULT_CONTENT));
    const QCommandLineOption configOption(
        QStringLiteral("config"),
        QStringLiteral("Server settings (INI: ClientId, ClientSecret, ReadReportCode, "
                       "TokenLifetime); default <content>/devserver.ini."),
        QStringLiteral("file"));
    const QCommandLineOption logOption(
        QStringLiteral("log"), QStringLiteral("Append every request as a JSON line to this file."),
        QStringLiteral("file"));
    const QCommandLineOption hostConfigOption(
        QStringLiteral("host-config"),
        QStringLiteral("Write the module's OperationServerConfig.ini pointing at this server."),
        QStringLiteral("file"));
    parser.addOptions(
        {hostOption, portOption, contentOption, configOption, logOption, hostConfigOption});
    // parse() only reports errors, where process() would exit by itself with code 1. The help
    // option therefore has to be handled by hand, and showHelp() ends the program.
    if (!parser.parse(QCoreApplication::arguments()))
        return fail(parser.errorText(), 2);
    if (parser.isSet(QStringLiteral("help")))
        parser.showHelp(0);
    if (!parser.positionalArguments().isEmpty())
        return fail(
            QStringLiteral("unexpected argument %1").arg(parser.positionalArguments().first()), 2);

    bool portOk = false;
    const int port = parser.value(portOption).toInt(&portOk);
    // "80a" fails the conversion and 65536 the range; 0 is let through, since it asks for a free
    // port.
    if (!portOk || port < 0 || port > 65535)
        return fail(QStringLiteral("invalid port \"%1\"").arg(parser.value(portOption)), 2);
    const QString host = parser.value(hostOption);
    // Made absolute so that the paths built from it and the messages show the full location,
    // whatever the working directory.
    const QString content = QDir(parser.value(contentOption)).absolutePath();
    const QString filesDir = content + QStringLiteral("/files");
    if (!QFileInfo(content).isDir())
        return fail(QStringLiteral("the content folder %1 does not exist").arg(content));
    if (!QFileInfo(filesDir).isDir())
        return fail(QStringLiteral("the content folder %1 has no files/ folder").arg(content));

    QString error;
    DevServerSettings settings;
    const QString configPath = parser.isSet(configOption)
        ? parser.value(configOption)
        : content + QStringLiteral("/devserver.ini");
    if (!DevServerSettings::load(configPath, settings, error))
        return fail(error);
    PatternCatalog patterns;
    if (!patterns.load(content + QStringLiteral("/patterns.json"), error))
        return fail(error);
    RequestLog log;
    // Without the log option the value is empty, which open() takes as standard output only.
    if (!log.open(parser.value(logOption), error))
        return fail(error);

    DevServer server(settings, patterns, filesDir, log);
    if (!server.bind(host, port, error))
        return fail(error, 3);
    // Written after bind(), so that it carries the real port, and before the "listening on" line,
    // so that a script waiting for that line finds the file in place.
    if (parser.isSet(hostConfigOption)
        && !server.writeHostConfig(parser.value(hostConfigOption), error))
        return fail(error);

    if (server.listenUrl() == server.baseUrl())
        log.print(QStringLiteral("listening on %1").arg(server.baseUrl()));
    else
        log.print(QStringLiteral("listening on %1 (every address; from this machine %2)")
                      .arg(server.listenUrl(), server.baseUrl()));
    // Only a warning: the returned 0 is ignored and startup goes on.
    if (!isLoopback(host))
        fail(QStringLiteral("warning: listening on %1, which other machines may reach").arg(host),
             0);
    log.print(QStringLiteral("serving %1 (%2 patterns)").arg(content).arg(patterns.size()));
    log.print(QStringLiteral("reports: %1/").arg(server.baseUrl()));

#ifdef Q_OS_WIN
    // Set before the handler is registered and cleared after it is removed, so that an event
    // arriving while it is registered finds the server.
    g_stopOnConsoleEvent = &server;
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
    server.run();
    SetConsoleCtrlHandler(onConsoleEvent, FALSE);
    g_stopOnConsoleEvent = nullptr;
#else
    // Turns a signal into an ordinary call of stop() on a normal thread, where locks and
    // allocation are allowed, unlike in a signal handler. It holds references to locals of main(),
    // which is why it is joined before they go away.
    std::thread waiter([&server, &stopSignals] {
        int signal = 0;
        sigwait(&stopSignals, &signal);
        server.stop();
    });
    // Blocks the main thread until the server ends.
    server.run();
    // The server may also end without a signal; wake the waiter so it can be joined.
    pthread_kill(waiter.native_handle(), SIGTERM);
    // Needed on each way out of run(): destroying a std::thread that is still joinable terminates
    // the program.
    waiter.join();
#endif
    log.print(QStringLiteral("stopped"));
    return 0;
}
