/*
 * Checks what the manager does above the single kinds: which widgets it hands to which kind, whose
 * id opens the url, how lookups run across kinds, and what remains once it is destroyed. Showing a
 * widget offers it to the kinds, while activating a window that implements the host interface
 * makes that window current until it leaves, dies or is replaced. The fixture installs a manager
 * before each test. Tests that need widgets on screen before the start, or no fixture manager at
 * all, call cleanup() themselves and, where needed, init() again.
 */
#include "ControlTestWidgets.h"

#include "controls/ModuleObjects.h"
#include "controls/TarnBaseControl.h"
#include "controls/TarnControlManger.h"
#include "service/TarnOperationMessageService.h"

#include "ServiceInternals.h"

#include "TestDataLocation.h"
#include "TestWindows.h"

#include <TarnOperationMessage64/TarnHostEvents.h>

#include <QComboBox>
#include <QPointer>
#include <QSignalSpy>
#include <QTabBar>
#include <QtTest>

#include <memory>

// The manager installed on the application: discovery of shown widgets, the current host
// window and the lookups across kinds.
class tst_ControlManager : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void reportsClickWithCurrentWindowAndWindowName();
    void offersShownWidgetsToEveryKind_data();
    void offersShownWidgetsToEveryKind();
    void widgetsVisibleAtStartAreWatchedOnce();
    void moduleWindowsAreNotWatched();
    void currentWidgetFollowsInterfaceWindows();
    void leaveEventClearsOnlyTheCurrentWidget();
    void destroyingCurrentWidgetClearsIt();
    void looksUpAcrossKindsInKindOrder();
    void destroyedManagerStopsMonitoring();
    void serviceStartsMonitoring();

private:
    // Report i must exist; argument 2 is the url, after the begin and end times.
    QString urlOf(int i) const { return m_spy->at(i).at(2).toString(); }
    std::unique_ptr<TarnControlManger> m_manager;
    std::unique_ptr<QSignalSpy> m_spy;
};

namespace {
enum class WidgetType { Plain, PushButton, ComboBox, TabBar, Custom, CustomButton };
}
Q_DECLARE_METATYPE(WidgetType)

void tst_ControlManager::init()
{
    m_manager = std::make_unique<TarnControlManger>();
    m_manager->init();
    m_spy = std::make_unique<QSignalSpy>(m_manager.get(), &TarnControlManger::sendUserActionLog);
}

void tst_ControlManager::cleanup()
{
    // Some tests call this early to get rid of the manager. When the framework then calls it
    // again, both pointers may already be null and the resets do nothing.
    m_spy.reset();
    m_manager.reset();
}

void tst_ControlManager::reportsClickWithCurrentWindowAndWindowName()
{
    HostWindow host(QStringLiteral("A"));
    QVERIFY(TestWindows::showActive(&host));
    auto* dialog = new TarnOptionDialog(&host);
    // The button sits one plain widget below the dialog, as the window name is looked for along
    // the whole parent chain and not just in the direct parent.
    auto* ok = new QPushButton(QStringLiteral("OK"), new QWidget(dialog));
    // The dialog does not implement the host interface: A stays current.
    QVERIFY(TestWindows::showActive(dialog));
    QCOMPARE(m_manager->curWidId(), QStringLiteral("A"));

    QTest::mouseClick(ok, Qt::LeftButton);
    QCOMPARE(m_spy->count(), 1);
    QCOMPARE(urlOf(0), QStringLiteral("A-TarnOptionDialog-QPushButton-OK"));
}

void tst_ControlManager::offersShownWidgetsToEveryKind_data()
{
    // Kind order: button, action, combo box, custom, tab bar.
    QTest::addColumn<WidgetType>("type");
    // The flags follow the order of controlKinds(). The action kind takes every type listed here,
    // plain widgets included, since any widget can hold actions.
    QTest::addColumn<QVector<bool>>("takenBy");
    QTest::newRow("plain widget") << WidgetType::Plain
                                  << QVector<bool> {false, true, false, false, false};
    QTest::newRow("push button") << WidgetType::PushButton
                                 << QVector<bool> {true, true, false, false, false};
    QTest::newRow("combo box") << WidgetType::ComboBox
                               << QVector<bool> {false, true, true, false, false};
    QTest::newRow("tab bar") << WidgetType::TabBar
                             << QVector<bool> {false, true, false, false, true};
    QTest::newRow("custom control")
        << WidgetType::Custom << QVector<bool> {false, true, false, true, false};
    QTest::newRow("custom button")
        << WidgetType::CustomButton << QVector<bool> {true, true, false, true, false};
}

void tst_ControlManager::offersShownWidgetsToEveryKind()
{
    QFETCH(WidgetType, type);
    QFETCH(QVector<bool>, takenBy);
    QWidget window;
    QWidget* widget = nullptr;
    switch (type) {
    case WidgetType::Plain:
        widget = new QWidget(&window);
        break;
    case WidgetType::PushButton:
        widget = new QPushButton(&window);
        break;
    case WidgetType::ComboBox:
        widget = new QComboBox(&window);
        break;
    case WidgetType::TabBar:
        widget = new QTabBar(&window);
        break;
    case WidgetType::Custom:
        widget = new HostCustomControl(QString(), &window);
        break;
    case WidgetType::CustomButton:
        widget = new HostCustomButton(QString(), &window);
        break;
    }
    const QList<TarnBaseControl*> kinds = m_manager->controlKinds();
    // Each row lists five flags, so the count is settled before at(k) indexes them below.
    QCOMPARE(kinds.size(), 5);
    for (TarnBaseControl* kind : kinds)
        QVERIFY(!kind->controls().contains(widget));

    // Shown, hidden and shown again: still watched once by each kind that takes it.
    window.show();
    window.hide();
    window.show();
    for (int k = 0; k < kinds.size(); ++k)
        QCOMPARE(kinds.at(k)->controls().count(widget), takenBy.at(k) ? 1 : 0);

    // The watch lists must drop the object on its destruction. From here on the pointer is
    // dangling, so it is only compared and never followed.
    delete widget;
    for (TarnBaseControl* kind : kinds)
        QVERIFY(!kind->controls().contains(widget));
}

void tst_ControlManager::widgetsVisibleAtStartAreWatchedOnce()
{
    // Removes the fixture's manager, so that the widgets are already on screen when init() builds
    // a new one.
    cleanup();
    HostWindow window(QStringLiteral("MAIN"));
    auto* button = new QPushButton(QStringLiteral("Early"), &window);
    auto* hidden = new QPushButton(QStringLiteral("Hidden"), &window);
    hidden->hide();
    QVERIFY(TestWindows::showActive(&window));
    init();

    // Watched, and the active window is the current widget.
    TarnBaseControl* buttons = m_manager->controlKinds().at(0);
    // This compares the whole list: the hidden button exists under the same window, but it must
    // stay out until its own show() further down.
    QCOMPARE(buttons->controls(), QList<QObject*> {button});
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(m_spy->count(), 1);
    QCOMPARE(urlOf(0), QStringLiteral("MAIN--QPushButton-Early"));

    // Shown again it stays watched once: one click, one report.
    window.hide();
    window.show();
    hidden->show();
    QCOMPARE(buttons->controls().count(button), 1);
    QCOMPARE(buttons->controls().count(hidden), 1);
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(m_spy->count(), 2);
}

void tst_ControlManager::moduleWindowsAreNotWatched()
{
    cleanup();
    // One of the module's windows already open at start, one opened later.
    QWidget early;
    // The mark is set before the window is shown and the manager starts, since either could offer
    // the widgets to the kinds.
    TarnModuleObjects::markModuleWindow(&early);
    auto* earlyClose = new QPushButton(QStringLiteral("Close"), &early);
    early.show();
    init();

    QWidget popup;
    TarnModuleObjects::markModuleWindow(&popup);
    auto* content = new QWidget(&popup);
    auto* close = new QPushButton(QStringLiteral("Close"), content);
    auto* choice = new QComboBox(content);
    choice->addItems({QStringLiteral("a"), QStringLiteral("b")});
    popup.show();
    QWidget host;
    auto* hostButton = new QPushButton(QStringLiteral("Close"), &host);
    host.show();

    for (TarnBaseControl* kind : m_manager->controlKinds()) {
        // The mark stands for everything inside the window: children and grandchildren must be
        // missing from the kinds' lists as well.
        for (QObject* own : {static_cast<QObject*>(&early), static_cast<QObject*>(earlyClose),
                             static_cast<QObject*>(&popup), static_cast<QObject*>(content),
                             static_cast<QObject*>(close), static_cast<QObject*>(choice)})
            QVERIFY2(!kind->controls().contains(own), kind->metaObject()->className());
    }
    QTest::mouseClick(earlyClose, Qt::LeftButton);
    QTest::mouseClick(close, Qt::LeftButton);
    QCOMPARE(m_spy->count(), 0);
    // This button has the same class and text as the module's own, so only the mark can explain
    // why it is reported.
    QTest::mouseClick(hostButton, Qt::LeftButton);
    QCOMPARE(m_spy->count(), 1);
}

void tst_ControlManager::currentWidgetFollowsInterfaceWindows()
{
    auto a = std::make_unique<HostWindow>(QStringLiteral("A"));
    HostWindow b(QStringLiteral("B"));
    QWidget plain;
    QCOMPARE(m_manager->curWidId(), QString());

    // The kinds follow the windows' destruction too: watch the manager's share by deltas.
    QVERIFY(TestWindows::showActive(a.get()));
    QCOMPARE(m_manager->curWidId(), QStringLiteral("A"));
    // Taken while A is current, so the number includes the manager's own connection to A's
    // destruction besides those held by the kinds.
    const int aConnected = a->destroyedConnections;

    // A plain window leaves A current; A activated again makes no second connection.
    QVERIFY(TestWindows::showActive(&plain));
    QCOMPARE(m_manager->curWidId(), QStringLiteral("A"));
    QVERIFY(TestWindows::showActive(a.get()));
    QCOMPARE(m_manager->curWidId(), QStringLiteral("A"));
    QCOMPARE(a->destroyedConnections, aConnected);

    QVERIFY(TestWindows::showActive(&b));
    QCOMPARE(m_manager->curWidId(), QStringLiteral("B"));
    // The manager lets go of A's destruction when B takes over, which costs A exactly one
    // connection.
    QCOMPARE(a->destroyedConnections, aConnected - 1);
    const int bConnected = b.destroyedConnections;
    // B is left and entered again, so its connection is dropped and made anew and the count ends
    // where it was. A higher count would mean that each activation leaves one behind.
    QVERIFY(TestWindows::showActive(a.get()));
    QVERIFY(TestWindows::showActive(&b));
    QCOMPARE(b.destroyedConnections, bConnected);

    // A's destruction no longer concerns the manager.
    a.reset();
    QCOMPARE(m_manager->curWidId(), QStringLiteral("B"));
}

void tst_ControlManager::leaveEventClearsOnlyTheCurrentWidget()
{
    HostWindow a(QStringLiteral("A"));
    HostWindow other(QStringLiteral("O"));
    auto* button = new QPushButton(QStringLiteral("Go"), &a);
    QVERIFY(TestWindows::showActive(&a));
    const int connected = a.destroyedConnections;
    QVERIFY(TestWindows::showActive(&other));
    QVERIFY(TestWindows::showActive(&a));

    QEvent leave(QEvent::Type(TarnHostEvents::CurrentWidgetLeave));
    QApplication::sendEvent(&other, &leave);
    QCOMPARE(m_manager->curWidId(), QStringLiteral("A"));

    QApplication::sendEvent(&a, &leave);
    // The id is cleared although no other window was activated, and the manager's connection to
    // A's destruction goes with it.
    QCOMPARE(m_manager->curWidId(), QString());
    QCOMPARE(a.destroyedConnections, connected - 1);
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(m_spy->count(), 1);
    QCOMPARE(urlOf(0), QStringLiteral("--QPushButton-Go"));

    // Until another interface window is activated.
    QVERIFY(TestWindows::showActive(&other));
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(m_spy->count(), 2);
    // The button lives in A, yet its url starts with O: the id names the current host window, not
    // the window that holds the control.
    QCOMPARE(urlOf(1), QStringLiteral("O--QPushButton-Go"));
}

void tst_ControlManager::destroyingCurrentWidgetClearsIt()
{
    auto a = std::make_unique<HostWindow>(QStringLiteral("A"));
    QVERIFY(TestWindows::showActive(a.get()));
    QCOMPARE(m_manager->curWidId(), QStringLiteral("A"));
    // No leave event is sent here, so the destruction alone has to clear the id; that is what the
    // manager's connection is for.
    a.reset();
    QCOMPARE(m_manager->curWidId(), QString());

    QPushButton button(QStringLiteral("Alone"));
    button.show();
    QTest::mouseClick(&button, Qt::LeftButton);
    QCOMPARE(m_spy->count(), 1);
    QCOMPARE(urlOf(0), QStringLiteral("--QPushButton-Alone"));
}

void tst_ControlManager::looksUpAcrossKindsInKindOrder()
{
    QWidget window;
    // The controls are created in exactly the reverse of the kind order, so the list expected
    // below cannot come from the order of creation or of showing.
    auto* tabs = new QTabBar(&window);
    tabs->addTab(QStringLiteral("T"));
    auto* custom = new HostCustomControl(QStringLiteral("X"), &window);
    auto* combo = new QComboBox(&window);
    combo->addItem(QStringLiteral("C"));
    auto* button = new QPushButton(QStringLiteral("P"), &window);
    window.show();

    QCOMPARE(
        m_manager->controlUrls(),
        (QStringList {"--QPushButton-P", "--QComboBox-C", "--HostCustomControl-X", "--QTabBar-T"}));
    QCOMPARE(m_manager->findControl(QStringLiteral("--QPushButton-P")), button);
    QCOMPARE(m_manager->findControl(QStringLiteral("--QComboBox-C")), combo);
    QCOMPARE(m_manager->findControl(QStringLiteral("--HostCustomControl-X")), custom);
    QCOMPARE(m_manager->findControl(QStringLiteral("--QTabBar-T")), tabs);
    // The action kind lists no urls but still finds the widgets it watches.
    QCOMPARE(m_manager->findControl(QStringLiteral("--QWidget-")), &window);
    QCOMPARE(m_manager->findControl(QStringLiteral("--QPushButton-Q")), nullptr);
}

namespace {
// Shows who still listens to its click.
class ProbeButton : public QPushButton
{
public:
    using QPushButton::QPushButton;
    // receivers() is protected in QObject, hence the subclass. It counts the connections to the
    // signal, so a leftover one shows up without any click being made.
    int clickReceivers() const { return receivers(SIGNAL(clicked(bool))); }
};
} // namespace

void tst_ControlManager::destroyedManagerStopsMonitoring()
{
    QWidget window;
    auto* button = new ProbeButton(QStringLiteral("Stay"), &window);
    window.show();
    QCOMPARE(m_manager->controlKinds().at(0)->controls().count(button), 1);
    QCOMPARE(button->clickReceivers(), 1);
    // A QPointer turns null when its object dies, so the check after cleanup() proves that the
    // kinds went with the manager.
    QList<QPointer<TarnBaseControl>> kinds;
    for (TarnBaseControl* kind : m_manager->controlKinds())
        kinds.append(kind);
    cleanup();

    for (const QPointer<TarnBaseControl>& kind : kinds)
        QVERIFY(!kind);
    // The watched button outlives the kinds: nothing listens any more, and
    // clicking and destroying it is harmless.
    QCOMPARE(button->clickReceivers(), 0);
    QTest::mouseClick(button, Qt::LeftButton);
    // A widget shown afterwards is not taken up by anything left behind.
    auto* later = new ProbeButton(QStringLiteral("Later"), &window);
    later->show();
    QCOMPARE(later->clickReceivers(), 0);
    QTest::mouseClick(later, Qt::LeftButton);
    // Deleted by hand while the window still lives, so that anything still tied to the button's
    // destruction would be called here, inside the test.
    delete button;
}

void tst_ControlManager::serviceStartsMonitoring()
{
    // Takes the fixture's manager off the application, so that the one made by the service is
    // alone in watching.
    cleanup();
    // Declared before the service and therefore destroyed after it.
    TestDataLocation location;
    QVERIFY(location.isValid());
    TarnOperationMessageService service;
    // Creating the service starts nothing; its manager appears only with startMonitoring().
    QCOMPARE(ServiceInternals::controlManager(service), nullptr);
    service.startMonitoring();
    // The service never deletes its manager; the test does, so later tests see no filter.
    std::unique_ptr<TarnControlManger> manager(ServiceInternals::controlManager(service));
    QVERIFY(manager);
    QCOMPARE(manager->controlKinds().size(), 5);
    // The test never calls init() on this manager, so a report arriving here shows that
    // startMonitoring() left it installed and working.
    QSignalSpy spy(manager.get(), &TarnControlManger::sendUserActionLog);

    HostWindow host(QStringLiteral("A"));
    auto* dialog = new TarnOptionDialog(&host);
    auto* ok = new QPushButton(QStringLiteral("OK"), dialog);
    QVERIFY(TestWindows::showActive(&host));
    dialog->show();
    QTest::mouseClick(ok, Qt::LeftButton);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(2).toString(), QStringLiteral("A-TarnOptionDialog-QPushButton-OK"));
}

QTEST_MAIN(tst_ControlManager)
#include "tst_controlmanager.moc"
