#pragma once

// What the module asks of the file system on every load and every opening click: a file's
// stamp and the entries of a directory, without Qt's file information objects (each of which
// converts its times to local time).

#include <QSet>
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace LocalFiles {

// Enough of a file's state to tell that it changed: equal stamps, unchanged file.
struct Stamp
{
    bool exists = false;
    bool directory = false;
    qint64 size = -1;
    qint64 modifiedNs = 0; // content or entries
    qint64 changedNs = 0; // anything, times included (the modification time can be set back)
    quint64 inode = 0;

    bool operator==(const Stamp& other) const
    {
        return exists == other.exists && directory == other.directory && size == other.size
            && modifiedNs == other.modifiedNs && changedNs == other.changedNs
            && inode == other.inode;
    }
    bool operator!=(const Stamp& other) const { return !(*this == other); }
};

// Follows symbolic links, as opening the file would.
Stamp stampOf(const QString& path);

} // namespace LocalFiles

// The entries of one directory of one kind, read again only when the directory may have
// changed. A directory's modification and change times move with every entry added, removed
// or renamed, but only in steps of the file system's clock; a listing taken within SettleMs
// of the directory's last change is therefore not trusted past the next call. Where the
// platform gives no such times every call reads the directory.
class FileListing
{
public:
    enum Kind {
        RegularFiles, // links and entries of unknown kind are left out
        Directories // links to directories included
    };
    static constexpr qint64 DefaultSettleMs = 2000; // FAT's time step, the coarsest in use

    explicit FileListing(Kind kind, qint64 settleMs = DefaultSettleMs);

    // The entry names in the directory's own order; empty for a directory that cannot be read.
    const QStringList& entries(const QString& dir);
    // Whether the last entries() named it.
    bool contains(const QString& name) const { return m_set.contains(name); }

    // How often the directory was actually read (for tests and the benchmark).
    int reads() const { return m_reads; }

private:
    void read(const QString& dir);

    Kind m_kind;
    qint64 m_settleMs;
    QString m_dir;
    LocalFiles::Stamp m_stamp;
    bool m_settled = false;
    QStringList m_names;
    QSet<QString> m_set;
    int m_reads = 0;
};
