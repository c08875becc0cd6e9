#include "service/LocalFiles.h"

#include <QDateTime>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <dirent.h>
#include <sys/stat.h>
#endif

namespace {

#ifdef Q_OS_UNIX
constexpr bool kTimesTell = true;

qint64 nanoseconds(const struct timespec& time)
{
    return qint64(time.tv_sec) * 1000000000 + time.tv_nsec;
}
#else
// Without a change time a file whose modification time was set back would look the same.
constexpr bool kTimesTell = false;
#endif

} // namespace

namespace LocalFiles {

Stamp stampOf(const QString& path)
{
    Stamp stamp;
#ifdef Q_OS_UNIX
    struct stat status;
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return stamp;
    stamp.exists = true;
    stamp.directory = S_ISDIR(status.st_mode);
    stamp.size = qint64(status.st_size);
#ifdef Q_OS_DARWIN
    stamp.modifiedNs = nanoseconds(status.st_mtimespec);
    stamp.changedNs = nanoseconds(status.st_ctimespec);
#else
    stamp.modifiedNs = nanoseconds(status.st_mtim);
    stamp.changedNs = nanoseconds(status.st_ctim);
#endif
    stamp.device = quint64(status.st_dev);
    stamp.inode = quint64(status.st_ino);
#else
    const QFileInfo info(path);
    if (!info.exists())
        return stamp;
    stamp.exists = true;
    stamp.directory = info.isDir();
    stamp.size = info.size();
    stamp.modifiedNs = info.lastModified().toMSecsSinceEpoch() * 1000000;
    stamp.changedNs = info.metadataChangeTime().toMSecsSinceEpoch() * 1000000;
#endif
    return stamp;
}

} // namespace LocalFiles

bool SettledStamp::unchanged(const QString& path, LocalFiles::Stamp* current) const
{
    const LocalFiles::Stamp stamp = LocalFiles::stampOf(path);
    if (current)
        *current = stamp;
    return kTimesTell && m_trusted && path == m_path && stamp == m_stamp;
}

void SettledStamp::keep(const QString& path, const LocalFiles::Stamp& stamp, qint64 takenAtMs)
{
    m_path = path;
    m_stamp = stamp;
    // Whatever changes the path after takenAtMs gets a time past the one kept, as long as
    // the kept one is older by more than the clock's step.
    const qint64 lastChangeMs = qMax(stamp.modifiedNs, stamp.changedNs) / 1000000;
    m_trusted = stamp.exists && lastChangeMs + m_settleMs < takenAtMs;
}

FileListing::FileListing(Kind kind, qint64 settleMs) : m_kind(kind), m_kept(settleMs) { }

const QStringList& FileListing::entries(const QString& dir)
{
    // The clock is read before the directory is.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    LocalFiles::Stamp stamp;
    if (m_kept.unchanged(dir, &stamp))
        return m_names;
    read(dir);
    m_kept.keep(dir, stamp, now);
    return m_names;
}

void FileListing::read(const QString& dir)
{
    ++m_reads;
    m_names.clear();
    m_set.clear();
#if defined(Q_OS_UNIX) && defined(DT_REG)
    // The entry's own type will do where Qt's iterator would build file information for each.
    const QByteArray base = QFile::encodeName(dir) + '/';
    DIR* listing = opendir(base.constData());
    if (!listing)
        return;
    while (const dirent* entry = readdir(listing)) {
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
            continue;
        // As Qt lists them: hidden files are files, hidden directories are left out.
        if (m_kind == Directories && name[0] == '.')
            continue;
        bool wanted = false;
        if (m_kind == RegularFiles) {
            wanted = entry->d_type == DT_REG;
        } else if (entry->d_type == DT_DIR) {
            wanted = true;
        } else if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            struct stat status;
            wanted = ::stat((base + name).constData(), &status) == 0 && S_ISDIR(status.st_mode);
        }
        if (wanted)
            m_names.append(QFile::decodeName(name));
    }
    closedir(listing);
#else
    QDirIterator it(dir,
                    m_kind == RegularFiles ? QDir::Files | QDir::Hidden
                                           : QDir::Dirs | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        m_names.append(it.fileName());
    }
#endif
    m_set = QSet<QString>(m_names.cbegin(), m_names.cend());
}
