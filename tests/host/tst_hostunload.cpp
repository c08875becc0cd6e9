// A host that frees the module while its application keeps running: the
// module's code is unmapped, so nothing of it may still be reached from the
// host's event loop or from replies under way.

#include <TarnOperationMessage64/ITarnOperationMessageService.h>

#include "HostModule.h"
#include "HostTestWidgets.h"
#include "TestDataLocation.h"
#include "TestHttpServer.h"

#include <QComboBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QVBoxLayout>
#include <QtTest>

class tst_HostUnload : public QObject
{
    Q_OBJECT

private slots:
    void hostRunsOnAfterTheModuleIsFreed_data()
    {
        QTest::addColumn<bool>("reportUnderWay");
        QTest::newRow("monitoring") << false;
        QTest::newRow("usage report under way") << true;
    }

    void hostRunsOnAfterTheModuleIsFreed()
    {
        QFETCH(bool, reportUnderWay);
        TestDataLocation location;
        TestHttpServer server;
        QVERIFY(server.isListening());
        // Answered only after the module is gone.
        const ScriptedReply late = HostTest::answer("{}", "application/json", 500);
        server.setReply(QStringLiteral("PUT"), QStringLiteral("/usage"), late);
        server.setReply(QStringLiteral("GET"), QStringLiteral("/host"), late);
        HostModule::writeConfig({{"LogEnable", "true"},
                                 {"PrecisePushLogServer", server.url(QStringLiteral("/usage"))}});

        QLibrary library;
        QString error;
        GetOperationMessageServiceFunction entry = HostModule::load(library, &error);
        QVERIFY2(entry, qPrintable(error));
        ITarnOperationMessageService* service = entry();
        service->setContext(QVariantMap {{"Account", "ann"}});
        service->loadMessages();
        service->startMonitoring();

        HostWindow window;
        auto* layout = new QVBoxLayout(&window);
        auto* button = new QPushButton(QStringLiteral("Go"));
        auto* combo = new QComboBox;
        combo->addItems({QStringLiteral("a"), QStringLiteral("b")});
        layout->addWidget(button);
        layout->addWidget(combo);
        window.show();
        QVERIFY(window.activate());
        QSignalSpy clicked(button, &QPushButton::clicked);
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(clicked.count(), 1);

        if (reportUnderWay) {
            service->sendPrecisePushLog(QStringLiteral("p"), QStringLiteral("1"),
                                        QStringLiteral("d"));
            QTRY_COMPARE(server.requestCount(QStringLiteral("/usage")), 1);
        }

        QVERIFY(library.unload());
        QVERIFY(!library.isLoaded());

        // Deferred deletions, events for watched and new controls, and the
        // answer to a report sent before, all come without the module.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(clicked.count(), 2);
        combo->setCurrentIndex(1);
        auto* tabs = new QTabBar;
        tabs->addTab(QStringLiteral("one"));
        tabs->addTab(QStringLiteral("two"));
        layout->addWidget(tabs);
        tabs->show();
        tabs->setCurrentIndex(1);
        QVERIFY(QTest::qWaitForWindowExposed(tabs));

        QNetworkAccessManager hostManager;
        QNetworkReply* hostReply
            = hostManager.get(QNetworkRequest(QUrl(server.url(QStringLiteral("/host")))));
        QSignalSpy finished(hostReply, &QNetworkReply::finished);
        QVERIFY(finished.wait());
        QCOMPARE(combo->currentText(), QStringLiteral("b"));
    }
};

QTEST_MAIN(tst_HostUnload)
#include "tst_hostunload.moc"
