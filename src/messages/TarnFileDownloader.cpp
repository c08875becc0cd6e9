#include "messages/TarnFileDownloader.h"

#include "messages/PolicyFormat.h"

#include <QFile>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTemporaryFile>
#include <QUrl>

namespace {
int s_timeoutMs = 0;
} // namespace

void TarnFileDownloader::setTimeoutForTesting(int ms) { s_timeoutMs = ms; }

TarnFileDownloader::TarnFileDownloader(const QString& url, const QString& tempDir, QObject* parent)
    : QObject(parent)
{
    connect(&m_manager, SIGNAL(finished(QNetworkReply*)), this,
            SLOT(fileDownloaded(QNetworkReply*)));
    m_fileName = PolicyFormat::lastSegment(url);

    // Only the web: file:, data:, ftp: and the rest would copy local files or
    // policy-made content into the user's directory.
    const QUrl remote(url, QUrl::TolerantMode);
    const bool web = PolicyFormat::isDownloadUrl(url);
    if (web && !tempDir.isEmpty()) {
        m_file = std::make_unique<QTemporaryFile>(tempDir + QStringLiteral(".download-XXXXXX"));
        if (!m_file->open())
            m_file.reset();
    }
    if (!web || !m_file) {
        // Reported from the event loop, as a transfer would be: the owner
        // connects to downloaded() after construction.
        QTimer::singleShot(0, this, [this] { finish(false); });
        return;
    }

    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_failed = true;
        if (m_reply)
            m_reply->abort();
    });
    m_timer.start(s_timeoutMs > 0 ? s_timeoutMs : TimeoutMs);

    QNetworkRequest request(remote);
    // Not followed on any Qt version: a redirect is an answer that is not the file.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    m_reply = m_manager.get(request);
    // Bounded in memory too: the network layer reads ahead no further than this.
    m_reply->setReadBufferSize(256 * 1024);
    connect(m_reply, &QNetworkReply::readyRead, this, &TarnFileDownloader::onReadyRead);
}

TarnFileDownloader::~TarnFileDownloader()
{
    // An abort here reports synchronously; nothing may answer it any more.
    m_finished = true;
    m_timer.stop();
    disconnect(&m_manager, nullptr, this, nullptr);
    if (m_reply) {
        disconnect(m_reply, nullptr, this, nullptr);
        m_reply->abort();
    }
}

void TarnFileDownloader::onReadyRead()
{
    if (!m_reply || m_failed)
        return;
    const QByteArray chunk = m_reply->readAll();
    m_received += chunk.size();
    // Too large, or the disk is full: the rest is not worth waiting for.
    if (m_received > MaxBytes || m_file->write(chunk) != chunk.size()) {
        m_failed = true;
        m_reply->abort();
    }
}

void TarnFileDownloader::fileDownloaded(QNetworkReply* pReply)
{
    if (pReply != m_reply)
        return;
    onReadyRead();
    const int status = pReply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QVariant length = pReply->header(QNetworkRequest::ContentLengthHeader);
    const bool whole = !length.isValid() || length.toLongLong() == m_received;
    const bool ok = !m_failed && pReply->error() == QNetworkReply::NoError && status >= 200
        && status < 300 && whole && m_file->flush();
    pReply->deleteLater();
    m_reply = nullptr;
    finish(ok);
}

void TarnFileDownloader::finish(bool succeeded)
{
    if (m_finished)
        return;
    m_finished = true;
    m_timer.stop();
    m_succeeded = succeeded;
    if (!succeeded)
        m_file.reset(); // removes the partial file
    else
        m_file->close();
    emit downloaded(m_fileName);
}

bool TarnFileDownloader::moveTo(const QString& path)
{
    if (!m_succeeded || !m_file || path.isEmpty() || QFile::exists(path))
        return false;
    if (!m_file->rename(path))
        return false;
    m_file->setAutoRemove(false);
    m_file.reset();
    return true;
}
