// A host whose disk fills up: the module's data location sits on a small file
// system of its own, filled to the last byte while the module runs. Nothing
// the module shows may rest on a state it could not keep, and nothing it
// downloads may be kept half-written.

#include <TarnOperationMessage64/ITarnOperationMessageService.h>

#include "HostFixture.h"
#include "HostTestWidgets.h"
#include "TestContent.h"

#include <QDirIterator>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

// Before each test, init() mounts a one-megabyte tmpfs over the data location, loads the module
// against a scripted server and shows a window with a single "Go" button; cleanup() undoes this.
// The tests push a policy, fill the disk with a filler file, click, and compare popups, stored
// state and server requests. Then they delete the filler and click again, which shows that the
// full disk alone had held the message back.
class tst_HostFullDisk : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<HostFixture> m_host;
    std::unique_ptr<HostWindow> m_window;
    // Owned by the window as its child, so it is not deleted here and is valid only as long as
    // m_window is.
    QPushButton* m_button = nullptr;
    // File names are appended to it directly, so it has to end with a slash.
    QString m_userDir;
    // True only between a successful mount and cleanup(), so a failed mount is never followed by
    // an umount.
    bool m_mounted = false;

    QString fillerPath() const { return m_host->location.dataHome() + "/filler"; }

    // Writes until the file system refuses, keeping `spare` bytes free.
    bool fillDisk(qint64 spare = 0)
    {
        // Opening for writing truncates an older filler, so a second call starts again from
        // nothing.
        QFile filler(fillerPath());
        if (!filler.open(QIODevice::WriteOnly))
            return false;
        const QByteArray chunk(4096, 'f');
        // flush() matters: QFile buffers, so write() alone can accept bytes that the disk then
        // refuses. Only such a failure ends the loop.
        while (filler.write(chunk) == chunk.size() && filler.flush()) { }
        filler.close();
        // Cutting the tail gives the room back: a filler of 1,000,000 bytes with spare 102,400
        // shrinks to 897,600. A filler smaller than spare becomes empty instead of getting a
        // negative size.
        if (spare > 0)
            filler.resize(qMax<qint64>(0, filler.size() - spare));
        return true;
    }

    void freeDisk() { QFile::remove(fillerPath()); }

    QStringList storedState(const QString& id) const
    {
        // An unknown id gives an empty list. The tests read entry 2, which is "-1" while the
        // message is still due and "0" once its popup was shown.
        return QSettings(m_userDir + "operationMessage.ini", QSettings::IniFormat)
            .value(id)
            .toStringList();
    }

    QStringList leftovers() const
    {
        // The names start with a dot, so without QDir::Hidden the list would be empty even with
        // partial files present.
        return QDir(m_userDir).entryList({".download-*"}, QDir::Files | QDir::Hidden);
    }

    int popupCount() const { return HostTest::windowsOf("TarnOperationGraphPopup").size(); }

    void click()
    {
        // A failure here leaves only click(); the calling test is marked failed but runs on.
        QVERIFY(m_window->activate());
        QTest::mouseClick(m_button, Qt::LeftButton);
    }

private slots:
    void init()
    {
        m_host.reset(new HostFixture);
        // A file system of its own, small enough to fill in a moment.
        const int mounted = QProcess::execute(
            "mount", {"-t", "tmpfs", "-o", "size=1m", "tmpfs", m_host->location.dataHome()});
        if (mounted != 0)
            QSKIP("needs a small file system of its own: run as root (mount -t tmpfs)");
        m_mounted = true;
        // Asked for after the mount, since whatever was created under that path earlier would be
        // hidden beneath the new file system.
        m_userDir = m_host->location.userDir("ann");

        m_host->server.setReply("POST", "/read", HostTest::answer(R"({"code":0})"));
        QString error;
        QVERIFY2(m_host->load({{"OperationMessageServer", m_host->server.baseUrl()}}, &error),
                 qPrintable(error));
        m_window.reset(new HostWindow);
        new QVBoxLayout(m_window.get());
        m_button = new QPushButton("Go", m_window.get());
        m_window->layout()->addWidget(m_button);
        m_host->service->setContext(QVariantMap {{"Account", "ann"}});
        m_host->service->startMonitoring();
        m_window->show();
        QVERIFY(m_window->activate());
    }

    void cleanup()
    {
        // The popups run the module's code, so they are closed while it is still loaded.
        for (QWidget* popup : HostTest::windowsOf("TarnOperationGraphPopup"))
            popup->close();
        m_window.reset();
        if (m_host && m_host->library.isLoaded())
            m_host->library.unload();
        // The lazy form detaches the mount even if a file on it is still open. It needs the path
        // from m_host, which is therefore reset last.
        if (m_mounted)
            QProcess::execute("umount", {"-l", m_host->location.dataHome()});
        m_mounted = false;
        m_host.reset();
    }

    void stateThatCannotBeKeptShowsNothing_data()
    {
        QTest::addColumn<QString>("pushType");
        QTest::addColumn<bool>("onlyDeviceStore"); // the message store can be written
        QTest::newRow("login user") << "login_user" << false;
        QTest::newRow("broadcast") << "broadcast" << false;
        QTest::newRow("broadcast, device store unwritable") << "broadcast" << true;
    }

    void stateThatCannotBeKeptShowsNothing()
    {
        QFETCH(QString, pushType);
        QFETCH(bool, onlyDeviceStore);
        const QString deviceStore = m_host->location.messageRoot() + "deviceMessage.ini";
        m_host->server.setReply("GET", "/files/once.png",
                                HostTest::answer(TestContent::pngBytes(), "image/png"));
        HostTest::push(m_userDir,
                       HostTest::imagePolicy("once", "HOSTWIN--QPushButton-Go", "FONCE",
                                             m_host->server.url("/files/once.png"), 0, 100,
                                             pushType));
        m_host->service->loadMessages();
        // The picture must be complete before the disk fills, so that the state is the only thing
        // that cannot be written.
        QTRY_VERIFY(QFile::exists(m_userDir + "once.png"));
        const QStringList due = storedState("once");
        QCOMPARE(due.value(2), QStringLiteral("-1"));

        // A directory at the file's path blocks writing that file even for root, whom permissions
        // would not stop, and leaves the message store writable.
        if (onlyDeviceStore)
            QVERIFY(QDir().mkpath(deviceStore));
        else
            QVERIFY(fillDisk());
        click();
        click();
        // Not shown, and still due: a popup now would show again after a restart.
        QCOMPARE(popupCount(), 0);
        QCOMPARE(storedState("once"), due);
        QCOMPARE(m_host->server.requestCount("/read"), 0);

        // Both obstacles are removed whichever was set up; removing the absent one does nothing.
        freeDisk();
        QDir().rmdir(deviceStore);
        click();
        QCOMPARE(popupCount(), 1);
        QCOMPARE(storedState("once").value(2), QStringLiteral("0"));
        // The total is one, so the two blocked clicks sent no late report either.
        QTRY_COMPARE(m_host->server.requestCount("/read"), 1);
        if (pushType == QLatin1String("broadcast")) {
            const QSettings device(deviceStore, QSettings::IniFormat);
            QVERIFY(device.contains("once#hash"));
        }
        click();
        QCOMPARE(popupCount(), 1);
    }

    void downloadOntoAFullDiskKeepsNothing()
    {
        // Larger than the room left: the disk fills in the middle of the body.
        const QByteArray picture
            = TestContent::pngBytes(QSize(600, 600), Qt::red) + QByteArray(400 * 1024, '\0');
        // The padding alone is 409,600 bytes against the 102,400 left free below, yet the whole
        // body fits into the megabyte once the filler is gone.
        m_host->server.setReply("GET", "/files/big.png", HostTest::answer(picture, "image/png"));
        HostTest::push(m_userDir,
                       HostTest::imagePolicy("big", "HOSTWIN--QPushButton-Go", "FBIG",
                                             m_host->server.url("/files/big.png"), 0, 100));
        QVERIFY(fillDisk(100 * 1024));
        m_host->service->loadMessages();
        QTRY_COMPARE(m_host->server.requestCount("/files/big.png"), 1);
        // The count above shows only that the request arrived; the pause gives the transfer time
        // to run into the full disk.
        QTest::qWait(500);
        QVERIFY(!QFile::exists(m_userDir + "big.png"));
        QCOMPARE(leftovers(), QStringList());
        click();
        QCOMPARE(popupCount(), 0);

        freeDisk();
        m_host->service->loadMessages();
        QTRY_VERIFY(QFile::exists(m_userDir + "big.png"));
        QCOMPARE(QFileInfo(m_userDir + "big.png").size(), qint64(picture.size()));
        // One failed and one successful request: the failure was not remembered as done, and a new
        // loadMessages() fetched the picture again.
        QCOMPARE(m_host->server.requestCount("/files/big.png"), 2);
        click();
        QCOMPARE(popupCount(), 1);
    }
};

QTEST_MAIN(tst_HostFullDisk)
#include "tst_hostfulldisk.moc"
