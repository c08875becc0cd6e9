#include "messages/TarnFileDownloader.h"

#include <QNetworkReply>

// Placeholder until downloads land: starts nothing.
TarnFileDownloader::TarnFileDownloader(const QString&, QObject* parent)
    : QObject(parent)
{
}

TarnFileDownloader::~TarnFileDownloader() = default;

QByteArray TarnFileDownloader::downloadedData() const
{
    return m_data;
}

void TarnFileDownloader::fileDownloaded(QNetworkReply* pReply)
{
    pReply->deleteLater();
    emit downloaded(m_fileName);
}
