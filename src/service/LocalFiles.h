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
    quint64 device = 0;
    quint64 inode = 0;

    bool operator==(const Stamp& other) const
    {
        return exists == other.exists && directory == other.directory && size == other.size
            && modifiedNs == other.modifiedNs && changedNs == other.changedNs
            && device == other.device && inode == other.inode;
    }
    bool operator!=(const Stamp& other) const { return !(*this == other); }
};

// Follows symbolic links, as opening the file would.
Stamp stampOf(const QString& path);

} // namespace LocalFiles

// Whether a file or directory is unchanged since a stamp of it was kept. File times move
// only in steps of the file system's clock, so a change made within one step of the kept
// stamp could leave it equal; a stamp taken within SettleMs of the path's last change is
// therefore never trusted. Where the platform gives no change time nothing is trusted.
class SettledStamp
{
public:
    static constexpr qint64 DefaultSettleMs = 2000; // FAT's time step, the coarsest in use

    explicit SettledStamp(qint64 settleMs = DefaultSettleMs) : m_settleMs(settleMs) { }

    // Takes the path's stamp now (into *current, if given): whether it is the kept one and
    // that one can be trusted.
    bool unchanged(const QString& path, LocalFiles::Stamp* current = nullptr) const;
    // Keeps the path's stamp, taken no earlier than the clock read at takenAtMs.
    void keep(const QString& path, const LocalFiles::Stamp& stamp, qint64 takenAtMs);
    void forget() { m_trusted = false; }

private:
    qint64 m_settleMs;
    QString m_path;
    LocalFiles::Stamp m_stamp;
    bool m_trusted = false;
};

// The entries of one directory of one kind, read again only when the directory may have
// changed: its times move with every entry added, removed or renamed.
class FileListing
{
public:
    enum Kind {
        RegularFiles, // links and entries of unknown kind are left out
        Directories // links to directories included
    };

    explicit FileListing(Kind kind, qint64 settleMs = SettledStamp::DefaultSettleMs);

    // The entry names in the directory's own order; empty for a directory that cannot be read.
    const QStringList& entries(const QString& dir);
    // Whether the last entries() named it.
    bool contains(const QString& name) const { return m_set.contains(name); }

    // How often the directory was actually read (for tests and the benchmark).
    int reads() const { return m_reads; }

private:
    void read(const QString& dir);

    Kind m_kind;
    SettledStamp m_kept;
    QStringList m_names;
    QSet<QString> m_set;
    int m_reads = 0;
};
