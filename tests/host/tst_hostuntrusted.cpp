// What a server or the pushing component sends is data, never a command: as a
// host, with the built module loaded with QLibrary, policies name files of
// other schemes, broken answers and the module's own files, and the context
// holds characters of the report's format. Nothing may be fetched, kept,
// shown or deleted that should not, and no report field may be forged.

#include <TarnOperationMessage64/ITarnOperationMessageService.h>

#include "HostFixture.h"
#include "HostTestWidgets.h"
#include "TestContent.h"

#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

// The test slots share one service and one window and run in declaration order.
// nothingHappensBeforeAContext comes first on purpose: it checks the service before a context is
// set, then sets the context, starts monitoring and fills m_userDir for the two tests that follow.
class tst_HostUntrusted : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<HostFixture> m_host;
    std::unique_ptr<HostWindow> m_window;
    // Directory of account "ann", empty until the first test has set the context. File names are
    // appended to it directly, so it must end with a slash.
    QString m_userDir;
    // Numbers the data rows, so that each gets its own button text and message id: U1 with u-U1,
    // then U2 with u-U2.
    int m_next = 0;

    QPushButton* addButton(const QString& text) { return m_window->addButton(text); }
    // QVERIFY only leaves this helper: a failed click is recorded, but the calling test goes on.
    void click(QPushButton* button) { QVERIFY(m_window->click(button)); }

    int popupCount() const { return HostTest::windowsOf("TarnOperationGraphPopup").size(); }

    // A closed popup may leave the list only after the event loop has run, so the count is polled.
    void closePopups()
    {
        for (QWidget* popup : HostTest::windowsOf("TarnOperationGraphPopup"))
            popup->close();
        QTRY_COMPARE(popupCount(), 0);
    }

private slots:
    void initTestCase()
    {
        m_host.reset(new HostFixture);
        m_host->server.setReply("POST", "/read", HostTest::answer(R"({"code":0})"));
        QString error;
        QVERIFY2(m_host->load({{"OperationMessageServer", m_host->server.baseUrl()},
                               {"ReadReportCode", "24680"}},
                              &error),
                 qPrintable(error));
        m_window.reset(new HostWindow);
        new QVBoxLayout(m_window.get());
        m_window->resize(400, 300);
        m_window->show();
        QVERIFY(m_window->activate());
    }

    // The window goes first, while the host that loaded the module still exists.
    void cleanupTestCase()
    {
        m_window.reset();
        m_host.reset();
    }

    // Runs after each data row too, so request counts and popup counts start from zero in the next
    // one.
    void cleanup()
    {
        closePopups();
        m_host->server.clearRequests();
    }

    void nothingHappensBeforeAContext()
    {
        // The host runs somewhere with a pushed store under the bare name.
        QTemporaryDir work;
        const QString cwd = QDir::currentPath();
        QVERIFY(QDir::setCurrent(work.path()));
        HostTest::push(work.path() + "/",
                       HostTest::imagePolicy("early", "%--QPushButton-Early", "FEARLY",
                                             m_host->server.url("/files/early.png"), 0, 100));
        // Listed after the push, so the pushed store is part of the baseline. Hidden files count
        // as well.
        const QStringList before = QDir(work.path()).entryList(QDir::Files | QDir::Hidden);
        m_host->service->loadMessages();
        m_host->service->startMonitoring();
        QPushButton* button = addButton("Early");
        click(button);
        // Something that must not happen cannot be polled for; a fixed wait gives a wrong fetch
        // time to show up.
        QTest::qWait(200);
        QCOMPARE(QDir(work.path()).entryList(QDir::Files | QDir::Hidden), before);
        QCOMPARE(m_host->server.requestCount(), 0);
        QCOMPARE(popupCount(), 0);
        QVERIFY(QDir::setCurrent(cwd));

        // The values carry separators of the report: an extra gid field, a quote that would end
        // the JSON string and add a second cloudVer, and the characters %, + and =.
        // reportFieldsCannotBeForged checks how they arrive.
        m_host->service->setContext(QVariantMap {{"Account", "ann"},
                                                 {"MossID", "u&gid=forged"},
                                                 {"Version", "6.2\",\"cloudVer\":\"0"},
                                                 {"Location", "50% + 1 = 2"}});
        m_userDir = m_host->location.userDir("ann");
    }

    void untrustedFilesAreNeitherKeptNorShown_data()
    {
        QTest::addColumn<QString>("url"); // "/..." on the test server
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("name"); // the local file name that must not appear

        // The test replaces %1 with the path of its temporary directory.
        QTest::newRow("file scheme") << "file://%1/secret.png" << 200 << "secret.png";
        // The name is what follows the last slash of the url.
        QTest::newRow("data scheme")
            << "data:image/png;base64,iVBORw0KGgo=" << 200 << "png;base64,iVBORw0KGgo=";
        // Both error rows still deliver a valid image, so only the status can be the reason to
        // refuse it.
        QTest::newRow("error page") << "/files/missing.png" << 404 << "missing.png";
        QTest::newRow("server error") << "/files/broken.png" << 500 << "broken.png";
        QTest::newRow("the message store")
            << "/files/operationMessage.ini" << 200 << "operationMessage.ini";
        // Where file names ignore case, this is the same file as operationMessage_LOCHMSG.ini.
        QTest::newRow("the pushed store in capitals")
            << "/files/OPERATIONMESSAGE_LOCHMSG.INI" << 200 << "OPERATIONMESSAGE_LOCHMSG.INI";
    }

    void untrustedFilesAreNeitherKeptNorShown()
    {
        QFETCH(QString, url);
        QFETCH(int, status);
        QFETCH(QString, name);
        // A local file the policy points at.
        QTemporaryDir outside;
        QFile secret(outside.path() + "/secret.png");
        QVERIFY(secret.open(QIODevice::WriteOnly));
        secret.write(TestContent::pngBytes());
        secret.close();
        // Server paths get a scripted reply and the full address, the file url gets the directory,
        // and the data url stays as it is.
        if (url.startsWith(QLatin1Char('/'))) {
            m_host->server.setReply(
                "GET", url, HostTest::answer(TestContent::pngBytes(), "image/png", 0, status));
            url = m_host->server.url(url);
        } else if (url.contains("%1")) {
            url = url.arg(outside.path());
        }

        const QString text = QStringLiteral("U%1").arg(++m_next);
        const QString id = "u-" + text;
        QPushButton* button = addButton(text);
        HostTest::push(
            m_userDir,
            HostTest::imagePolicy(id, "%--QPushButton-" + text, "F" + text, url, 0, 100));
        m_host->service->loadMessages();
        // Read after the load, so that whatever the load itself does to the store does not count
        // as a change.
        const QByteArray pushedStore = [this] {
            QFile f(m_userDir + "operationMessage_LOCHMSG.ini");
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        QTest::qWait(300);
        click(button);
        QCOMPARE(popupCount(), 0);
        QCOMPARE(m_host->server.requestCount("/read"), 0);

        // Nothing of it kept, and the module's own files are untouched.
        QStringList files = QDir(m_userDir).entryList(QDir::Files | QDir::Hidden);
        // Names of the module's own files may be present by right; for those rows the content
        // checks below decide.
        QVERIFY2(!files.contains(name, Qt::CaseSensitive) || name.startsWith("operation")
                     || name.startsWith("OPERATION"),
                 qPrintable(files.join(',')));
        QVERIFY(QDir(m_userDir).entryList({".download-*"}, QDir::Files | QDir::Hidden).isEmpty());
        // Had the image replaced the store, this row's id could not be read from it.
        QSettings store(m_userDir + "operationMessage.ini", QSettings::IniFormat);
        QVERIFY(store.contains(id));
        QFile pushed(m_userDir + "operationMessage_LOCHMSG.ini");
        QVERIFY(pushed.open(QIODevice::ReadOnly));
        QCOMPARE(pushed.readAll(), pushedStore);
        QVERIFY(secret.exists());
    }

    void reportFieldsCannotBeForged()
    {
        m_host->server.setReply("GET", "/files/fine.png",
                                HostTest::answer(TestContent::pngBytes(), "image/png"));
        QPushButton* button = addButton("Fine");
        HostTest::push(m_userDir,
                       HostTest::imagePolicy("fine&type=click", "%--QPushButton-Fine", "FFINE",
                                             m_host->server.url("/files/fine.png"), 0, 100));
        m_host->service->loadMessages();
        // The click has to wait until the image is kept, since the popup is expected right after
        // it.
        QTRY_VERIFY(QFile::exists(m_userDir + "fine.png"));
        click(button);
        QCOMPARE(popupCount(), 1);
        QTRY_COMPARE(m_host->server.requestCount("/read"), 1);
        const QByteArray body = m_host->server.requests("/read").first().body;
        // The id "fine&type=click" arrives as fine%26type%3Dclick. Within client the quotes of
        // Version are escaped for JSON, and the location "50% + 1 = 2" becomes 50%25 %2B 1 %3D 2,
        // with its blanks left alone.
        QCOMPARE(body,
                 QByteArray("id=fine%26type%3Dclick&gid=u%26gid%3Dforged&type=open&client={"
                            "\"clientVer\":\"6.2\\\",\\\"cloudVer\\\":\\\"0\",\"cloudVer\":\"\","
                            "\"location\":\"50%25 %2B 1 %3D 2\"}&loch=true"));
        // Every field once, as the server splits them.
        QCOMPARE(body.count("&"), 4);
    }
};

QTEST_MAIN(tst_HostUntrusted)
#include "tst_hostuntrusted.moc"
