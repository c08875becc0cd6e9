#include "messages/TarnFileDownloader.h"

#include "messages/PolicyFormat.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

TarnFileDownloader::TarnFileDownloader(const QString& url, QObject* parent) : QObject(parent)
{
    connect(&m_manager, SIGNAL(finished(QNetworkReply*)), this,
            SLOT(fileDownloaded(QNetworkReply*)));
    m_fileName = PolicyFormat::lastSegment(url);
    m_manager.get(QNetworkRequest(QUrl(url, QUrl::TolerantMode)));
}

TarnFileDownloader::~TarnFileDownloader() = default;

QByteArray TarnFileDownloader::downloadedData() const { return m_data; }

void TarnFileDownloader::fileDownloaded(QNetworkReply* pReply)
{
    // The error state is not looked at: whatever body arrived is the file.
    m_data = pReply->readAll();
    pReply->deleteLater();
    emit downloaded(m_fileName);
}
