/*
 * Exercises file stamps and a directory listing that is kept between calls, using real temporary
 * directories. A stamp taken before a change is compared with one taken after it. A FileListing is
 * given a kind of entry and a settle time; entries() returns the names, contains() then answers
 * for that listing, and reads() tells how often the directory was really read. The tests therefore
 * depend on timing: whether a directory was changed just now or longer ago than the settle time
 * decides whether a kept listing may be used.
 */
#include "service/LocalFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#endif

namespace {

// Ends the whole run through qFatal() on failure, because a QVERIFY here would just return from
// this helper and let the calling test go on without its file.
void writeFile(const QString& path, const QByteArray& bytes = "x")
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    // The QFile destructor flushes and closes the file, so size and times are final when the
    // caller goes on.
    file.write(bytes);
}

// A listing comes in no promised order, so names are sorted before they are compared. The list is
// taken by value and the caller's copy stays as it was.
QStringList sorted(QStringList names)
{
    names.sort();
    return names;
}

#ifdef Q_OS_UNIX
// Sets a directory's modification time back to what it was, as an archive tool does after
// filling it.
struct SavedTime
{
    // Must be built before the directory is changed, since the times are read here and restore()
    // merely writes them back.
    explicit SavedTime(const QString& path) : m_path(QFile::encodeName(path))
    {
        struct stat status;
        ::stat(m_path.constData(), &status);
        // utimensat() expects the access time first and the modification time second.
        m_times[0] = status.st_atim;
        m_times[1] = status.st_mtim;
    }
    // Setting the times back itself moves the change time (ctime), which utimensat() cannot set.
    // That is the trace left for code that looks for a change.
    void restore() const { ::utimensat(AT_FDCWD, m_path.constData(), m_times, 0); }

    QByteArray m_path;
    struct timespec m_times[2];
};
#endif

} // namespace

class tst_LocalFiles : public QObject
{
    Q_OBJECT

private:
    // A short settle time keeps the test quick; the wait is only ever past it.
    static constexpr qint64 kSettleMs = 100;
    // Sleeps 300 ms for a settle time of 100 ms, which leaves room for coarse file times.
    static void settle() { QThread::msleep(3 * kSettleMs); }

private slots:
    void stampTellsChanges()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("App.desc"));
        QVERIFY(!LocalFiles::stampOf(path).exists);
        writeFile(path, "one");
        const LocalFiles::Stamp first = LocalFiles::stampOf(path);
        QVERIFY(first.exists);
        QVERIFY(!first.directory);
        QCOMPARE(first.size, qint64(3));
        QCOMPARE(LocalFiles::stampOf(path), first);
        // Same size, written again at once: the replacement is another file.
        const QString next = path + QStringLiteral(".new");
        // Both files exist side by side here, so the file system must give them different
        // identities. Removing the old one first could let its number be used again.
        writeFile(next, "two");
        // QFile::rename() does not replace an existing file, so the old one has to go first.
        QVERIFY(QFile::remove(path));
        QVERIFY(QFile::rename(next, path));
        QVERIFY(LocalFiles::stampOf(path) != first);
        QVERIFY(LocalFiles::stampOf(dir.path()).directory);
    }

    void listsOneKind()
    {
        QTemporaryDir dir;
        writeFile(dir.filePath(QStringLiteral("a.png")));
        writeFile(dir.filePath(QStringLiteral(".hidden.png")));
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("App1")));
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral(".cache")));
#ifdef Q_OS_UNIX
        // A link to a directory is expected among the directories, while a link to a file is
        // expected in neither list.
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("App1")),
                            dir.filePath(QStringLiteral("App2"))));
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("a.png")),
                            dir.filePath(QStringLiteral("b.png"))));
#endif
        FileListing files(FileListing::RegularFiles, kSettleMs);
        // Hidden files are listed, but the hidden directory .cache is missing from the directories
        // expected below.
        QCOMPARE(sorted(files.entries(dir.path())),
                 QStringList({QStringLiteral(".hidden.png"), QStringLiteral("a.png")}));
        QVERIFY(files.contains(QStringLiteral("a.png")));
        QVERIFY(!files.contains(QStringLiteral("App1")));

        FileListing directories(FileListing::Directories, kSettleMs);
        QStringList expected {QStringLiteral("App1")};
#ifdef Q_OS_UNIX
        expected << QStringLiteral("App2");
#endif
        QCOMPARE(sorted(directories.entries(dir.path())), expected);

        FileListing missing(FileListing::RegularFiles, kSettleMs);
        QVERIFY(missing.entries(dir.filePath(QStringLiteral("gone"))).isEmpty());
    }

    // Whatever happens to the directory, the next call sees it, settled or not.
    void changesShowAtOnce_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("settled");
        // Two states times four changes give eight rows, such as "rename, settled".
        for (const bool settled : {false, true}) {
            const char* when = settled ? "settled" : "fresh";
            for (const char* change : {"add", "remove", "rename", "add, time set back"}) {
                QTest::addRow("%s, %s", change, when) << QString::fromLatin1(change) << settled;
            }
        }
    }

    void changesShowAtOnce()
    {
        QFETCH(QString, change);
        QFETCH(bool, settled);
#ifndef Q_OS_UNIX
        if (change.contains(QLatin1String("set back")))
            QSKIP("needs POSIX times");
#endif
        QTemporaryDir dir;
        writeFile(dir.filePath(QStringLiteral("kept.png")));
        writeFile(dir.filePath(QStringLiteral("old.png")));
        // The wait comes before the first listing, so that this listing is already taken from a
        // settled directory and may be kept.
        if (settled)
            settle();
        FileListing files(FileListing::RegularFiles, kSettleMs);
        // Fills the listing before the change; without this call the last one would have nothing
        // stale to return.
        files.entries(dir.path());
#ifdef Q_OS_UNIX
        if (settled) {
            // A second call now answers from the listing it keeps.
            files.entries(dir.path());
            QCOMPARE(files.reads(), 1);
        }
#endif

        QStringList expected;
        if (change == QLatin1String("add")) {
            writeFile(dir.filePath(QStringLiteral("new.png")));
            expected = QStringList {QStringLiteral("kept.png"), QStringLiteral("new.png"),
                                    QStringLiteral("old.png")};
        } else if (change == QLatin1String("remove")) {
            QVERIFY(QFile::remove(dir.filePath(QStringLiteral("old.png"))));
            expected = QStringList {QStringLiteral("kept.png")};
        } else if (change == QLatin1String("rename")) {
            QVERIFY(QFile::rename(dir.filePath(QStringLiteral("old.png")),
                                  dir.filePath(QStringLiteral("new.png"))));
            expected = QStringList {QStringLiteral("kept.png"), QStringLiteral("new.png")};
        } else {
#ifdef Q_OS_UNIX
            // The new file moves the directory's modification time and restore() puts the old one
            // back, so comparing modification times alone would miss the file.
            const SavedTime before(dir.path());
            writeFile(dir.filePath(QStringLiteral("new.png")));
            before.restore();
            expected = QStringList {QStringLiteral("kept.png"), QStringLiteral("new.png"),
                                    QStringLiteral("old.png")};
#endif
        }
        QCOMPARE(sorted(files.entries(dir.path())), expected);
        // contains() must agree with the listing just made: for "rename" the last name is new.png,
        // for "remove" it is kept.png.
        QVERIFY(files.contains(expected.constLast()));
    }

    // Only a directory left alone past the settle time is trusted; each other call reads it.
    void readsOnlyWhatMayHaveChanged()
    {
#ifndef Q_OS_UNIX
        QSKIP("every call reads the directory where no change time is kept");
#endif
        QTemporaryDir dir;
        writeFile(dir.filePath(QStringLiteral("a.png")));
        FileListing files(FileListing::RegularFiles, kSettleMs);
        files.entries(dir.path());
        files.entries(dir.path());
        // The directory was written a moment ago, so neither call may rely on an earlier listing
        // and both read it.
        QCOMPARE(files.reads(), 2);

        settle();
        files.entries(dir.path());
        files.entries(dir.path());
        files.entries(dir.path());
        // The first call after the wait reads once more, as the earlier listing was taken too soon
        // after a change. The next two use the new one, so the count goes from 2 to 3.
        QCOMPARE(files.reads(), 3);

        // Another directory, then the first again: each is read.
        QTemporaryDir other;
        files.entries(other.path());
        files.entries(dir.path());
        // One object keeps the listing of one directory at a time. Going to the other directory
        // and back costs two reads, from 3 to 5, although the first directory did not change.
        QCOMPARE(files.reads(), 5);
    }
};

QTEST_GUILESS_MAIN(tst_LocalFiles)
#include "tst_localfiles.moc"
