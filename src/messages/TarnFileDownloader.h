#pragma once

#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <memory>

class QNetworkReply;
class QTemporaryFile;

// Fetches one popup file with a plain GET through its own network manager,
// streaming the body into a temporary file of the directory it will live in.
// Only a complete answer counts: no error, a 2xx status, the whole
// Content-Length when the server sent one, every byte on disk and no more
// than MaxBytes. Anything else, a scheme other than http or https, or no end
// within TimeoutMs, ends as a failure and leaves no file behind.
class TarnFileDownloader : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(TarnFileDownloader)

public:
    static constexpr qint64 MaxBytes = 32 * 1024 * 1024;
    static constexpr int TimeoutMs = 60000;

    // Starts the download at once; the temporary file goes into tempDir.
    TarnFileDownloader(const QString& url, const QString& tempDir, QObject* parent);
    ~TarnFileDownloader() override;

    QString fileName() const { return m_fileName; }
    bool succeeded() const { return m_succeeded; }
    // Moves a complete download to path, replacing nothing that exists there;
    // false when there is nothing complete to move or the move fails.
    bool moveTo(const QString& path);

    // Shorter time-outs for tests; 0 restores TimeoutMs.
    static void setTimeoutForTesting(int ms);

signals:
    // Once, when the transfer has ended, successful or not.
    void downloaded(QString sFileName);

private slots:
    void fileDownloaded(QNetworkReply* pReply);

private:
    void onReadyRead();
    void finish(bool succeeded);

    QNetworkAccessManager m_manager;
    QString m_fileName;
    std::unique_ptr<QTemporaryFile> m_file;
    QPointer<QNetworkReply> m_reply;
    QTimer m_timer;
    qint64 m_received = 0;
    bool m_failed = false;
    bool m_finished = false;
    bool m_succeeded = false;
};
