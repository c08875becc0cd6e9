/*
 * Follows the files that messages refer to: which names may be stored, when a load starts a
 * download, what ends up on disk and when a name may be tried again. Running downloads are listed
 * by file name, so one name has at most one download, whichever message or account asked for it.
 * Tests start downloads with loadMessages, wait for them with settle or a signal spy, and then
 * compare the directory, the message's local path and the server's request count. A download that
 * fails leaves neither file nor list entry, so the next load can start it again.
 */
#include "service/TarnOperationMessageService.h"

#include "ServiceInternals.h"

#include "messages/PolicyFormat.h"
#include "messages/TarnFileDownloader.h"

#include "MessageTestSupport.h"
#include "ServiceFixture.h"
#include "TestDataLocation.h"
#include "TestHttpServer.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

using namespace MessageTestSupport;

class tst_MessageDownloads : public QObject
{
    Q_OBJECT

private:
    // Starts from an image policy and swaps the picture for a window with a URL. The file then
    // shows up in the message as urlFileName and urlLocalPath instead of the image fields.
    static QJsonObject pagePolicy(const QString& id, const QString& pageUrl)
    {
        QJsonObject policy = imagePolicy(id, QString());
        policy.remove(QStringLiteral("image"));
        policy.insert(QStringLiteral("window"),
                      QJsonObject {{"pushType", "login_user"}, {"border", true}, {"url", pageUrl}});
        return policy;
    }

    static ScriptedReply body(const QByteArray& bytes, int status = 200, int delayMs = 0)
    {
        ScriptedReply reply;
        reply.status = status;
        reply.body = bytes;
        reply.contentType = "application/octet-stream";
        reply.delayMs = delayMs;
        return reply;
    }

    // Waits until every download running now has ended; call it before the
    // event loop has run, so that no signal is missed.
    static bool settle(TarnOperationMessageService& service)
    {
        // QSignalSpy is a QObject and cannot be copied or moved, so the vector holds pointers.
        // Every spy is set up before the first wait, because that wait runs the event loop and
        // other downloads may end during it.
        std::vector<std::unique_ptr<QSignalSpy>> spies;
        for (TarnFileDownloader* downloader : ServiceInternals::downloaders(service).values())
            spies.push_back(
                std::make_unique<QSignalSpy>(downloader, &TarnFileDownloader::downloaded));
        for (const auto& spy : spies) {
            // A download that ended during an earlier wait has its signal recorded already.
            // Without the isEmpty check, wait would look for a second signal and give up after 10
            // seconds. With no downloads running, the function returns true at once.
            if (spy->isEmpty() && !spy->wait(10000))
                return false;
        }
        return true;
    }

    // Searches subdirectories and includes hidden files, so that temporary files with a leading
    // dot are noticed. The result holds bare names without their paths.
    static QStringList filesUnder(const QString& dir)
    {
        QStringList files;
        QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << QFileInfo(it.next()).fileName();
        return files;
    }

private slots:
    // A name is plain if it stands for one ordinary file in the user's directory and is not one
    // the module uses itself. Windows rules apply on every platform, so the expected values do not
    // depend on where the test runs.
    void plainFileNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("plain");
        QTest::newRow("ordinary") << "pic.png" << true;
        QTest::newRow("query and fragment") << "p.png?v=2#top" << true;
        QTest::newRow("spaces and non-ASCII") << QString::fromUtf8("确定 图.png") << true;
        QTest::newRow("leading dot") << ".hidden" << true;
        // Device numbers have a single digit: COM1 would be refused, COM10 is an ordinary name.
        QTest::newRow("COM10 is no device") << "COM10.txt" << true;
        QTest::newRow("device prefix in a longer stem") << "console.png" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("dot") << "." << false;
        QTest::newRow("dot dot") << ".." << false;
        QTest::newRow("only dots and spaces") << ". ." << false;
        QTest::newRow("backslash") << "a\\b.png" << false;
        QTest::newRow("backslash climb") << "..\\..\\evil.exe" << false;
        QTest::newRow("slash") << "a/b.png" << false;
        // Any colon rules a name out, which covers drives, drive-relative paths and the alternate
        // streams of NTFS.
        QTest::newRow("drive") << "C:" << false;
        QTest::newRow("drive relative") << "c:evil.png" << false;
        QTest::newRow("stream") << "pic.png:payload" << false;
        QTest::newRow("device") << "CON" << false;
        // Windows looks at the part before the dot, so an extension does not turn a device name
        // into a file name.
        QTest::newRow("device with extension") << "nul.png" << false;
        QTest::newRow("numbered device any case") << "Lpt1.txt" << false;
        QTest::newRow("device with trailing space") << "AUX .png" << false;
        QTest::newRow("device raised from a dotless i")
            << QString::fromUtf8("con\u0131n$.txt") << false;
        // Sharp s becomes SS in upper case, so the stem grows to SSCON. The device name inside it
        // must not count, since it is not the whole stem.
        QTest::newRow("device name behind a sharp s") << QString::fromUtf8("\u00dfcon.txt") << true;
        QTest::newRow("lock of an own name in capitals") << "MESSAGELOG.TXT.LOCK" << false;
        QTest::newRow("tab") << "a\tb.png" << false;
        QTest::newRow("line feed") << "a.png\n" << false;
        // 0x7f is a control character too, but lies above the printable ASCII range, so a test for
        // values below 0x20 would miss it.
        QTest::newRow("delete") << QStringLiteral("a\x7f.png") << false;
        QTest::newRow("message store") << "operationMessage.ini" << false;
        QTest::newRow("pushed store in capitals") << "OPERATIONMESSAGE_LOCHMSG.INI" << false;
        // Windows drops trailing dots and spaces, so this name would open deviceMessage.ini
        // itself.
        QTest::newRow("device store with trailing dot") << "deviceMessage.ini." << false;
        QTest::newRow("log in another case") << "MessageLog.txt" << false;
        QTest::newRow("store lock") << "operationMessage.ini.lock" << false;
        // Own names are compared as a whole, not as a prefix.
        QTest::newRow("own name inside a longer one") << "operationMessage.ini.png" << true;
        // The form of an 8.3 alias, under which Windows may reach operationMessage.ini. A tilde
        // followed by a digit is what gives it away, so the next row, without a digit, is
        // accepted.
        QTest::newRow("short name") << "OPERAT~1.INI" << false;
        QTest::newRow("tilde without a digit") << "a~b.png" << true;
    }

    void plainFileNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, plain);
        QCOMPARE(PolicyFormat::isPlainFileName(name), plain);
    }

    // What stands at the file's path decides, not only what a listing of the directory says.
    void presentFileNeedsNoRequest_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("present");
        QTest::newRow("regular file") << "file" << true;
        QTest::newRow("hidden name") << "hidden" << true;
#ifdef Q_OS_UNIX
        // Limited to Unix because QFile::link creates a shortcut file on Windows, not a symbolic
        // link.
        QTest::newRow("link to a file") << "link" << true;
        QTest::newRow("link to nothing") << "dangling" << false;
#endif
        QTest::newRow("directory of that name") << "directory" << false;
    }

    void presentFileNeedsNoRequest()
    {
        QFETCH(QString, kind);
        QFETCH(bool, present);
        ServiceFixture fixture;
        TarnOperationMessageService& service = fixture.startService();
        service.setContext(QVariantMap());
        const QString dir = fixture.location.userDir();
        // A directory listing leaves out names with a leading dot unless hidden files are asked
        // for, so this row fails if presence is read from a plain listing.
        const QString name = kind == QLatin1String("hidden") ? ".pic.png" : "pic.png";
        push(dir, imagePolicy("m1", fixture.server.url("/img/" + name)));
        if (kind == QLatin1String("directory")) {
            QVERIFY(QDir().mkpath(dir + name));
        } else if (kind == QLatin1String("link") || kind == QLatin1String("dangling")) {
            // For "dangling" the target is not opened and so does not exist, yet the link to it
            // can still be made.
            QFile target(fixture.location.dataHome() + "/elsewhere.png");
            if (kind == QLatin1String("link"))
                QVERIFY(target.open(QIODevice::WriteOnly));
            target.close();
            QVERIFY(QFile::link(target.fileName(), dir + name));
        } else {
            QFile file(dir + name);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }

        service.loadMessages();
        // The event loop has not run in this test since the load, so a download that was started
        // is still listed here.
        QCOMPARE(ServiceInternals::downloaders(service).isEmpty(), present);
        QCOMPARE(ServiceInternals::messageList(service).first().imageLocalPath,
                 present ? dir + name : QString());
    }

    void sharedFileName_data()
    {
        QTest::addColumn<bool>("secondIsPage");
        QTest::newRow("two pictures") << false;
        QTest::newRow("picture then page") << true;
    }

    // Both URLs end in shared.png on different paths. The name is already taken when the second
    // message is handled, so no request goes to /b, and the bytes on disk are those from /a.
    void sharedFileName()
    {
        QFETCH(bool, secondIsPage);
        ServiceFixture fixture;
        fixture.server.setReply("GET", "/a/shared.png", body("first server"));
        fixture.server.setReply("GET", "/b/shared.png", body("second server"));
        TarnOperationMessageService& service = fixture.startService();
        service.setContext(QVariantMap());
        const QString dir = fixture.location.userDir();
        push(dir, imagePolicy("m1", fixture.server.url("/a/shared.png")));
        push(dir,
             secondIsPage ? pagePolicy("m2", fixture.server.url("/b/shared.png"))
                          : imagePolicy("m2", fixture.server.url("/b/shared.png")));

        service.loadMessages();
        QCOMPARE(ServiceInternals::downloaders(service).size(), 1);
        QVERIFY(settle(service));
        QTRY_VERIFY(ServiceInternals::downloaders(service).isEmpty());
        QCOMPARE(fixture.server.requestCount(), 1);
        QCOMPARE(readFile(dir + "shared.png"), QByteArray("first server"));

        // Only the first record gets the file; the second finds it at the next load.
        const QList<OperationMessage>& list = ServiceInternals::messageList(service);
        QCOMPARE(list.at(0).imageLocalPath, dir + "shared.png");
        QVERIFY(list.at(1).localPath().isEmpty());
        // Nothing is fetched this time: the file is now present, so the second message gets its
        // path from the directory and the request count stays at 1.
        service.loadMessages();
        QCOMPARE(ServiceInternals::messageList(service).at(1).localPath(), dir + "shared.png");
        QCOMPARE(fixture.server.requestCount(), 1);
    }

    void onlyACompleteAnswerIsStored_data()
    {
        QTest::addColumn<QString>("path"); // on the test server, or a whole URL
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("stored");
        // The bytes include a zero, so the length is given: eight signature bytes, the zero, a
        // space and "data" make 14. The stored file must match to the last byte.
        const QByteArray png("\x89PNG\r\n\x1a\n\x00 data", 14);
        QTest::newRow("ok") << "/page.html" << 200 << png << true;
        // An empty body with status 200 is a complete answer and gives a file of zero length.
        QTest::newRow("empty but complete") << "/page.html" << 200 << QByteArray() << true;
        QTest::newRow("error page") << "/page.html" << 404 << QByteArray("not found") << false;
        QTest::newRow("server error") << "/page.html" << 500 << QByteArray("error page") << false;
        QTest::newRow("redirect") << "/page.html" << 302 << QByteArray("moved") << false;
        // One byte over the limit, the smallest body that has to be refused.
        QTest::newRow("too large")
            << "/page.html" << 200 << QByteArray(int(TarnFileDownloader::MaxBytes) + 1, 'x')
            << false;
        // "cut" is a marker rather than a path; the test replaces it with the address of its own
        // socket server, whose port is known at run time.
        QTest::newRow("cut connection") << "cut" << 200 << QByteArray() << false;
        // For this scheme and the two below, a downloader is started as usual and ends without a
        // file, so the waiting and the retry further down apply to these rows too.
        QTest::newRow("file scheme") << "file:///etc/hostname" << 200 << QByteArray() << false;
        QTest::newRow("data scheme")
            << "data:text/html,<b>page.html</b>" << 200 << QByteArray() << false;
        QTest::newRow("ftp scheme") << "ftp://127.0.0.1/page.html" << 200 << QByteArray() << false;
    }

    void onlyACompleteAnswerIsStored()
    {
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(QByteArray, bytes);
        QFETCH(bool, stored);
        ServiceFixture fixture;
        fixture.server.setReply("GET", "/page.html", body(bytes, status));
        // Announces 100 000 bytes and closes after 1 000.
        QTcpServer cutter;
        // Without a port argument the system picks a free one, which serverPort reports below.
        QVERIFY(cutter.listen(QHostAddress::LocalHost));
        connect(&cutter, &QTcpServer::newConnection, &cutter, [&cutter] {
            while (QTcpSocket* socket = cutter.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                    // Answers once request data has arrived. disconnectFromHost sends what is
                    // still buffered before it closes, so the client does receive the header and
                    // the 1,000 bytes.
                    socket->readAll();
                    socket->write("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n");
                    socket->write(QByteArray(1000, 'x'));
                    socket->disconnectFromHost();
                });
            }
        });
        QString url = path.startsWith(QLatin1Char('/')) ? fixture.server.url(path) : path;
        if (path == QLatin1String("cut"))
            url = QStringLiteral("http://127.0.0.1:%1/page.html").arg(cutter.serverPort());

        TarnOperationMessageService& service = fixture.startService();
        service.setContext(QVariantMap {{"Account", "ann"}});
        const QString dir = fixture.location.userDir("ann");
        push(dir, pagePolicy("m1", url));
        const QString fileName = PolicyFormat::lastSegment(url);

        service.loadMessages();
        QVERIFY(settle(service));
        QTRY_VERIFY(ServiceInternals::downloaders(service).isEmpty());
        const QString name = ServiceInternals::messageList(service).first().urlFileName;
        QCOMPARE(name, fileName);
        // Nothing half-written is left behind, whatever the outcome.
        QStringList expectedFiles {"operationMessage.ini", "operationMessage_LOCHMSG.ini"};
        if (stored)
            expectedFiles << name;
        QStringList files = QDir(dir).entryList(QDir::Files | QDir::Hidden);
        // Both lists are sorted the same way, since entryList uses an order of its own.
        files.sort();
        expectedFiles.sort();
        QCOMPARE(files, expectedFiles);
        if (stored) {
            QCOMPARE(ServiceInternals::messageList(service).first().urlLocalPath, dir + name);
            QCOMPARE(readFile(dir + name), bytes);
            return;
        }
        QVERIFY(ServiceInternals::messageList(service).first().urlLocalPath.isEmpty());

        // The name is free again: the next load tries anew, and for a server
        // that has recovered the file arrives.
        const int webRequests = fixture.server.requestCount();
        // Affects the rows served from /page.html. The cut connection and the other schemes do not
        // reach this reply and fail a second time.
        fixture.server.setReply("GET", "/page.html", body("<p>page</p>"));
        service.loadMessages();
        QCOMPARE(ServiceInternals::downloaders(service).size(), 1);
        QVERIFY(settle(service));
        QTRY_VERIFY(ServiceInternals::downloaders(service).isEmpty());
        // Rows on the test server must show exactly one more request and the new content; for the
        // others it is enough that there is still no file.
        if (path.startsWith(QLatin1Char('/'))) {
            QCOMPARE(fixture.server.requestCount(), webRequests + 1);
            QCOMPARE(readFile(dir + name), QByteArray("<p>page</p>"));
        } else {
            QVERIFY(!QFileInfo::exists(dir + name));
        }
    }

    void hangingDownloadEndsAndIsRetried()
    {
        ServiceFixture fixture;
        // The reply comes after 4000 ms and the time-out is set to 300 ms. The limit of 3500 ms
        // checked below lies between them, so staying under it means the download did not end
        // through the server's answer.
        fixture.server.setReply("GET", "/pic.png", body("late", 200, 4000));
        TarnFileDownloader::setTimeoutForTesting(300);
        TarnOperationMessageService& service = fixture.startService();
        service.setContext(QVariantMap());
        const QString dir = fixture.location.userDir();
        push(dir, imagePolicy("m1", fixture.server.url("/pic.png")));

        service.loadMessages();
        QElapsedTimer waited;
        waited.start();
        QVERIFY(settle(service));
        // Ended by the time-out, long before the server would have answered.
        QVERIFY2(waited.elapsed() < 3500, qPrintable(QString::number(waited.elapsed())));
        QTRY_VERIFY(ServiceInternals::downloaders(service).isEmpty());
        QVERIFY(ServiceInternals::messageList(service).first().imageLocalPath.isEmpty());
        QVERIFY(!QFileInfo::exists(dir + "pic.png"));

        // The setting belongs to the class, not to one downloader or service, so it is put back
        // before the next load and does not carry over into later tests.
        TarnFileDownloader::setTimeoutForTesting(0);
        fixture.server.setReply("GET", "/pic.png", body("now"));
        service.loadMessages();
        QVERIFY(settle(service));
        QTRY_COMPARE(ServiceInternals::messageList(service).first().imageLocalPath,
                     dir + "pic.png");
        QCOMPARE(readFile(dir + "pic.png"), QByteArray("now"));
    }

    // The target path is formed when the download ends, so changing the account after the load is
    // enough to make the write fail, although the server answers properly.
    void failingWriteFreesTheName()
    {
        ServiceFixture fixture;
        fixture.server.setReply("GET", "/pic.png", body("bytes"));
        TarnOperationMessageService& service = fixture.startService();
        service.setContext(QVariantMap());
        push(fixture.location.userDir(), imagePolicy("m1", fixture.server.url("/pic.png")));
        service.loadMessages();
        // The account's directory does not exist when the download ends.
        service.setContext(QVariantMap {{"Account", "ghost"}});

        // Still listed after the change of account, so setContext does not cancel a running
        // download. The spy is attached before the event loop runs and cannot miss the signal.
        TarnFileDownloader* downloader = ServiceInternals::downloaders(service).value("pic.png");
        QVERIFY(downloader);
        QSignalSpy spy(downloader, &TarnFileDownloader::downloaded);
        QVERIFY(spy.wait(10000));
        QVERIFY(ServiceInternals::downloaders(service).isEmpty());
        QVERIFY(ServiceInternals::messageList(service).first().imageLocalPath.isEmpty());
        // The failed write must not create the missing directory. The check after it makes sure no
        // temporary file stays behind in the directory the load had used.
        QVERIFY(!QFileInfo::exists(fixture.location.messageRoot() + "ghost"));
        QCOMPARE(
            QDir(fixture.location.userDir()).entryList({".download-*"}, QDir::Files | QDir::Hidden),
            QStringList());

        // Back in a directory that exists, the next load fetches it again.
        service.setContext(QVariantMap());
        service.loadMessages();
        QVERIFY(settle(service));
        QTRY_COMPARE(ServiceInternals::messageList(service).first().imageLocalPath,
                     fixture.location.userDir() + "pic.png");
        // One request for the download that could not be written and one for the retry.
        QCOMPARE(fixture.server.requestCount(), 2);
    }

    // Before a context is set there is no user directory, and a store name joined to an empty path
    // would resolve against the current directory. The test puts a valid store there and expects
    // the service to ignore it.
    void nothingIsFetchedBeforeAContext()
    {
        ServiceFixture fixture;
        fixture.server.setDefaultReply(body("payload"));
        const QString cwd = QDir::currentPath();
        QTemporaryDir work;
        QVERIFY(QDir::setCurrent(work.path()));
        {
            // The pushed store under its bare name, where the host runs.
            push(work.path() + QLatin1Char('/'), imagePolicy("m1", fixture.server.url("/pic.png")));
            // Taken after the push, so the store itself is counted and any state, log or picture
            // file written later makes a difference.
            const QStringList before = filesUnder(work.path());
            TarnOperationMessageService& service = fixture.startService();
            service.loadMessages();
            QVERIFY(ServiceInternals::messageList(service).isEmpty());
            QVERIFY(ServiceInternals::downloaders(service).isEmpty());
            // Gives the event loop time to send a request, in case one had been started.
            QTest::qWait(100);
            QCOMPARE(filesUnder(work.path()), before);
            QCOMPARE(fixture.server.requestCount(), 0);
        }
        // The current directory belongs to the whole process. It is restored before the temporary
        // directory is deleted at the end of the function, so later tests do not run in a
        // directory that is gone.
        QVERIFY(QDir::setCurrent(cwd));
    }

    // The second column is the last segment of the URL, exactly as the message must report it,
    // even though no file may be stored under that name.
    void unsafeNameIsNeverWritten_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("name");
        // A backslash does not separate segments in the URL, so the whole text after /x/ is the
        // name. Windows would read it as a path two levels up.
        QTest::newRow("raw backslashes") << "/x/..\\..\\evil.png"
                                         << "..\\..\\evil.png";
        QTest::newRow("dot dot") << "/x/.."
                                 << "..";
        QTest::newRow("device") << "/x/con.png"
                                << "con.png";
        QTest::newRow("empty") << "/x/"
                               << "";
        // Differs from the module's own store in case alone, which is the same file on a file
        // system that ignores case.
        QTest::newRow("the message store") << "/x/OperationMessage.INI"
                                           << "OperationMessage.INI";
    }

    void unsafeNameIsNeverWritten()
    {
        QFETCH(QString, path);
        QFETCH(QString, name);
        ServiceFixture fixture;
        // The server would answer any path with content, so a missing file cannot be put down to a
        // failed request.
        fixture.server.setDefaultReply(body("payload"));
        TarnOperationMessageService& service = fixture.startService();
        service.setContext(QVariantMap());
        const QString dir = fixture.location.userDir();
        push(dir, imagePolicy("m1", fixture.server.url(path)));

        service.loadMessages();
        QCOMPARE(ServiceInternals::messageList(service).first().imageFileName, name);
        // Taken after the load, which writes the state store itself. The search covers the whole
        // data home, so a file that landed outside the user's directory would be noticed too.
        const QStringList before = filesUnder(fixture.location.dataHome());
        // Returns at once if nothing is running, which the request count of 0 at the end confirms.
        QVERIFY(settle(service));
        QCOMPARE(filesUnder(fixture.location.dataHome()), before);
        QVERIFY(ServiceInternals::messageList(service).first().imageLocalPath.isEmpty());
        // A name that could not be kept is not fetched at all.
        QVERIFY(!ServiceInternals::downloaders(service).contains(name));
        QCOMPARE(fixture.server.requestCount(), 0);
    }

    void downloadOutlivesReloadAndAccountSwitch()
    {
        ServiceFixture fixture;
        // The delay of 300 ms keeps the download running through the change of account and the
        // second load.
        fixture.server.setReply("GET", "/slow.png", body("slow", 200, 300));
        TarnOperationMessageService& service = fixture.startService();
        service.setContext(QVariantMap());
        push(fixture.location.userDir(), imagePolicy("m1", fixture.server.url("/slow.png")));
        push(fixture.location.userDir("bob"), imagePolicy("m1", fixture.server.url("/slow.png")));

        service.loadMessages();
        TarnFileDownloader* downloader = ServiceInternals::downloaders(service).value("slow.png");
        QVERIFY(downloader);
        QSignalSpy spy(downloader, &TarnFileDownloader::downloaded);
        service.setContext(QVariantMap {{"Account", "bob"}});
        service.loadMessages();
        // The second load finds slow.png already on its way and starts nothing new; the pointer
        // comparison shows it is the same downloader and not a replacement.
        QCOMPARE(ServiceInternals::downloaders(service).size(), 1);
        QCOMPARE(ServiceInternals::downloaders(service).value("slow.png"), downloader);

        QVERIFY(spy.wait(10000));
        QTRY_VERIFY(ServiceInternals::downloaders(service).isEmpty());
        QCOMPARE(fixture.server.requestCount(), 1);
        // The path is formed when the download ends, with the account of that moment.
        QCOMPARE(readFile(fixture.location.userDir("bob") + "slow.png"), QByteArray("slow"));
        QVERIFY(!QFileInfo::exists(fixture.location.userDir() + "slow.png"));
        // The list now holds bob's message, loaded while the download was running. It still
        // receives the path, so the result goes to the current list and not to the one that
        // started the download.
        QCOMPARE(ServiceInternals::messageList(service).first().imageLocalPath,
                 fixture.location.userDir("bob") + "slow.png");
    }
};

QTEST_GUILESS_MAIN(tst_MessageDownloads)
#include "tst_messagedownloads.moc"
