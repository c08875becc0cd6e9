// End to end, as a host: a web page message bound to a real button, its page
// downloaded from a local HTTP server and shown in the module's web popup.

#include <TarnOperationMessage64/ITarnOperationMessageService.h>

#include "HostModule.h"
#include "HostTestWidgets.h"
#include "TestDataLocation.h"
#include "TestHttpServer.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

#include <unistd.h>

#include <memory>

class tst_E2eWebPopup : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestDataLocation> m_location;
    std::unique_ptr<TestHttpServer> m_server;
    QLibrary m_library;
    ITarnOperationMessageService* m_service = nullptr;

private slots:
    void initTestCase()
    {
        // Chromium refuses its sandbox as root; normal users keep it.
        if (geteuid() == 0)
            qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        m_location.reset(new TestDataLocation);
        m_server.reset(new TestHttpServer);
        QVERIFY(m_server->isListening());
        m_server->setReply("POST", "/read", HostTest::answer(R"({"code":0})"));
        m_server->setReply(
            "GET", "/pages/notice.html",
            HostTest::answer("<html><body><p>Release notes</p></body></html>", "text/html", 0));
        HostModule::writeConfig({{"OperationMessageServer", m_server->baseUrl()}});
        QString error;
        const GetOperationMessageServiceFunction entry = HostModule::load(m_library, &error);
        QVERIFY2(entry, qPrintable(error));
        m_service = entry();
    }

    void pageMessageOpensTheWebPopup()
    {
        const QString userDir = m_location->userDir("web");
        QJsonObject policy
            = HostTest::imagePolicy("page-1", "%--QPushButton-News", "FNEWS", QString(), 0, 100);
        QJsonObject window = policy.value("window").toObject();
        window.insert("border", true);
        window.insert("name", "Quarterly notice");
        window.insert("url", m_server->url("/pages/notice.html"));
        policy.insert("window", window);
        HostTest::push(userDir, policy);

        m_service->setContext(QVariantMap {{"Account", "web"}, {"MossID", "W1"}});
        m_service->loadMessages();
        m_service->startMonitoring();
        QTRY_VERIFY(QFile::exists(userDir + "notice.html"));

        HostWindow host;
        auto* layout = new QVBoxLayout(&host);
        auto* button = new QPushButton("News");
        layout->addWidget(button);
        host.show();
        QVERIFY(host.activate());
        QTest::mouseClick(button, Qt::LeftButton);

        const QList<QWidget*> popups = HostTest::windowsOf("TarnOperationGraphTextPopup");
        QCOMPARE(popups.size(), 1);
        auto* title = popups.first()->findChild<QLabel*>("titleLabel");
        QVERIFY(title);
        QCOMPARE(title->text().trimmed(), QStringLiteral("Quarterly notice"));
        QTRY_COMPARE(m_server->requestCount("/read"), 1);
        QVERIFY(m_server->requests("/read").first().body.startsWith("id=page-1&gid=W1&type=open&"));

        auto* close = popups.first()->findChild<QPushButton*>("closeButton");
        QVERIFY(close);
        QTest::mouseClick(close, Qt::LeftButton);
        QTRY_COMPARE(m_server->requestCount("/read"), 2);
        QVERIFY(m_server->requests("/read").at(1).body.startsWith("id=page-1&gid=W1&type=close&"));
        QTRY_VERIFY(HostTest::windowsOf("TarnOperationGraphTextPopup").isEmpty());
        QTRY_VERIFY(!QFile::exists(userDir + "notice.html"));
    }
};

QTEST_MAIN(tst_E2eWebPopup)
#include "tst_e2e_webpopup.moc"
