// What loadMessages and a user's click cost against the floor the stored formats set, at 10,
// 1 000 and 10 000 messages.
//
// Shared machines drift in speed by up to 2x between phases, so every figure comes from
// short back-to-back pairs: each pair times side A (the floor) and side B (the module) in
// alternating order, and the figure is the median of the per-pair ratios B/A (or, for the
// unmatched click, of the differences B-A).
//
//   loadMessages, second run  B: loadMessages with every state present, the directory left
//                                alone since the files were written (and once more right
//                                after a change in it)
//                             A: a raw QSettings read of every pushed entry
//   loadMessages, first run   B: loadMessages with no message store yet
//                             A: the raw read plus a raw write of every new state
//   unmatched click           B: a click on a watched button that no message is bound to
//                             A: the same click on an equal button, no module filtering
//   matched click, counted    B: a click whose message counts the action (never due)
//                             A: the same click on an equal button, no module filtering; one
//                                read of the message store, one entry written
//   matched click, opens      B: a click whose message is due: popup, final state, read
//                                report with its package-version lookup
//                             A: the same click, no module filtering; one read of the message
//                                store, the final state written, the same image popup built
//                                and shown with a picture file it has not shown before
//
// Environment: TARN_BENCH_SMOKE=1 runs two pairs at 10 and 1 000 messages only (for CI);
// TARN_BENCH_COUNTS=10,1000 picks the message counts; TARN_BENCH_ROWS=load,unmatched,counted,
// opening picks the rows (one at a time under callgrind keeps a profile to one row).

#include "BenchSupport.h"
#include "ScopedServerConfig.h"
#include "ServiceInternals.h"
#include "controls/TarnControlManger.h"
#include "popups/TarnOperationGraphPopup.h"
#include "service/TarnOperationMessageService.h"

#include <QApplication>
#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMouseEvent>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

using BenchSupport::click;
using BenchSupport::median;
using BenchSupport::smoke;

const QLatin1String kPushedStore("operationMessage_LOCHMSG.ini");
const QLatin1String kMessageStore("operationMessage.ini");

double nsOf(const std::function<void()>& work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed());
}

struct PairResult
{
    double ratio = 0; // median of B/A
    double difference = 0; // median of B-A, ns
    double a = 0; // median of A, ns
    double b = 0; // median of B, ns
};

// Each pair: set up and time both sides back to back, the order alternating.
PairResult runPairs(int pairs, const std::function<void()>& setUpA,
                    const std::function<double()>& a, const std::function<void()>& setUpB,
                    const std::function<double()>& b)
{
    std::vector<double> ratios, differences, as, bs;
    for (int i = 0; i < pairs; ++i) {
        double ta = 0, tb = 0;
        if (i % 2 == 0) {
            setUpA();
            ta = a();
            setUpB();
            tb = b();
        } else {
            setUpB();
            tb = b();
            setUpA();
            ta = a();
        }
        ratios.push_back(tb / ta);
        differences.push_back(tb - ta);
        as.push_back(ta);
        bs.push_back(tb);
    }
    return {median(ratios), median(differences), median(as), median(bs)};
}

QByteArray pngBytes()
{
    QImage image(64, 32, QImage::Format_ARGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

void deletePopups()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->inherits("TarnOperationGraphPopup"))
            delete widget;
    }
}

// A service with `count` messages for each of two function codes, every file present: the
// "count" messages are never due, the "open" messages are due at their first action.
class Fixture
{
public:
    explicit Fixture(int count) : m_count(count), m_png(pngBytes())
    {
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_home.path()));
        const QString packages = m_home.path() + QStringLiteral("/packages/");
        for (int i = 0; i < 3; ++i) {
            const QString dir = packages + QStringLiteral("App%1").arg(i);
            QDir().mkpath(dir);
            writeFile(dir + QStringLiteral("/App.desc"),
                      QStringLiteral("<App><Name>App%1</Name><Version>6.1.%1</Version></App>")
                          .arg(i)
                          .toUtf8());
        }
        qputenv("TARN_APP_PACKAGE_DIR", QFile::encodeName(packages));

        // A message server as deployed: read reports go out over TLS, to a port where
        // nothing listens (the connection is tried on Qt's network thread, not in the click).
        m_config = std::make_unique<ScopedServerConfig>(QVariantMap {
            {QStringLiteral("OperationMessageServer"), QStringLiteral("https://127.0.0.1:9")}});
        m_service = std::make_unique<TarnOperationMessageService>();
        m_service->setContext(QVariantMap {{QStringLiteral("Account"), QStringLiteral("bench")}});
        m_dir = m_service->userMessageDir();
        QDir().mkpath(m_dir);

        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        QSettings pushed(m_dir + kPushedStore, QSettings::IniFormat);
        for (int i = 0; i < 2 * count; ++i) {
            const bool opens = i >= count;
            const QString id = QStringLiteral("%1-%2")
                                   .arg(opens ? QStringLiteral("open") : QStringLiteral("count"))
                                   .arg(i, 6, 10, QLatin1Char('0'));
            if (opens)
                m_openIds.push_back(id);
            const QJsonObject policy {
                {"id", id},
                {"messageHash", id + QStringLiteral("-hash")},
                {"matchCount", opens ? 0 : 1000000000},
                {"from", double(now - 60000)},
                {"end", double(now + 24 * 3600000LL)},
                {"createdAt", double(1000 + i)},
                {"fncodeList",
                 QJsonObject {
                     {"describe",
                      opens ? QStringLiteral("%--QPushButton-Open")
                            : QStringLiteral("%--QPushButton-Count")},
                     {"fncode", opens ? QStringLiteral("FOPEN") : QStringLiteral("FCOUNT")}}},
                {"window", QJsonObject {{"pushType", "login_user"}, {"border", false}}},
                {"image", QStringLiteral("http://127.0.0.1:9/%1.png").arg(id)},
            };
            pushed.setValue(id, QJsonDocument(policy).toJson(QJsonDocument::Compact));
            writeFile(m_dir + id + QStringLiteral(".png"), m_png);
        }
        pushed.sync();
        m_service->loadMessages();
        for (const OperationMessage& message : ServiceInternals::messageList(*m_service)) {
            if (message.id == m_openIds.back())
                m_openMessage = message;
        }
        m_countWinner = QStringLiteral("count-%1").arg(count - 1, 6, 10, QLatin1Char('0'));

        m_window = std::make_unique<QWidget>();
        new QVBoxLayout(m_window.get());
        // Nested a few levels deep, as host controls are.
        QWidget* parent = m_window.get();
        for (int depth = 0; depth < 6; ++depth) {
            auto* inner = new QWidget(parent);
            new QVBoxLayout(inner);
            parent->layout()->addWidget(inner);
            parent = inner;
        }
        m_window->show();
        m_service->startMonitoring();
        // The one button no kind watches: shown while the module's filter is out.
        setModuleFiltering(false);
        // No button takes focus: a floor's click on one button and the module's on another
        // would otherwise each pay a focus change that neither side needs.
        m_plain = new QPushButton(QStringLiteral("Other"), parent);
        m_plain->setFocusPolicy(Qt::NoFocus);
        parent->layout()->addWidget(m_plain);
        m_plain->show();
        setModuleFiltering(true);
        auto addButton = [&](const QString& text) {
            auto* button = new QPushButton(text, parent);
            button->setFocusPolicy(Qt::NoFocus);
            parent->layout()->addWidget(button);
            button->show();
            return button;
        };
        m_unmatched = addButton(QStringLiteral("Other"));
        m_counted = addButton(QStringLiteral("Count"));
        m_opening = addButton(QStringLiteral("Open"));
        QCoreApplication::processEvents();
    }

    QString dir() const { return m_dir; }
    TarnOperationMessageService& service() { return *m_service; }

    void setModuleFiltering(bool on)
    {
        QObject* manager = ServiceInternals::controlManager(*m_service);
        qApp->removeEventFilter(manager);
        if (on)
            qApp->installEventFilter(manager);
    }

    // Raw read of every pushed entry, as the format demands at least.
    void rawReadPushed()
    {
        QSettings pushed(m_dir + kPushedStore, QSettings::IniFormat);
        int bytes = 0;
        for (const QString& key : pushed.allKeys())
            bytes += pushed.value(key).toByteArray().size();
        m_sink += bytes;
    }

    // Raw read of every state, and one look-up of every message's file.
    void rawReadStates()
    {
        QSettings store(m_dir + kMessageStore, QSettings::IniFormat);
        int bytes = 0;
        for (const QString& key : store.allKeys())
            bytes += store.value(key).toStringList().size();
        m_sink += bytes;
    }

    void lookUpFiles()
    {
        int present = 0;
        for (const OperationMessage& message : ServiceInternals::messageList(*m_service))
            present += QFileInfo::exists(m_dir + message.fileName()) ? 1 : 0;
        m_sink += present;
    }

    // Raw write of a new state for every message, as a first run must.
    void rawWriteStates()
    {
        QSettings store(m_dir + kMessageStore + QStringLiteral(".raw"), QSettings::IniFormat);
        for (const OperationMessage& message : ServiceInternals::messageList(*m_service))
            store.setValue(message.id,
                           QStringList {QString::number(message.end),
                                        QString::number(message.matchCount), QStringLiteral("-1"),
                                        message.imageFileName});
    }

    // Something the directory listing notices: an entry added and removed.
    void touchDirectory()
    {
        const QString path = m_dir + QStringLiteral("touched");
        writeFile(path, QByteArray("x"));
        QFile::remove(path);
    }

    void removeStates()
    {
        QFile::remove(m_dir + kMessageStore);
        QFile::remove(m_dir + kMessageStore + QStringLiteral(".raw"));
    }

    // One read of the message store and one entry written back.
    void storeFloor(const QString& id, bool final)
    {
        QSettings store(m_dir + kMessageStore, QSettings::IniFormat);
        QStringList entry = store.value(id).toStringList();
        if (entry.size() >= 4)
            entry[2] = final ? entry.at(1) : QString::number(entry.at(2).toInt() + 1);
        store.setValue(id, entry);
    }

    QString countWinner() const { return m_countWinner; }
    QWidget* plainButton() const { return m_plain; }
    QWidget* unmatchedButton() const { return m_unmatched; }
    QWidget* countedButton() const { return m_counted; }
    QWidget* openingButton() const { return m_opening; }

    // The floor of a counting click: the host's own handling of the same click on a button no
    // kind watches, one read of the store and one entry written.
    double countingFloor()
    {
        return nsOf([&] {
            click(m_plain);
            storeFloor(m_countWinner, false);
        });
    }

    // The floor's pictures, written ahead as the module's are at their download: a file of its
    // own for each opening, so that neither side finds its picture in Qt's pixmap cache.
    void writeFloorPictures(int count)
    {
        for (int i = 0; i < count; ++i)
            writeFile(floorPicturePath(i), m_png);
    }

    QString floorPicturePath(int index) const
    {
        return m_dir + QStringLiteral("floor-%1.png").arg(index);
    }

    // The floor of an opening click: the same click, the store's read and write, and the same
    // popup showing a picture not shown before.
    double openingFloor()
    {
        const QString path = floorPicturePath(m_floorPictures++);
        const OperationMessage& message = m_openMessage;
        const double ns = nsOf([&] {
            click(m_plain);
            storeFloor(message.id, true);
            auto* popup = new TarnOperationGraphPopup(message.id, path, message.target);
            popup->setMessageTitle(message.name);
            popup->show();
        });
        deletePopups();
        return ns;
    }

    // Brings every "open" message back: due again, file present, in the list.
    void restoreOpening()
    {
        {
            QSettings store(m_dir + kMessageStore, QSettings::IniFormat);
            for (const QString& id : m_openIds) {
                QStringList entry = store.value(id).toStringList();
                if (entry.size() >= 4)
                    entry[2] = QStringLiteral("-1");
                store.setValue(id, entry);
                if (!QFile::exists(m_dir + id + QStringLiteral(".png")))
                    writeFile(m_dir + id + QStringLiteral(".png"), m_png);
            }
        }
        m_service->loadMessages();
    }

    int openPending() const
    {
        int pending = 0;
        for (const OperationMessage& message : ServiceInternals::messageList(*m_service))
            pending += message.fncode == QLatin1String("FOPEN") ? 1 : 0;
        return pending;
    }

    qint64 sink() const { return m_sink; }

private:
    QTemporaryDir m_home;
    std::unique_ptr<ScopedServerConfig> m_config;
    int m_count = 0;
    QByteArray m_png;
    std::unique_ptr<TarnOperationMessageService> m_service;
    QString m_dir;
    std::vector<QString> m_openIds;
    QString m_countWinner;
    OperationMessage m_openMessage;
    int m_floorPictures = 0;
    std::unique_ptr<QWidget> m_window;
    QWidget* m_plain = nullptr;
    QWidget* m_unmatched = nullptr;
    QWidget* m_counted = nullptr;
    QWidget* m_opening = nullptr;
    qint64 m_sink = 0;
};

bool rowWanted(const char* row)
{
    const QString rows = qEnvironmentVariable("TARN_BENCH_ROWS");
    return rows.isEmpty() || rows.split(QLatin1Char(',')).contains(QLatin1String(row));
}

void measure(int count)
{
    Fixture fixture(count);
    const bool tiny = smoke();
    const int loadPairs = tiny ? 2 : count >= 10000 ? 21 : count >= 1000 ? 61 : 301;
    const int clickPairs = tiny ? 2 : count >= 10000 ? 41 : count >= 1000 ? 201 : 601;
    const int openPairs = tiny ? 2 : count >= 10000 ? 41 : 201;
    std::printf("%6d messages per code (%d in all)\n", count, 2 * count);

    if (rowWanted("load")) {
        // A real second run comes long after the files were written: the directory listing
        // it keeps is trusted only once the directory has been left alone for a while.
        if (!tiny)
            QThread::msleep(SettledStamp::DefaultSettleMs + 500);
        const PairResult second = runPairs(
            loadPairs, [] {}, [&] { return nsOf([&] { fixture.rawReadPushed(); }); }, [] {},
            [&] { return nsOf([&] { fixture.service().loadMessages(); }); });
        // The same run right after something changed in the directory, which is read again,
        // against the raw read and against what such a run needs at least: both stores read
        // and every message's file looked up.
        const PairResult changed = runPairs(
            loadPairs, [] {}, [&] { return nsOf([&] { fixture.rawReadPushed(); }); },
            [&] { fixture.touchDirectory(); },
            [&] { return nsOf([&] { fixture.service().loadMessages(); }); });
        const PairResult changedNeed = runPairs(
            loadPairs, [] {},
            [&] {
                return nsOf([&] {
                    fixture.rawReadPushed();
                    fixture.rawReadStates();
                    fixture.lookUpFiles();
                });
            },
            [&] { fixture.touchDirectory(); },
            [&] { return nsOf([&] { fixture.service().loadMessages(); }); });

        const PairResult first = runPairs(
            loadPairs, [&] { fixture.removeStates(); },
            [&] {
                return nsOf([&] {
                    fixture.rawReadPushed();
                    fixture.rawWriteStates();
                });
            },
            [&] { fixture.removeStates(); },
            [&] { return nsOf([&] { fixture.service().loadMessages(); }); });
        fixture.removeStates();
        fixture.service().loadMessages();

        // Where a second run goes, step by step through the service's own members (the two
        // first ones run as one pass inside loadMessages).
        std::vector<double> reading, parsing, saving, checking;
        for (int i = 0; i < loadPairs; ++i) {
            TarnOperationMessageService& service = fixture.service();
            QList<QJsonDocument> documents;
            reading.push_back(nsOf([&] { service.readPushedMessages(documents); }));
            parsing.push_back(nsOf([&] { service.parseMessagePolicyReply(documents); }));
            saving.push_back(nsOf([&] { service.saveMessageStates(); }));
            checking.push_back(nsOf([&] { service.downloadMessageFiles(); }));
        }
        std::printf("  loadMessages second run    %9.1f us  raw read %9.1f us   ratio %.2f\n",
                    second.b / 1000, second.a / 1000, second.ratio);
        std::printf("    directory just changed   %9.1f us  raw read %9.1f us   ratio %.2f\n",
                    changed.b / 1000, changed.a / 1000, changed.ratio);
        std::printf("    the same against both stores read and each file looked up: %.1f us, "
                    "ratio %.2f\n",
                    changedNeed.a / 1000, changedNeed.ratio);
        std::printf("    read %.1f us, parse %.1f us, states %.1f us, files %.1f us\n",
                    median(reading) / 1000, median(parsing) / 1000, median(saving) / 1000,
                    median(checking) / 1000);
        std::printf("  loadMessages first run     %9.1f us  raw r+w  %9.1f us   ratio %.2f\n",
                    first.b / 1000, first.a / 1000, first.ratio);
    }

    if (rowWanted("unmatched")) {
        // Clicks come in batches, so that the timer's own cost does not count.
        constexpr int kClicks = 50;
        auto clicks = [&](QWidget* button) {
            return nsOf([&] {
                       for (int i = 0; i < kClicks; ++i)
                           click(button);
                   })
                / kClicks;
        };
        const PairResult unmatched = runPairs(
            clickPairs, [&] { fixture.setModuleFiltering(false); },
            [&] { return clicks(fixture.plainButton()); },
            [&] { fixture.setModuleFiltering(true); },
            [&] { return clicks(fixture.unmatchedButton()); });
        fixture.setModuleFiltering(true);
        std::printf("  unmatched click            %9.3f us  no module %8.3f us  added %+.3f us\n",
                    unmatched.b / 1000, unmatched.a / 1000, unmatched.difference / 1000);
    }

    if (rowWanted("counted")) {
        const PairResult counted = runPairs(
            clickPairs, [&] { fixture.setModuleFiltering(false); },
            [&] { return fixture.countingFloor(); }, [&] { fixture.setModuleFiltering(true); },
            [&] { return nsOf([&] { click(fixture.countedButton()); }); });
        fixture.setModuleFiltering(true);
        std::printf("  matched click, counted     %9.1f us  floor    %9.1f us   ratio %.2f\n",
                    counted.b / 1000, counted.a / 1000, counted.ratio);
    }

    if (rowWanted("opening")) {
        fixture.writeFloorPictures(openPairs);
        const PairResult opening = runPairs(
            openPairs, [&] { fixture.setModuleFiltering(false); },
            [&] { return fixture.openingFloor(); },
            [&] {
                fixture.setModuleFiltering(true);
                if (fixture.openPending() < 2)
                    fixture.restoreOpening();
            },
            [&] {
                const double ns = nsOf([&] { click(fixture.openingButton()); });
                deletePopups();
                return ns;
            });
        fixture.setModuleFiltering(true);
        std::printf("  matched click, opens popup %9.1f us  floor    %9.1f us   ratio %.2f\n",
                    opening.b / 1000, opening.a / 1000, opening.ratio);
    }
    std::fflush(stdout);
    if (fixture.sink() < 0)
        std::printf("unreachable\n");
}

} // namespace

QtMessageHandler standardHandler = nullptr;

// The offscreen platform says so for every window shown; nothing else is dropped.
void quietOffscreen(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.contains(QLatin1String("propagateSizeHints")))
        return;
    standardHandler(type, context, message);
}

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    standardHandler = qInstallMessageHandler(quietOffscreen);
    QApplication app(argc, argv);
    std::printf("goals: second run <= 3.20, first run <= 2.50, unmatched click <= +2 us, "
                "matched/floor <= 1.15\n");
    std::vector<int> counts {10, 1000, 10000};
    if (smoke())
        counts = {10, 1000};
    const QString only = qEnvironmentVariable("TARN_BENCH_COUNTS");
    if (!only.isEmpty()) {
        counts.clear();
        for (const QString& count : only.split(QLatin1Char(',')))
            counts.push_back(count.toInt());
    }
    for (int count : counts)
        measure(count);
    return 0;
}
