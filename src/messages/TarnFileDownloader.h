#pragma once

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QObject>
#include <QString>

class QNetworkReply;

// Fetches one popup file with a plain GET through its own network manager and
// keeps the body in memory until the service writes it.
class TarnFileDownloader : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(TarnFileDownloader)

public:
    // Starts the download at once.
    TarnFileDownloader(const QString& url, QObject* parent);
    ~TarnFileDownloader() override;

    QByteArray downloadedData() const;
    QString fileName() const { return m_fileName; }

signals:
    // Once, when the transfer has ended, successful or not.
    void downloaded(QString sFileName);

private slots:
    void fileDownloaded(QNetworkReply* pReply);

private:
    QNetworkAccessManager m_manager;
    QByteArray m_data;
    QString m_fileName;
};
