// Cost of one user action against the message matching, for 10, 1 000 and
// 10 000 messages loaded for the same function code:
//   - an unmatched action (absolute, per action);
//   - a matched action that counts the winner in the message store;
//   - the floor the file format sets for that action: one QSettings read of the
//     message store plus the one entry write the counting requires.
// The matched action and its floor are timed back to back in many short pairs;
// the figure reported is the median of the per-pair ratios, since the speed of
// shared machines drifts within seconds.

#include "messages/MessageStore.h"
#include "service/TarnOperationMessageService.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaMethod>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

const QString kFncode = QStringLiteral("F");
const QString kMatchedUrl = QStringLiteral("HOSTWIN-Main-QPushButton-Go");
const QString kUnmatchedUrl = QStringLiteral("HOSTWIN-Main-QPushButton-Other");

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

class Fixture
{
public:
    explicit Fixture(int messages)
    {
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_home.path()));
        m_service.reset(new TarnOperationMessageService);
        m_service->setContext(QVariantMap {{QStringLiteral("Account"), QStringLiteral("bench")}});
        m_dir = m_service->userMessageDir();
        QDir().mkpath(m_dir);

        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        {
            QSettings pushed(MessageStore::pushedStorePath(m_dir), QSettings::IniFormat);
            for (int i = 0; i < messages; ++i) {
                const QString id = QStringLiteral("msg-%1").arg(i, 6, 10, QLatin1Char('0'));
                // Never due, so every matched action counts and writes.
                const QJsonObject policy {
                    {"id", id},
                    {"messageHash", id + QStringLiteral("-hash")},
                    {"matchCount", 1000000000},
                    {"from", double(now - 60000)},
                    {"end", double(now + 24 * 3600000LL)},
                    {"createdAt", double(1000 + i)},
                    {"fncodeList",
                     QJsonObject {{"describe", QStringLiteral("%-Main-QPushButton-Go")},
                                  {"fncode", kFncode}}},
                    {"window", QJsonObject {{"pushType", "login_user"}, {"border", false}}},
                    {"image", QStringLiteral("http://127.0.0.1:9/%1.png").arg(id)},
                };
                pushed.setValue(id, QJsonDocument(policy).toJson(QJsonDocument::Compact));
                // Present already, so loading starts no download.
                QFile(m_dir + id + QStringLiteral(".png")).open(QIODevice::WriteOnly);
            }
        }
        m_service->loadMessages();

        const QMetaObject* meta = m_service->metaObject();
        m_slot = meta->indexOfSlot("onControlLogAction(QDateTime,QDateTime,QString)");
        // The newest message wins every match.
        m_winnerId = QStringLiteral("msg-%1").arg(messages - 1, 6, 10, QLatin1Char('0'));
    }

    void act(const QString& url)
    {
        QDateTime begin, end;
        QString text = url;
        void* args[] = {nullptr, &begin, &end, &text};
        QMetaObject::metacall(m_service.get(), QMetaObject::InvokeMetaMethod, m_slot, args);
    }

    // What the format costs at least: read the store once, rewrite the winner's entry.
    void floor()
    {
        QSettings store(MessageStore::messageStorePath(m_dir), QSettings::IniFormat);
        const QStringList entry = store.value(m_winnerId).toStringList();
        QStringList next = entry;
        if (next.size() >= 4)
            next[2] = QString::number(next.at(2).toInt() + 1);
        store.setValue(m_winnerId, next);
    }

    int stateCounter()
    {
        QSettings store(MessageStore::messageStorePath(m_dir), QSettings::IniFormat);
        return store.value(m_winnerId).toStringList().value(2).toInt();
    }

private:
    QTemporaryDir m_home;
    std::unique_ptr<TarnOperationMessageService> m_service;
    int m_slot = -1;
    QString m_dir;
    QString m_winnerId;
};

qint64 timeOnce(const std::function<void()>& work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.nsecsElapsed();
}

void measure(int messages)
{
    Fixture fixture(messages);

    // Unmatched: batches of many actions, median per action.
    std::vector<double> unmatched;
    for (int batch = 0; batch < 50; ++batch) {
        const int calls = 20000;
        const qint64 ns = timeOnce([&] {
            for (int i = 0; i < calls; ++i)
                fixture.act(kUnmatchedUrl);
        });
        unmatched.push_back(double(ns) / calls);
    }

    const int before = fixture.stateCounter();
    const int pairs = messages >= 10000 ? 40 : messages >= 1000 ? 150 : 600;
    std::vector<double> matched, floors, ratios;
    for (int i = 0; i < pairs; ++i) {
        // Alternate which side goes first so neither always gets the warmer cache.
        double a = 0, b = 0;
        if (i % 2 == 0) {
            a = timeOnce([&] { fixture.act(kMatchedUrl); });
            b = timeOnce([&] { fixture.floor(); });
        } else {
            b = timeOnce([&] { fixture.floor(); });
            a = timeOnce([&] { fixture.act(kMatchedUrl); });
        }
        matched.push_back(a);
        floors.push_back(b);
        ratios.push_back(a / b);
    }
    // Every matched action counted once and so did every floor round.
    const int counted = fixture.stateCounter() - before;

    std::printf("%6d messages | unmatched %8.3f us | matched %9.1f us | floor %9.1f us | "
                "matched/floor median %.2f over %d pairs | counter +%d (expect %d)\n",
                messages, median(unmatched) / 1000.0, median(matched) / 1000.0,
                median(floors) / 1000.0, median(ratios), pairs, counted, 2 * pairs);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::printf("targets: unmatched <= 2 us; matched/floor <= 2.0\n");
    for (int messages : {10, 1000, 10000})
        measure(messages);
    return 0;
}
