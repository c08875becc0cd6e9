// What the module costs a host that loads it: the time and resident memory each start-up
// step adds (load, entry, setContext, loadMessages with 1 000 messages, startMonitoring),
// and how long a click takes to show the web popup, the first time and later.
//
// Load figures come from fresh processes (a library loads once per process): this program
// runs itself several times and reports the median of each step. The web popup figures
// need a display (run under xvfb-run); without one they are skipped.
//
//   bench_host                 all of it
//   bench_host --load          the start-up figures alone
//   bench_host --load-once     one start-up, one line per step (used by the above)
//   bench_host --web           the web popup alone
// Environment: TARN_BENCH_SMOKE=1 runs two start-ups and two later popups (for CI).

#include <TarnOperationMessage64/ITarnOperationMessageService.h>

#include "BenchSupport.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLibrary>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

#ifdef Q_OS_LINUX
#include <unistd.h>
#endif

namespace {

using BenchSupport::click;
using BenchSupport::median;
using BenchSupport::smoke;

// Resident set size in KiB; 0 where /proc is not there.
double residentKiB()
{
#ifdef Q_OS_LINUX
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    if (fields.size() < 2)
        return 0;
    return fields.at(1).toDouble() * double(sysconf(_SC_PAGESIZE)) / 1024.0;
#else
    return 0;
#endif
}

QJsonObject policy(const QString& id, const QString& describe, int matchCount, double createdAt,
                   bool page)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    QJsonObject window {{"pushType", "login_user"}, {"border", page}, {"name", "Notice"}};
    if (page)
        window.insert("url", QStringLiteral("http://127.0.0.1:9/%1.html").arg(id));
    return QJsonObject {
        {"id", id},
        {"messageHash", id + QStringLiteral("-hash")},
        {"matchCount", matchCount},
        {"from", double(now - 60000)},
        {"end", double(now + 3600000)},
        {"createdAt", createdAt},
        {"fncodeList", QJsonObject {{"describe", describe}, {"fncode", "FBENCH"}}},
        {"window", window},
        {"image", QStringLiteral("http://127.0.0.1:9/%1.png").arg(id)},
    };
}

// A fresh data location with `count` pushed messages whose files are all present.
QString prepareStore(const QTemporaryDir& home, int count, bool pages)
{
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path()));
    // The application-data directory is <home>/bench_host; the message root sits beside it.
    const QString userDir = home.path() + QStringLiteral("/Harrow/Quill6/OperationMessage/bench/");
    QDir().mkpath(userDir);
    QSettings pushed(userDir + QStringLiteral("operationMessage_LOCHMSG.ini"),
                     QSettings::IniFormat);
    for (int i = 0; i < count; ++i) {
        const QString id = QStringLiteral("msg-%1").arg(i, 6, 10, QLatin1Char('0'));
        pushed.setValue(id,
                        QJsonDocument(policy(id, QStringLiteral("%--QPushButton-News"),
                                             pages ? 0 : 1000000000, 1000 + i, pages))
                            .toJson(QJsonDocument::Compact));
        QFile file(userDir + id + (pages ? QStringLiteral(".html") : QStringLiteral(".png")));
        if (file.open(QIODevice::WriteOnly) && pages)
            file.write(QByteArrayLiteral("<html><body><h1>Notice</h1><p>Release notes, "
                                         "page ")
                       + id.toUtf8() + QByteArrayLiteral("</p></body></html>"));
    }
    return userDir;
}

ITarnOperationMessageService* loadService(QLibrary& library)
{
    library.setFileName(QStringLiteral(TARN_MODULE_PATH));
    if (!library.load()) {
        std::fprintf(stderr, "cannot load the module: %s\n", qPrintable(library.errorString()));
        return nullptr;
    }
    auto entry = reinterpret_cast<GetOperationMessageServiceFunction>(
        library.resolve("getOperationMessageService"));
    return entry ? entry() : nullptr;
}

// One start-up in this process: "step ms KiB" per step, to stdout.
int loadOnce()
{
    QTemporaryDir home;
    prepareStore(home, 1000, false);
    // A host has a window up before it brings the module in.
    QWidget window;
    window.resize(400, 300);
    window.show();
    QCoreApplication::processEvents();

    QElapsedTimer timer;
    double base = residentKiB();
    auto step = [&](const char* name, const auto& work) {
        timer.start();
        work();
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        const double rss = residentKiB();
        std::printf("%s %.3f %.0f\n", name, ms, rss - base);
        base = rss;
    };

    QLibrary library;
    step("load", [&] {
        library.setFileName(QStringLiteral(TARN_MODULE_PATH));
        library.load();
    });
    if (!library.isLoaded()) {
        std::fprintf(stderr, "cannot load the module: %s\n", qPrintable(library.errorString()));
        return 1;
    }
    auto entry = reinterpret_cast<GetOperationMessageServiceFunction>(
        library.resolve("getOperationMessageService"));
    if (!entry)
        return 1;
    ITarnOperationMessageService* service = nullptr;
    step("entry", [&] { service = entry(); });
    step("setContext", [&] { service->setContext(QVariantMap {{"Account", "bench"}}); });
    step("loadMessages", [&] { service->loadMessages(); });
    step("startMonitoring", [&] { service->startMonitoring(); });
    std::fflush(stdout);
    return 0;
}

void runLoads()
{
    const int runs = smoke() ? 2 : 15;
    const char* steps[] = {"load", "entry", "setContext", "loadMessages", "startMonitoring"};
    std::map<QByteArray, std::vector<double>> times;
    std::map<QByteArray, std::vector<double>> memory;
    std::vector<double> totalMs, totalKiB;
    for (int run = 0; run < runs; ++run) {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--load-once")});
        if (!child.waitForFinished(120000) || child.exitCode() != 0) {
            std::printf("start-up run %d failed: %s\n", run,
                        child.readAllStandardError().constData());
            return;
        }
        double ms = 0, kib = 0;
        for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
            const QList<QByteArray> fields = line.split(' ');
            if (fields.size() != 3)
                continue;
            times[fields.at(0)].push_back(fields.at(1).toDouble());
            memory[fields.at(0)].push_back(fields.at(2).toDouble());
            ms += fields.at(1).toDouble();
            kib += fields.at(2).toDouble();
        }
        totalMs.push_back(ms);
        totalKiB.push_back(kib);
    }
    std::printf("start-up in a host, median of %d fresh processes (1 000 messages)\n", runs);
    for (const char* name : steps)
        std::printf("  %-16s %9.3f ms  %+8.0f KiB resident\n", name, median(times[name]),
                    median(memory[name]));
    std::printf("  %-16s %9.3f ms  %+8.0f KiB resident\n", "all", median(totalMs),
                median(totalKiB));
    std::fflush(stdout);
}

QWidget* webPopup()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->inherits("TarnOperationGraphTextPopup") && widget->isVisible())
            return widget;
    }
    return nullptr;
}

int runWeb()
{
    if (QGuiApplication::platformName() == QLatin1String("offscreen")
        || QGuiApplication::platformName() == QLatin1String("minimal")) {
        std::printf("web popup: skipped, no display (run under xvfb-run)\n");
        return 0;
    }
    const int later = smoke() ? 2 : 10;
    QTemporaryDir home;
    prepareStore(home, later + 1, true);
    QLibrary library;
    ITarnOperationMessageService* service = loadService(library);
    if (!service)
        return 1;
    service->setContext(QVariantMap {{"Account", "bench"}});
    service->loadMessages();
    service->startMonitoring();

    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* button = new QPushButton(QStringLiteral("News"));
    layout->addWidget(button);
    window.show();
    QCoreApplication::processEvents();

    struct Shown
    {
        double returned = 0, loaded = 0;
    };
    auto openOne = [&]() -> Shown {
        Shown shown;
        QElapsedTimer timer;
        timer.start();
        click(button);
        shown.returned = double(timer.nsecsElapsed()) / 1e6;
        QWidget* popup = webPopup();
        // Found by its class name: a host that loads the module does not link Qt WebEngine.
        QObject* view = nullptr;
        for (QObject* child : popup ? popup->findChildren<QObject*>() : QList<QObject*>()) {
            if (child->inherits("QWebEngineView"))
                view = child;
        }
        if (!view)
            return shown;
        const QMetaObject* meta = view->metaObject();
        const QMetaMethod loadFinished = meta->method(
            meta->indexOfSignal(QMetaObject::normalizedSignature("loadFinished(bool)")));
        QEventLoop loop;
        const QMetaMethod quit
            = loop.metaObject()->method(loop.metaObject()->indexOfSlot("quit()"));
        QObject::connect(view, loadFinished, &loop, quit);
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        loop.exec();
        shown.loaded = double(timer.nsecsElapsed()) / 1e6;
        popup->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return shown;
    };

    const Shown first = openOne();
    std::vector<double> returned, loaded;
    for (int i = 0; i < later; ++i) {
        const Shown shown = openOne();
        returned.push_back(shown.returned);
        loaded.push_back(shown.loaded);
    }
    std::printf("web popup, click to shown (click returns with the window up / page loaded)\n");
    std::printf("  first            %9.1f ms / %9.1f ms\n", first.returned, first.loaded);
    std::printf("  later, median    %9.1f ms / %9.1f ms  (%d popups)\n", median(returned),
                median(loaded), later);
    std::fflush(stdout);
    return first.loaded > 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    // What a host that embeds web views sets before its application object exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.contains(QStringLiteral("--load-once")))
        return loadOnce();
    if (args.contains(QStringLiteral("--web")))
        return runWeb();
    runLoads();
    if (args.contains(QStringLiteral("--load")))
        return 0;
    return runWeb();
}
