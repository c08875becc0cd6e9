#pragma once

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>

#include <mutex>

// What the server has seen, for its report view: per message id the read
// reports it accepted, per kind the requests, and the latest requests.
// Fed from the server's worker threads.
class RequestStats
{
public:
    static constexpr int LatestKept = 20;
    // Any client may send reports: the ids kept and their length are bounded,
    // further ids are counted together under OtherIds.
    static constexpr int IdsKept = 200;
    static constexpr int IdLengthKept = 200;
    static constexpr const char* OtherIds = "(further ids)";

    // One request as the request log records it (event, method, path, query,
    // status and, for a read report, read.id and read.type).
    void add(const QJsonObject& entry);
    // {"messages":[{"id","open","click","close"}...] by id,
    //  "requests":{"token","read","pattern","usage","file","other"},
    //  "latest":[{"time","method","target","status","event"[,"id","type"]}...] newest first}
    QJsonObject toJson() const;

private:
    struct ReadCounts
    {
        int open = 0;
        int click = 0;
        int close = 0;
    };

    mutable std::mutex m_mutex;
    QMap<QString, ReadCounts> m_reads;
    QMap<QString, int> m_requests;
    QList<QJsonObject> m_latest;
};

namespace ReportView {
// The root page: a table per kind that fills itself from /stats and refreshes.
QByteArray page();
// The page's script, served from the server itself so the page needs no inline code.
QByteArray script();
} // namespace ReportView
