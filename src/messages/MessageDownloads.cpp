#include "service/TarnOperationMessageService.h"

#include "messages/PolicyFormat.h"
#include "messages/TarnFileDownloader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace {

// Where a file of the user message directory lives; empty for a name that is
// not a plain file name, which is then neither looked up nor written.
QString localFilePath(const QString& userDir, const QString& fileName)
{
    if (!PolicyFormat::isPlainFileName(fileName))
        return QString();
    return userDir + fileName;
}

} // namespace

void TarnOperationMessageService::downloadMessageFiles()
{
    // One listing instead of a look-up per message. A name missing from it is still looked
    // up on its own: the file may have arrived since, or differ only in case where the file
    // system ignores case.
    QSet<QString> listed;
    if (!m_messageList.isEmpty() && !m_userDir.isEmpty()) {
        const QStringList names
            = QDir(m_userDir).entryList(QDir::Files | QDir::Hidden, QDir::NoSort);
        listed = QSet<QString>(names.cbegin(), names.cend());
    }

    for (OperationMessage& message : m_messageList) {
        const QString fileName = message.fileName();
        const QString remoteUrl = message.border ? message.url : message.image;
        QString& localPath = message.border ? message.urlLocalPath : message.imageLocalPath;

        const QString path = localFilePath(m_userDir, fileName);
        if (!path.isEmpty() && (listed.contains(fileName) || QFileInfo(path).isFile())) {
            localPath = path;
            continue;
        }
        if (m_downloaders.contains(fileName))
            continue;

        auto* downloader = new TarnFileDownloader(remoteUrl, this);
        m_downloaders.insert(fileName, downloader);
        connect(downloader, SIGNAL(downloaded(QString)), this,
                SLOT(slotCreateDownloadFile(QString)));
    }
}

void TarnOperationMessageService::slotCreateDownloadFile(QString fileName)
{
    // The directory is taken now, so a download that outlives an account
    // switch lands with the new account.
    const QString path = localFilePath(m_userDir, fileName);
    if (path.isEmpty())
        return;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return;

    TarnFileDownloader* downloader = m_downloaders.value(fileName);
    if (downloader)
        file.write(downloader->downloadedData());
    file.close();

    for (OperationMessage& message : m_messageList) {
        if (message.imageFileName == fileName) {
            message.imageLocalPath = path;
            break;
        }
        if (message.urlFileName == fileName) {
            message.urlLocalPath = path;
            break;
        }
    }

    if (downloader) {
        downloader->deleteLater();
        m_downloaders.remove(fileName);
    }
}
