/*
 * Writes request lines to standard output and, if open() got a path, JSON lines to a file; one
 * mutex spans both, so lines from several threads stay whole and in the same order.
 */
#include "RequestLog.h"

#include <QJsonDocument>

#include <cstdio>

bool RequestLog::open(const QString& path, QString& error)
{
    // m_file stays closed then, which write() checks.
    if (path.isEmpty())
        return true;
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        error
            = QStringLiteral("cannot open the request log %1: %2").arg(path, m_file.errorString());
        return false;
    }
    return true;
}

void RequestLog::write(const QString& summary, const QJsonObject& entry)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::fputs(summary.toLocal8Bit().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    if (m_file.isOpen()) {
        m_file.write(QJsonDocument(entry).toJson(QJsonDocument::Compact) + '\n');
        // Flushed per entry, so the file can be followed while the server runs.
        m_file.flush();
    }
}

void RequestLog::print(const QString& line)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::fputs(line.toLocal8Bit().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}
