// Costs of the control manager's application-wide filter, as ratios.
//
// The machines drift in speed by up to 2x within seconds, so every figure is the median of
// many short back-to-back pairs: each pair times side A and side B on the same batch size,
// in alternating order, and contributes one ratio B/A.

#include "BenchSupport.h"
#include "controls/TarnBaseControl.h"
#include "controls/TarnControlManger.h"
#include "service/OperationServerConfig.h"
#include "service/TarnOperationMessageService.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEvent>
#include <QSettings>
#include <QShowEvent>
#include <QTemporaryDir>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

using BenchSupport::median;

using Clock = std::chrono::steady_clock;

double secondsOf(const std::function<void()>& work)
{
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Runs one pair per benchmark iteration and reports the median ratio and the per-item times.
void runPairs(benchmark::State& state, int batch, const std::function<void()>& setUpA,
              const std::function<double()>& timeA, const std::function<void()>& setUpB,
              const std::function<double()>& timeB)
{
    std::vector<double> ratios;
    std::vector<double> timesA;
    std::vector<double> timesB;
    bool aFirst = true;
    for (auto _ : state) {
        double a = 0.0;
        double b = 0.0;
        if (aFirst) {
            setUpA();
            a = timeA();
            setUpB();
            b = timeB();
        } else {
            setUpB();
            b = timeB();
            setUpA();
            a = timeA();
        }
        aFirst = !aFirst;
        ratios.push_back(b / a);
        timesA.push_back(a);
        timesB.push_back(b);
    }
    state.counters["ratio_median"] = median(ratios);
    state.counters["A_ns_per_item"] = median(timesA) * 1e9 / batch;
    state.counters["B_ns_per_item"] = median(timesB) * 1e9 / batch;
}

// Only the event type is switched on, like the least any such filter can do.
class BareFilter : public QObject
{
public:
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (int(event->type())) {
        case QEvent::Show:
        case QEvent::WindowActivate:
        case 9000:
            benchmark::DoNotOptimize(event);
            break;
        default:
            break;
        }
        return false;
    }
};

// Larger than the last-level cache: writing it leaves both sides of a pair equally cold, so
// a side whose few widgets would otherwise stay cached does not look cheaper.
void evictCaches()
{
    static std::vector<char> buffer(size_t(64) << 20);
    static char value = 0;
    ++value;
    for (size_t i = 0; i < buffer.size(); i += 64)
        buffer[i] = value;
    benchmark::DoNotOptimize(buffer.data());
}

// Every manager the benchmarks made; at most one of them filters the application at a time.
std::vector<QObject*>& knownManagers()
{
    static std::vector<QObject*> managers;
    return managers;
}

void installOnly(QObject* manager)
{
    for (QObject* known : knownManagers())
        qApp->removeEventFilter(known);
    qApp->installEventFilter(manager);
}

void uninstallAll()
{
    for (QObject* known : knownManagers())
        qApp->removeEventFilter(known);
}

// A: no application filter. B: the given filter installed.
void ignoredEventRatio(benchmark::State& state, QObject* filter)
{
    constexpr int kBatch = 4000;
    QObject receiver;
    QEvent ignored(QEvent::Type(QEvent::User + 7));
    auto dispatch = [&] {
        return secondsOf([&] {
            for (int i = 0; i < kBatch; ++i)
                QCoreApplication::sendEvent(&receiver, &ignored);
        });
    };
    runPairs(
        state, kBatch, [&] { qApp->removeEventFilter(filter); }, dispatch,
        [&] { qApp->installEventFilter(filter); }, dispatch);
    qApp->removeEventFilter(filter);
}

void BM_IgnoredEvent_Manager(benchmark::State& state)
{
    TarnControlManger manager;
    manager.init();
    ignoredEventRatio(state, &manager);
}

void BM_IgnoredEvent_BareFilter(benchmark::State& state)
{
    BareFilter filter;
    ignoredEventRatio(state, &filter);
}

// A: no application filter. B: every filter a service's startMonitoring installs, with
// "ExplorerEnable" set to state.range(0). Off must match BM_IgnoredEvent_Manager: the
// switch adds no object and no filter.
void BM_IgnoredEvent_Service(benchmark::State& state)
{
    QTemporaryDir dir;
    qputenv("XDG_DATA_HOME", dir.path().toUtf8());
    const QString ini = dir.path() + QStringLiteral("/OperationServerConfig.ini");
    QSettings(ini, QSettings::IniFormat)
        .setValue(QStringLiteral("ExplorerEnable"), state.range(0) ? "1" : "0");
    OperationServerConfig* previous
        = OperationServerConfig::replaceInstance(new OperationServerConfig(ini));

    constexpr int kBatch = 4000;
    QObject receiver;
    QEvent ignored(QEvent::Type(QEvent::User + 7));
    auto dispatch = [&] {
        return secondsOf([&] {
            for (int i = 0; i < kBatch; ++i)
                QCoreApplication::sendEvent(&receiver, &ignored);
        });
    };
    std::unique_ptr<TarnOperationMessageService> service;
    auto stop = [&] {
        if (service)
            service->releaseBeforeUnload();
        service.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    auto start = [&] {
        stop();
        service = std::make_unique<TarnOperationMessageService>();
        service->startMonitoring();
    };
    runPairs(state, kBatch, stop, dispatch, start, dispatch);
    stop();
    delete OperationServerConfig::replaceInstance(previous);
}

// A manager watching `count` hidden widgets, none of them ever on screen. They sit in small
// containers: Qt's own cost of deleting a top-level widget grows with the number of them.
struct WatchedSet
{
    static constexpr int kPerContainer = 100;
    std::unique_ptr<TarnControlManger> manager;
    std::vector<std::unique_ptr<QWidget>> containers;
    std::vector<QWidget*> widgets;

    explicit WatchedSet(int count) : manager(std::make_unique<TarnControlManger>())
    {
        manager->init();
        knownManagers().push_back(manager.get());
        uninstallAll();
        for (int i = 0; i < count; i += kPerContainer)
            containers.push_back(std::make_unique<QWidget>());
        installOnly(manager.get());
        widgets.reserve(size_t(count));
        for (int i = 0; i < count; ++i) {
            widgets.push_back(new QWidget(containers[size_t(i / kPerContainer)].get()));
            show(widgets.back());
        }
        // No event loop runs here: deliver what the new widgets posted, or every later
        // deletion pays for searching a long posted-event queue.
        QCoreApplication::sendPostedEvents();
        uninstallAll();
    }

    static void show(QWidget* widget)
    {
        QShowEvent event;
        QCoreApplication::sendEvent(widget, &event);
    }
};

WatchedSet& watchedSet(int count)
{
    static std::unique_ptr<WatchedSet> small;
    static std::unique_ptr<WatchedSet> medium;
    static std::unique_ptr<WatchedSet> large;
    std::unique_ptr<WatchedSet>& index = count <= 100 ? small : count <= 10000 ? medium : large;
    if (!index)
        index = std::make_unique<WatchedSet>(count);
    return *index;
}

// A: 100 widgets watched. B: state.range(0) widgets watched. Both sides show the same number
// of distinct, already watched widgets, spread over their set.
void BM_ShowEvent_WatchedScaling(benchmark::State& state)
{
    constexpr int kTargets = 100;
    constexpr int kRounds = 20;
    WatchedSet& a = watchedSet(100);
    WatchedSet& b = watchedSet(int(state.range(0)));
    auto targetsOf = [](WatchedSet& set) {
        std::vector<QWidget*> targets;
        const size_t step = set.widgets.size() / kTargets;
        for (size_t i = 0; i < set.widgets.size() && targets.size() < kTargets; i += step)
            targets.push_back(set.widgets[i]);
        return targets;
    };
    const std::vector<QWidget*> targetsA = targetsOf(a);
    const std::vector<QWidget*> targetsB = targetsOf(b);
    auto showAll = [](const std::vector<QWidget*>& targets) {
        return secondsOf([&] {
            for (int r = 0; r < kRounds; ++r) {
                for (QWidget* w : targets)
                    WatchedSet::show(w);
            }
        });
    };
    runPairs(
        state, kTargets * kRounds, [&] { installOnly(a.manager.get()); },
        [&] { return showAll(targetsA); }, [&] { installOnly(b.manager.get()); },
        [&] { return showAll(targetsB); });
    uninstallAll();
    state.counters["watched_A"] = double(a.manager->controlKinds().at(1)->controls().size());
    state.counters["watched_B"] = double(b.manager->controlKinds().at(1)->controls().size());
}

// A: 100 widgets watched. B: state.range(0) widgets watched. Each side deletes the same
// number of its watched widgets, spread over the watch order, and replaces them (untimed)
// with fresh watched ones, so the set keeps its size.
void BM_Destroy_WatchedScaling(benchmark::State& state)
{
    constexpr int kBatch = 50;
    WatchedSet& a = watchedSet(100);
    WatchedSet& b = watchedSet(int(state.range(0)));
    int round = 0;
    std::vector<size_t> victims;
    auto prepare = [&](WatchedSet& set) {
        installOnly(set.manager.get());
        victims.clear();
        const size_t step = set.widgets.size() / kBatch;
        for (size_t i = size_t(round) % step; victims.size() < size_t(kBatch); i += step)
            victims.push_back(i);
        evictCaches();
    };
    auto destroyIn = [&](WatchedSet& set) {
        const double seconds = secondsOf([&] {
            for (size_t index : victims)
                delete set.widgets[index];
        });
        for (size_t index : victims) {
            auto* container = set.containers[index / WatchedSet::kPerContainer].get();
            set.widgets[index] = new QWidget(container);
            WatchedSet::show(set.widgets[index]);
        }
        QCoreApplication::sendPostedEvents();
        ++round;
        return seconds;
    };
    runPairs(
        state, kBatch, [&] { prepare(a); }, [&] { return destroyIn(a); }, [&] { prepare(b); },
        [&] { return destroyIn(b); });
    uninstallAll();
    state.counters["watched_A"] = double(a.manager->controlKinds().at(1)->controls().size());
    state.counters["watched_B"] = double(b.manager->controlKinds().at(1)->controls().size());
}

} // namespace

BENCHMARK(BM_IgnoredEvent_BareFilter)->Iterations(400)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IgnoredEvent_Manager)->Iterations(400)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IgnoredEvent_Service)
    ->ArgName("explorer")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(400)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ShowEvent_WatchedScaling)
    ->Arg(100)
    ->Arg(10000)
    ->Arg(100000)
    ->Iterations(400)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Destroy_WatchedScaling)
    ->Arg(100)
    ->Arg(10000)
    ->Arg(100000)
    ->Iterations(300)
    ->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::printf("ratio_median is B/A per pair: ignored-event rows compare an installed filter\n"
                "against none; scaling rows compare N watched widgets (the argument) against "
                "100.\n");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
