#include "service/TarnOperationMessageService.h"

#include "messages/PolicyFormat.h"
#include "messages/TarnFileDownloader.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#ifdef Q_OS_UNIX
#include <dirent.h>
#endif

namespace {

// Where a file of the user message directory lives; empty for a name that is
// not a plain file name, which is then neither looked up nor written.
QString localFilePath(const QString& userDir, const QString& fileName)
{
    if (!PolicyFormat::isPlainFileName(fileName))
        return QString();
    return userDir + fileName;
}

// Names of the regular files in a directory. A name left out is only looked up on its own,
// so entries whose kind the listing does not tell at once (links, unknown) are left out.
QSet<QString> plainFilesIn(const QString& dir)
{
    QSet<QString> names;
#if defined(Q_OS_UNIX) && defined(DT_REG)
    // Qt's iterator builds a file information object per entry; the entry's own type will do.
    if (DIR* listing = opendir(QFile::encodeName(dir).constData())) {
        while (const dirent* entry = readdir(listing)) {
            if (entry->d_type == DT_REG)
                names.insert(QFile::decodeName(entry->d_name));
        }
        closedir(listing);
    }
#else
    QDirIterator files(dir, QDir::Files | QDir::Hidden);
    while (files.hasNext()) {
        files.next();
        names.insert(files.fileName());
    }
#endif
    return names;
}

} // namespace

void TarnOperationMessageService::downloadMessageFiles()
{
    // One listing instead of a look-up per message. A name missing from it is still looked
    // up on its own: the file may have arrived since, or differ only in case where the file
    // system ignores case.
    QSet<QString> listed;
    if (!m_messageList.isEmpty() && !m_userDir.isEmpty()) {
        listed = plainFilesIn(m_userDir);
    }

    for (OperationMessage& message : m_messageList) {
        const QString fileName = message.fileName();
        const QString remoteUrl = message.border ? message.url : message.image;
        QString& localPath = message.border ? message.urlLocalPath : message.imageLocalPath;

        // No user directory yet, or a name that may not be written: nothing
        // to fetch, since nothing could be kept.
        const QString path = localFilePath(m_userDir, fileName);
        if (path.isEmpty())
            continue;
        if (listed.contains(fileName) || QFileInfo(path).isFile()) {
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
