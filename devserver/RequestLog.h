#pragma once

#include <QFile>
#include <QJsonObject>
#include <QString>

#include <mutex>

// Prints one line per request on standard output and, when a file is given,
// appends the request as one JSON object per line. Called from the server's
// worker threads.
class RequestLog
{
public:
    RequestLog() = default;
    RequestLog(const RequestLog&) = delete;
    RequestLog& operator=(const RequestLog&) = delete;

    // An empty path logs to standard output only.
    bool open(const QString& path, QString& error);
    void write(const QString& summary, const QJsonObject& entry);
    // A line on standard output, flushed at once so that a reading script sees it.
    void print(const QString& line);

private:
    std::mutex m_mutex;
    QFile m_file;
};
