/*
 * Drives buttons, actions, combo boxes, tab bars and host-defined controls with simulated input
 * and checks what reaches the manager's sendUserActionLog signal. One event records a begin for
 * the object, and the object's own signal or the host's end event completes it into one report. A
 * report carries the begin time, the end time and the control url, which joins the current
 * window's id, the window name, the class and the text with dashes. Widgets are shown after the
 * manager is installed, because showing is what gets them watched. No window here supplies an id,
 * so the urls start with a dash.
 */
#include "ControlTestWidgets.h"
#include "TestWindows.h"

#include "controls/TarnBaseControl.h"
#include "controls/TarnControlManger.h"

#include <TarnOperationMessage64/TarnHostEvents.h>

#include <QAbstractItemView>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

// Each control kind driven by real input on real widgets, with the manager installed on the
// application the way monitoring runs in the host.
class tst_ControlKinds : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test function and before each row of a data-driven one, so watched objects
    // and open begins never carry over.
    void init();
    void cleanup();

    void buttonReportsMouseClick_data();
    void buttonReportsMouseClick();
    void buttonReportsShortcut();
    void actionReportsShortcutOnly();
    void actionSharedByTwoWidgetsReportsOnce();
    void actionAddedAfterShowIsNotWatched();
    void menuShortcutsReportBeforeTheMenuWasShown_data();
    void menuShortcutsReportBeforeTheMenuWasShown();
    void menusThatHoldEachOtherAreWatchedOnce();
    void comboBoxReportsNewText();
    void comboBoxChangeWithoutPressReportsNothing();
    void tabBarReportsNewTab();
    void tabBarPressOnCurrentTabBeginsLaterChange();
    void customControlReportsHostEvents();
    void customEndWithoutMatchingBeginReportsNothing();
    void customButtonIsReportedByBothKinds();

private:
    std::unique_ptr<TarnControlManger> m_manager;
    std::unique_ptr<QSignalSpy> m_spy;
};

namespace {
enum class ButtonType { Push, Check, Radio, Tool };
}
// The macro specializes a Qt template, so it has to stand at global scope; addColumn() and QFETCH
// rely on it to carry the enum.
Q_DECLARE_METATYPE(ButtonType)

void tst_ControlKinds::init()
{
    m_manager = std::make_unique<TarnControlManger>();
    m_manager->init();
    m_spy = std::make_unique<QSignalSpy>(m_manager.get(), &TarnControlManger::sendUserActionLog);
}

void tst_ControlKinds::cleanup()
{
    // The spy goes while the manager it listens to still exists; destroying the manager then ends
    // the monitoring before the next test.
    m_spy.reset();
    m_manager.reset();
}

void tst_ControlKinds::buttonReportsMouseClick_data()
{
    QTest::addColumn<ButtonType>("type");
    QTest::addColumn<QString>("url");
    QTest::newRow("push button") << ButtonType::Push << "-TarnOptionDialog-QPushButton-Apply";
    QTest::newRow("check box") << ButtonType::Check << "-TarnOptionDialog-QCheckBox-Apply";
    QTest::newRow("radio button") << ButtonType::Radio << "-TarnOptionDialog-QRadioButton-Apply";
    QTest::newRow("tool button") << ButtonType::Tool << "-TarnOptionDialog-QToolButton-Apply";
}

void tst_ControlKinds::buttonReportsMouseClick()
{
    QFETCH(ButtonType, type);
    QFETCH(QString, url);
    QWidget window;
    // The dialog has to sit between the root window and the button. As the root of the parent
    // chain it would give no window name, and the url would start with two dashes.
    auto* dialog = new TarnOptionDialog(&window);
    auto* page = new QWidget(dialog);
    QAbstractButton* button = nullptr;
    switch (type) {
    case ButtonType::Push:
        button = new QPushButton(page);
        break;
    case ButtonType::Check:
        button = new QCheckBox(page);
        break;
    case ButtonType::Radio:
        button = new QRadioButton(page);
        break;
    case ButtonType::Tool:
        button = new QToolButton(page);
        break;
    }
    button->setText(QStringLiteral("Apply"));
    window.show();
    dialog->show();

    const QDateTime before = QDateTime::currentDateTime();
    // The release records the begin, and the clicked signal sent while the button handles that
    // same release completes it. One click therefore gives one report whose begin is not later
    // than its end.
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(m_spy->count(), 1);
    const QList<QVariant> report = m_spy->takeFirst();
    QCOMPARE(report.at(2).toString(), url);
    // Equality is allowed because QDateTime counts whole milliseconds and a click can start and
    // finish within one.
    QVERIFY(report.at(0).toDateTime() >= before);
    QVERIFY(report.at(0).toDateTime() <= report.at(1).toDateTime());

    // A press without release completes nothing.
    QTest::mousePress(button, Qt::LeftButton);
    QCOMPARE(m_spy->count(), 0);
}

void tst_ControlKinds::buttonReportsShortcut()
{
    QWidget window;
    auto* button = new QPushButton(QStringLiteral("Search"), &window);
    button->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_K));
    // Qt matches window shortcuts only for the active window, so merely showing it is not enough.
    QVERIFY(TestWindows::showActive(&window));

    QTest::keyClick(&window, Qt::Key_K, Qt::ControlModifier);
    // The shortcut clicks the button through its animation: the report follows later.
    QTRY_COMPARE(m_spy->count(), 1);
    QCOMPARE(m_spy->at(0).at(2).toString(), QStringLiteral("--QPushButton-Search"));
}

void tst_ControlKinds::actionReportsShortcutOnly()
{
    QWidget window;
    auto* dialog = new TarnOptionDialog(&window);
    // The quotes show the escaping: each one comes out as two backslashes and a quote, which the
    // C++ literal below has to spell with four backslashes.
    auto* open = new QAction(QStringLiteral("Open \"x\""), dialog);
    open->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    dialog->addAction(open);
    QSignalSpy triggered(open, &QAction::triggered);
    window.show();
    QVERIFY(TestWindows::showActive(dialog));

    QTest::keyClick(dialog, Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(triggered.count(), 1);
    QCOMPARE(m_spy->count(), 1);
    QCOMPARE(m_spy->at(0).at(2).toString(),
             QStringLiteral("-TarnOptionDialog-QAction-Open \\\\\"x\\\\\""));

    // Triggered without a shortcut event, like a menu item chosen with the mouse.
    open->trigger();
    QCOMPARE(triggered.count(), 2);
    QCOMPARE(m_spy->count(), 1);

    // The action kind keeps no urls of its own.
    QCOMPARE(m_manager->controlKinds().at(1)->controlUrls(), QStringList());
}

void tst_ControlKinds::actionSharedByTwoWidgetsReportsOnce()
{
    QWidget window;
    auto* child = new QWidget(&window);
    auto* save = new QAction(QStringLiteral("Save"), &window);
    save->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    window.addAction(save);
    // Both holders are shown and offered to the action kind, yet one shortcut must give one
    // report, however many widgets lead to the action.
    child->addAction(save);
    QSignalSpy triggered(save, &QAction::triggered);
    QVERIFY(TestWindows::showActive(&window));

    QTest::keyClick(&window, Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(triggered.count(), 1);
    QCOMPARE(m_spy->count(), 1);
    QCOMPARE(m_spy->at(0).at(2).toString(), QStringLiteral("--QAction-Save"));
}

void tst_ControlKinds::actionAddedAfterShowIsNotWatched()
{
    QWidget window;
    QVERIFY(TestWindows::showActive(&window));
    auto* late = new QAction(QStringLiteral("Late"), &window);
    late->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    // A widget's actions are picked up when the widget is shown. One added later still works, as
    // the trigger count proves, but its shortcut is not reported.
    window.addAction(late);
    QSignalSpy triggered(late, &QAction::triggered);

    QTest::keyClick(&window, Qt::Key_L, Qt::ControlModifier);
    QCOMPARE(triggered.count(), 1);
    QCOMPARE(m_spy->count(), 0);
}

void tst_ControlKinds::menuShortcutsReportBeforeTheMenuWasShown_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QKeySequence>("keys");
    QTest::newRow("menu bar menu")
        << "Preferences" << QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P);
    QTest::newRow("submenu") << "PDF" << QKeySequence(Qt::CTRL | Qt::Key_E);
    QTest::newRow("tool button menu") << "Zoom in" << QKeySequence(Qt::CTRL | Qt::Key_Plus);
}

// None of the menus is ever opened, so their actions must be found when the window is shown: from
// the menu bar to File, from File to Export, and from the tool button to its own menu.
void tst_ControlKinds::menuShortcutsReportBeforeTheMenuWasShown()
{
    QFETCH(QString, text);
    QFETCH(QKeySequence, keys);

    QMainWindow window;
    QMenu* file = window.menuBar()->addMenu(QStringLiteral("File"));
    file->addAction(QStringLiteral("Preferences"))
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P));
    QMenu* exportMenu = file->addMenu(QStringLiteral("Export"));
    exportMenu->addAction(QStringLiteral("PDF"))->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    // A tool button's menu without a parent, held by the window.
    auto* toolMenu = new QMenu;
    // QToolButton::setMenu() takes no ownership, so without this connection the menu would outlive
    // the window and leak.
    connect(&window, &QObject::destroyed, toolMenu, &QObject::deleteLater);
    toolMenu->addAction(QStringLiteral("Zoom in"))
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Plus));
    auto* toolButton = new QToolButton;
    toolButton->setText(QStringLiteral("View"));
    toolButton->setMenu(toolMenu);
    window.addToolBar(QStringLiteral("Tools"))->addWidget(toolButton);
    window.setCentralWidget(new QWidget);
    QVERIFY(TestWindows::showActive(&window));

    QAction* action = nullptr;
    // findChildren() reaches the actions of File and Export through their parents. The tool menu
    // has no parent, so its actions have to be added by hand.
    for (QAction* candidate : window.findChildren<QAction*>() + toolMenu->actions()) {
        if (candidate->text() == text)
            action = candidate;
    }
    QVERIFY(action);
    QSignalSpy triggered(action, &QAction::triggered);
    QTest::keySequence(&window, keys);
    QCOMPARE(triggered.count(), 1);
    QCOMPARE(m_spy->count(), 1);
    QCOMPARE(m_spy->at(0).at(2).toString(), QStringLiteral("--QAction-") + text);

    // Chosen like a menu item with the mouse: no shortcut event, no report.
    action->trigger();
    QCOMPARE(triggered.count(), 2);
    QCOMPARE(m_spy->count(), 1);
}

void tst_ControlKinds::menusThatHoldEachOtherAreWatchedOnce()
{
    QWidget window;
    QMenu first(QStringLiteral("First"));
    QMenu second(QStringLiteral("Second"));
    // Second becomes a submenu of first, and first's own menu action then goes into second, which
    // closes the circle. A walk that did not remember the menus it had visited would never end.
    first.addMenu(&second);
    second.addAction(first.menuAction());
    window.addAction(first.menuAction());
    // Only the watching is tried: Qt's own shortcut matching does not survive such a cycle.
    window.show();

    const QList<QObject*> watched = m_manager->controlKinds().at(1)->controls();
    QCOMPARE(watched.count(&first), 1);
    QCOMPARE(watched.count(&second), 1);
}

void tst_ControlKinds::comboBoxReportsNewText()
{
    QWidget window;
    auto* combo = new QComboBox(new Qtitan::RibbonBar(&window));
    combo->addItems({QStringLiteral("Alpha"), QStringLiteral("Beta"), QStringLiteral("Gamma")});
    QVERIFY(TestWindows::showActive(&window));

    QTest::mouseClick(combo, Qt::LeftButton);
    QAbstractItemView* view = combo->view();
    QTRY_VERIFY(view->isVisible());
    QCOMPARE(m_spy->count(), 0);
    // Chosen in the open popup with the keys: no further release reaches the combo box.
    QTest::keyClick(view, Qt::Key_Down);
    QTest::keyClick(view, Qt::Key_Down);
    // The two steps lead from Alpha over Beta to Gamma, but moving in the popup leaves the current
    // text alone. Return sets it once, so Beta is never reported.
    QTest::keyClick(view, Qt::Key_Return);
    QTRY_COMPARE(combo->currentText(), QStringLiteral("Gamma"));
    QCOMPARE(m_spy->count(), 1);
    QCOMPARE(m_spy->at(0).at(2).toString(), QStringLiteral("-Qtitan::RibbonBar-QComboBox-Gamma"));
}

void tst_ControlKinds::comboBoxChangeWithoutPressReportsNothing()
{
    QWidget window;
    auto* combo = new QComboBox(&window);
    combo->addItems({QStringLiteral("Alpha"), QStringLiteral("Beta")});
    QVERIFY(TestWindows::showActive(&window));

    combo->setCurrentIndex(1);
    // This kind begins on a press, unlike the button kind, so a lone release records nothing and
    // the change after it stays silent too.
    QTest::mouseRelease(combo, Qt::LeftButton);
    combo->setCurrentIndex(0);
    QCOMPARE(m_spy->count(), 0);

    // A press records the begin; the next text change completes it with the new text.
    QTest::mousePress(combo, Qt::LeftButton);
    combo->setCurrentIndex(1);
    QCOMPARE(m_spy->count(), 1);
    QCOMPARE(m_spy->at(0).at(2).toString(), QStringLiteral("--QComboBox-Beta"));
    combo->hidePopup();
}

void tst_ControlKinds::tabBarReportsNewTab()
{
    QWidget window;
    auto* tabs = new QTabBar(&window);
    tabs->addTab(QStringLiteral("First"));
    tabs->addTab(QStringLiteral("Second"));
    tabs->addTab(QStringLiteral("Third"));
    QVERIFY(TestWindows::showActive(&window));

    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
    QCOMPARE(tabs->currentIndex(), 1);
    QCOMPARE(m_spy->count(), 1);
    QCOMPARE(m_spy->at(0).at(2).toString(), QStringLiteral("--QTabBar-Second"));

    // A change without a press reports nothing.
    tabs->setCurrentIndex(2);
    QCOMPARE(m_spy->count(), 1);
}

// A press that changes nothing leaves its begin behind. The next change of tab, here by the
// keyboard, completes that entry, so the report pairs the time of the old press with the time of
// the change.
void tst_ControlKinds::tabBarPressOnCurrentTabBeginsLaterChange()
{
    QWidget window;
    auto* tabs = new QTabBar(&window);
    tabs->addTab(QStringLiteral("First"));
    tabs->addTab(QStringLiteral("Second"));
    QVERIFY(TestWindows::showActive(&window));
    tabs->setFocus();

    const QDateTime before = QDateTime::currentDateTime();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
    const QDateTime after = QDateTime::currentDateTime();
    QCOMPARE(m_spy->count(), 0);

    // Lets the millisecond clock move past the click. Otherwise the key could fall into the same
    // millisecond and the strict check of the end time would fail.
    QTRY_VERIFY(QDateTime::currentDateTime() > after);
    QTest::keyClick(tabs, Qt::Key_Right);
    QCOMPARE(tabs->currentIndex(), 1);
    QCOMPARE(m_spy->count(), 1);
    QCOMPARE(m_spy->at(0).at(2).toString(), QStringLiteral("--QTabBar-Second"));
    const QDateTime begin = m_spy->at(0).at(0).toDateTime();
    QVERIFY(begin >= before && begin <= after);
    QVERIFY(m_spy->at(0).at(1).toDateTime() > after);
}

void tst_ControlKinds::customControlReportsHostEvents()
{
    QWidget window;
    auto* dialog = new TarnOptionDialog(&window);
    auto* dial = new HostCustomControl(QStringLiteral("Dial \\ 3"), dialog);
    window.show();
    dialog->show();

    // sendEvent() delivers at once and takes no ownership, so events on the stack will do and the
    // end event can be sent twice.
    QEvent begin(QEvent::Type(TarnHostEvents::CustomControlBegin));
    QEvent end(QEvent::Type(TarnHostEvents::CustomControlEnd));
    QApplication::sendEvent(dial, &begin);
    QCOMPARE(m_spy->count(), 0);
    QApplication::sendEvent(dial, &end);
    QCOMPARE(m_spy->count(), 1);
    QCOMPARE(m_spy->at(0).at(2).toString(),
             QStringLiteral("-TarnOptionDialog-HostCustomControl-Dial \\\\ 3"));

    // The entry is consumed.
    QApplication::sendEvent(dial, &end);
    QCOMPARE(m_spy->count(), 1);
}

void tst_ControlKinds::customEndWithoutMatchingBeginReportsNothing()
{
    QWidget window;
    auto* first = new HostCustomControl(QStringLiteral("First"), &window);
    auto* second = new HostCustomControl(QStringLiteral("Second"), &window);
    window.show();

    QEvent begin(QEvent::Type(TarnHostEvents::CustomControlBegin));
    QEvent end(QEvent::Type(TarnHostEvents::CustomControlEnd));
    QApplication::sendEvent(first, &end);
    QCOMPARE(m_spy->count(), 0);

    QApplication::sendEvent(first, &begin);
    // The newest entry belongs to the first control, so an end from the second one neither reports
    // that entry nor removes it.
    QApplication::sendEvent(second, &end);
    QCOMPARE(m_spy->count(), 0);

    // The first control's entry was left in place.
    QApplication::sendEvent(first, &end);
    QCOMPARE(m_spy->count(), 1);
    QCOMPARE(m_spy->at(0).at(2).toString(), QStringLiteral("--HostCustomControl-First"));
}

void tst_ControlKinds::customButtonIsReportedByBothKinds()
{
    QWidget window;
    auto* both = new HostCustomButton(QStringLiteral("Both"), &window);
    window.show();

    QEvent begin(QEvent::Type(TarnHostEvents::CustomControlBegin));
    QEvent end(QEvent::Type(TarnHostEvents::CustomControlEnd));
    QApplication::sendEvent(both, &begin);
    // The click begins and completes between the two host events, so the button kind's report
    // comes first and the custom kind's second.
    QTest::mouseClick(both, Qt::LeftButton);
    QApplication::sendEvent(both, &end);

    // The button kind reads the button's text, the custom kind the host's text.
    QCOMPARE(m_spy->count(), 2);
    QCOMPARE(m_spy->at(0).at(2).toString(), QStringLiteral("--HostCustomButton-Both"));
    QCOMPARE(m_spy->at(1).at(2).toString(), QStringLiteral("--HostCustomButton-custom Both"));
}

QTEST_MAIN(tst_ControlKinds)
#include "tst_controlkinds.moc"
