#include "service/TarnOperationMessageService.h"

#include "messages/PolicyFormat.h"
#include "messages/TarnFileDownloader.h"

#include <QFileInfo>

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
    // One listing instead of a look-up per message, read again only once the directory
    // changed. A name missing from it is still looked up on its own: the file may have
    // arrived since, or differ only in case where the file system ignores case.
    const bool listed = !m_messageList.isEmpty() && !m_userDir.isEmpty();
    if (listed)
        m_userFiles.entries(m_userDir);

    for (OperationMessage& message : m_messageList) {
        const QString fileName = message.fileName();
        const QString remoteUrl = message.border ? message.url : message.image;
        QString& localPath = message.border ? message.urlLocalPath : message.imageLocalPath;

        // No user directory yet, or a name that may not be written: nothing
        // to fetch, since nothing could be kept.
        const QString path = localFilePath(m_userDir, fileName);
        if (path.isEmpty())
            continue;
        if ((listed && m_userFiles.contains(fileName)) || QFileInfo(path).isFile()) {
            localPath = path;
            continue;
        }
        if (m_downloaders.contains(fileName))
            continue;

        auto* downloader = new TarnFileDownloader(remoteUrl, m_userDir, this);
        m_downloaders.insert(fileName, downloader);
        connect(downloader, SIGNAL(downloaded(QString)), this,
                SLOT(slotCreateDownloadFile(QString)));
    }
}

void TarnOperationMessageService::slotCreateDownloadFile(QString fileName)
{
    TarnFileDownloader* downloader = m_downloaders.value(fileName);
    if (!downloader)
        return;
    // Whatever the outcome the name is free again, so the next loadMessages
    // tries a failed download anew.
    m_downloaders.remove(fileName);
    downloader->deleteLater();

    // The directory is taken now, so a download that outlives an account
    // switch lands with the new account.
    const QString path = localFilePath(m_userDir, fileName);
    if (!downloader->moveTo(path))
        return;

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
}
