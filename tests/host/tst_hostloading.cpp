// A host program: built against the public headers only, it creates its
// application object, writes its Config/OperationServerConfig.ini and loads
// the built module with QLibrary, as a real host does.

#include <TarnOperationMessage64/ITarnOperationMessageService.h>
#include <TarnOperationMessage64/ITarnUserActionCurWid.h>

#include "HostModule.h"
#include "TestDataLocation.h"
#include "TestWindows.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>
#include <QWidget>
#include <QtTest>

#include <memory>

// A host main window that names itself to the module.
class HostWindow : public QWidget, public ITarnUserActionCurWid
{
    Q_OBJECT
public:
    QString widId() override { return QStringLiteral("HOSTWIN"); }
};

class tst_HostLoading : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestDataLocation> m_location;
    QLibrary m_library;
    GetOperationMessageServiceFunction m_entry = nullptr;

    QByteArray logText() const
    {
        QFile file(m_location->messageRoot() + QStringLiteral("messageLog.txt"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private slots:
    void initTestCase()
    {
        m_location.reset(new TestDataLocation);
        HostModule::writeConfig({{"LogEnable", "true"}});
        QString error;
        m_entry = HostModule::load(m_library, &error);
        QVERIFY2(m_entry, qPrintable(error));
    }

    void oneServiceForEveryCall()
    {
        ITarnOperationMessageService* first = m_entry();
        QVERIFY(first);
        QCOMPARE(m_entry(), first);
        QCOMPARE(m_entry(), first);
    }

    void onlyTheEntryPointIsExported()
    {
        // Internal names of the module must not resolve from outside.
        QVERIFY(!m_library.resolve("_ZN27TarnOperationMessageServiceC1Ev"));
        QVERIFY(!m_library.resolve("_ZN21OperationServerConfig8instanceEv"));
    }

    void configurationWasReadAtLoad()
    {
        // LogEnable from the host's Config/ file: the log file exists once
        // the service is up, and an empty context leaves the service alive.
        ITarnOperationMessageService* service = m_entry();
        service->setContext(QVariant(42));
        QVERIFY(QFile::exists(m_location->messageRoot() + QStringLiteral("messageLog.txt")));
    }

    void hostWindowIsCastInsideTheModule()
    {
        // A policy bound to the button of a host window; the log then names the
        // url that the module built from the window's widId().
        const QString userDir = m_location->userDir();
        const QJsonObject policy {
            {"id", "host-1"},
            {"matchCount", 5},
            {"from", 0},
            {"end", double(QDateTime::currentMSecsSinceEpoch() + 3600 * 1000)},
            {"createdAt", 1},
            {"fncodeList", QJsonObject {{"describe", "HOSTWIN--QPushButton-Go"}, {"fncode", "F1"}}},
            {"window", QJsonObject {{"pushType", "login_user"}, {"border", false}}},
            {"image", "http://127.0.0.1:9/none.png"}};
        {
            QSettings pushed(userDir + QStringLiteral("operationMessage_LOCHMSG.ini"),
                             QSettings::IniFormat);
            pushed.setValue(QStringLiteral("host-1"),
                            QJsonDocument(policy).toJson(QJsonDocument::Compact));
        }

        ITarnOperationMessageService* service = m_entry();
        service->setContext(QVariantMap {{"Account", ""}});
        service->loadMessages();
        service->startMonitoring();

        HostWindow window;
        auto* layout = new QVBoxLayout(&window);
        auto* button = new QPushButton(QStringLiteral("Go"));
        layout->addWidget(button);
        QVERIFY(TestWindows::showActive(&window));
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_VERIFY2(logText().contains("action = HOSTWIN--QPushButton-Go    fncode = F1"),
                     logText().constData());
    }
};

QTEST_MAIN(tst_HostLoading)
#include "tst_hostloading.moc"
