// Without "ExplorerEnable" the module makes none of the explorer's objects and writes
// no record lines: a host that never asks for it pays nothing for it.

#include <TarnOperationMessage64/ITarnOperationMessageService.h>

#include "HostModule.h"
#include "HostTestWidgets.h"
#include "TestDataLocation.h"

#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

// Loads the built module with its log on and the explorer switched off, then drives it like a
// host: context, messages, monitoring, and one real click in a visible window. After that it looks
// for the explorer's two object names among the application's widgets and for record lines in the
// log. The library loaded in initTestCase stays in m_library for the test that follows.
class tst_ExplorerOff : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestDataLocation> m_location;
    QLibrary m_library;

    static QList<QWidget*> explorerWidgets()
    {
        QList<QWidget*> found;
        for (QWidget* widget : QApplication::allWidgets()) {
            const QString name = widget->objectName();
            if (name == QLatin1String("TarnControlExplorer")
                || name == QLatin1String("TarnControlOutline"))
                found.append(widget);
        }
        return found;
    }

private slots:
    void initTestCase()
    {
        m_location.reset(new TestDataLocation);
        HostModule::writeConfig({{"LogEnable", "true"}, {"ExplorerEnable", "0"}});
        QString error;
        const GetOperationMessageServiceFunction entry = HostModule::load(m_library, &error);
        QVERIFY2(entry, qPrintable(error));
    }

    void switchedOffMakesNothingAndLogsNoRecords()
    {
        // The entry point was held in a local of initTestCase, so it is resolved again from the
        // loaded library. Qt Test skips this function when initTestCase fails.
        auto* service = reinterpret_cast<GetOperationMessageServiceFunction>(
            m_library.resolve("getOperationMessageService"))();
        QVERIFY(service);
        service->setContext(QVariantMap {{"Account", "off"}});
        service->loadMessages();
        service->startMonitoring();

        HostWindow window;
        auto* button = new QPushButton("Go", &window);
        new QVBoxLayout(&window);
        window.layout()->addWidget(button);
        QVERIFY(window.activate());
        QTest::mouseClick(button, Qt::LeftButton);
        QTest::qWait(50);

        QVERIFY(explorerWidgets().isEmpty());
        QFile log(m_location->messageRoot() + "messageLog.txt");
        // The log has to open, so that finding no record line in it means something.
        QVERIFY(log.open(QIODevice::ReadOnly));
        QVERIFY(!log.readAll().contains("record = "));
    }
};

QTEST_MAIN(tst_ExplorerOff)
#include "tst_explorer_off.moc"
