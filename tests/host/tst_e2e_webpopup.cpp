// End to end, as a host: a web page message bound to a real button, its page
// downloaded from a local HTTP server and shown in the module's web popup.

#include <TarnOperationMessage64/ITarnOperationMessageService.h>

#include "HostFixture.h"
#include "HostTestWidgets.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

// Runs one web page message through its whole life: the policy is pushed, the page downloaded, a
// click on the bound button opens the popup, and its close button ends it. The local server
// supplies the page and records the open and close reports. The module reads the policy in
// loadMessages(), so the policy must be in the store and the context set before that call.
class tst_E2eWebPopup : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<HostFixture> m_host;

private slots:
    void initTestCase()
    {
        m_host.reset(new HostFixture);
        QVERIFY(m_host->server.isListening());
        m_host->server.setReply("POST", "/read", HostTest::answer(R"({"code":0})"));
        m_host->server.setReply(
            "GET", "/pages/notice.html",
            HostTest::answer("<html><body><p>Release notes</p></body></html>", "text/html", 0));
        QString error;
        QVERIFY2(m_host->load({{"OperationMessageServer", m_host->server.baseUrl()}}, &error),
                 qPrintable(error));
    }

    void pageMessageOpensTheWebPopup()
    {
        const QString userDir = m_host->location.userDir("web");
        QJsonObject policy
            = HostTest::imagePolicy("page-1", "%--QPushButton-News", "FNEWS", QString(), 0, 100);
        // toObject() returns a copy, so the changed window object has to be put back into the
        // policy. The image URL is empty; the page's address comes from the window's url.
        QJsonObject window = policy.value("window").toObject();
        window.insert("border", true);
        window.insert("name", "Quarterly notice");
        window.insert("url", m_host->server.url("/pages/notice.html"));
        policy.insert("window", window);
        HostTest::push(userDir, policy);

        m_host->service->setContext(QVariantMap {{"Account", "web"}, {"MossID", "W1"}});
        m_host->service->loadMessages();
        m_host->service->startMonitoring();
        // The page is stored under the last part of its URL. The click has to wait for it.
        QTRY_VERIFY(QFile::exists(userDir + "notice.html"));

        HostWindow host;
        auto* layout = new QVBoxLayout(&host);
        auto* button = new QPushButton("News");
        // The layout hands the button to the host window, which then owns it.
        layout->addWidget(button);
        host.show();
        QVERIFY(host.activate());
        QTest::mouseClick(button, Qt::LeftButton);

        const QList<QWidget*> popups = HostTest::windowsOf("TarnOperationGraphTextPopup");
        QCOMPARE(popups.size(), 1);
        auto* title = popups.first()->findChild<QLabel*>("titleLabel");
        QVERIFY(title);
        QCOMPARE(title->text().trimmed(), QStringLiteral("Quarterly notice"));
        QTRY_COMPARE(m_host->server.requestCount("/read"), 1);
        // gid is the MossID from the context. The client details that follow are left out of the
        // comparison.
        QVERIFY(m_host->server.requests("/read").first().body.startsWith(
            "id=page-1&gid=W1&type=open&"));

        auto* close = popups.first()->findChild<QPushButton*>("closeButton");
        QVERIFY(close);
        QTest::mouseClick(close, Qt::LeftButton);
        // The count includes the open report, so the close report is the second request, at index
        // 1.
        QTRY_COMPARE(m_host->server.requestCount("/read"), 2);
        QVERIFY(
            m_host->server.requests("/read").at(1).body.startsWith("id=page-1&gid=W1&type=close&"));
        QTRY_VERIFY(HostTest::windowsOf("TarnOperationGraphTextPopup").isEmpty());
        // The downloaded page is expected to be deleted after closing.
        QTRY_VERIFY(!QFile::exists(userDir + "notice.html"));
    }
};

QTEST_MAIN(tst_E2eWebPopup)
#include "tst_e2e_webpopup.moc"
