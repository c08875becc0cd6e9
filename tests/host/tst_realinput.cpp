// Every control kind under real window-system input: a host that loads the built module
// and shows its main window before monitoring starts, driven through XTest (xdotool) on
// the display. Events that QTest sends straight to a widget skip the grabs, the popups and
// the focus handling that decide where a real click or key press goes.

#include <TarnOperationMessage64/IMOSSCustomControl.h>
#include <TarnOperationMessage64/ITarnOperationMessageService.h>
#include <TarnOperationMessage64/ITarnUserActionCurWid.h>
#include <TarnOperationMessage64/TarnHostEvents.h>

#include "HostFixture.h"
#include "HostTestWidgets.h"
#include "RealInput.h"
#include "TestContent.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCursor>
#include <QHBoxLayout>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTabBar>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

#include <memory>

namespace {

// Serves as the window title and as the search pattern given to xdotool, which reads it as a
// regular expression; keep special characters out of it.
const QString WindowTitle = QStringLiteral("Real input host");

// The host's main window; shaped like a desktop application's.
class RealHostWindow : public QMainWindow, public ITarnUserActionCurWid
{
    Q_OBJECT
public:
    // Becomes the first part of the logged urls, as in REAL--QPushButton-Go.
    QString widId() override { return QStringLiteral("REAL"); }
};

// A host custom control that marks a click on it as one interaction.
class RatingControl : public QWidget, public IMOSSCustomControl
{
    Q_OBJECT
public:
    explicit RatingControl(QWidget* parent = nullptr) : QWidget(parent) { setMinimumSize(120, 30); }
    // Together with the class name this gives the control's part of the url, RatingControl-Rated.
    QString customText() override { return QStringLiteral("Rated"); }

protected:
    // Press and release send the begin and end events as a pair, which frames one interaction.
    void mousePressEvent(QMouseEvent*) override { send(TarnHostEvents::CustomControlBegin); }
    void mouseReleaseEvent(QMouseEvent*) override { send(TarnHostEvents::CustomControlEnd); }

private:
    void send(int type)
    {
        // The event can live on the stack because sendEvent delivers it before returning and takes
        // no ownership.
        QEvent event(static_cast<QEvent::Type>(type));
        QCoreApplication::sendEvent(this, &event);
    }
};

// Each value has a case in perform() and a row in eachInteractionReportsOnce_data(); a new gesture
// needs both.
enum class Gesture {
    ButtonMouse,
    ButtonShortcut,
    WindowActionShortcut,
    MenuShortcut,
    SubmenuShortcut,
    ToolButtonMenuShortcut,
    ComboClickThenClickItem,
    ComboClickThenKeys,
    ComboPressDragRelease,
    TabMouse,
    CustomMouse,
    MenuItemMouse,
};

using RealInput::clickAt;
using RealInput::moveTo;
using RealInput::xdotool;

bool keys(const QString& keys) { return RealInput::key(keys); }

} // namespace

// Lets Gesture be a test data column. The macro has to stand at global scope, outside the unnamed
// namespace.
Q_DECLARE_METATYPE(Gesture)

class tst_RealInput : public QObject
{
    Q_OBJECT

private:
    // Declared before the window, so it is destroyed after it: the widgets go while the host still
    // exists.
    std::unique_ptr<HostFixture> m_host;
    std::unique_ptr<RealHostWindow> m_window;
    // The plain pointers below are owned by the window through Qt's parent chain and are valid
    // from initTestCase on.
    QPushButton* m_button = nullptr;
    QComboBox* m_combo = nullptr;
    QTabBar* m_tabs = nullptr;
    RatingControl* m_rating = nullptr;
    QMenu* m_fileMenu = nullptr;
    QAction* m_preferences = nullptr;
    // The urls of the bound controls, as they appear in the log; filled in initTestCase.
    QStringList m_boundUrls;

    // Reports of a url so far: the module logs each report of a bound control.
    int reports(const QString& url) const
    {
        // The log is read afresh on each call. A log that cannot be opened, such as one not
        // written yet, counts as no reports.
        QFile log(m_host->location.messageRoot() + QStringLiteral("messageLog.txt"));
        if (!log.open(QIODevice::ReadOnly))
            return 0;
        // The text after the url ends the match, so a url that merely begins with this one is not
        // counted.
        return QString::fromUtf8(log.readAll())
            .count(QStringLiteral("action = ") + url + QStringLiteral("    fncode"));
    }

    // A snapshot over all bound controls, so that a report under the wrong control shows up as
    // well as a missing or doubled one.
    QHash<QString, int> allReports() const
    {
        QHash<QString, int> counts;
        for (const QString& url : m_boundUrls)
            counts.insert(url, reports(url));
        return counts;
    }

    // Key presses go to the window that holds the focus, so this runs before each gesture. The
    // result of xdotool is not looked at; showActive decides.
    bool makeActive()
    {
        if (QApplication::activeWindow() == m_window.get())
            return true;
        xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"),
                 QString::number(m_window->winId())});
        return TestWindows::showActive(m_window.get());
    }

    // Clicks an entry of the open list. The item's rectangle is in viewport coordinates, hence the
    // click on the viewport and not on the view. Returns false if the list does not appear in
    // time.
    bool comboItemClick(int row)
    {
        QAbstractItemView* view = m_combo->view();
        if (!QTest::qWaitFor([view] { return view->isVisible(); }))
            return false;
        const QRect item = view->visualRect(m_combo->model()->index(row, 0));
        return clickAt(view->viewport(), item.center());
    }

    // Carries out one gesture with real input. A failed QVERIFY only returns from here, so the
    // caller has to ask whether the test has failed.
    void perform(Gesture gesture)
    {
        switch (gesture) {
        case Gesture::ButtonMouse:
            QVERIFY(clickAt(m_button, m_button->rect().center()));
            break;
        case Gesture::ButtonShortcut:
            QVERIFY(keys(QStringLiteral("ctrl+g")));
            break;
        case Gesture::WindowActionShortcut:
            QVERIFY(keys(QStringLiteral("F5")));
            break;
        case Gesture::MenuShortcut:
            QVERIFY(keys(QStringLiteral("ctrl+shift+p")));
            break;
        case Gesture::SubmenuShortcut:
            QVERIFY(keys(QStringLiteral("ctrl+e")));
            break;
        case Gesture::ToolButtonMenuShortcut:
            QVERIFY(keys(QStringLiteral("ctrl+j")));
            break;
        case Gesture::ComboClickThenClickItem:
            QVERIFY(clickAt(m_combo, m_combo->rect().center()));
            // Row 2 is Gamma; the test starts from row 0, Alpha.
            QVERIFY(comboItemClick(2));
            break;
        case Gesture::ComboClickThenKeys:
            QVERIFY(clickAt(m_combo, m_combo->rect().center()));
            // The list must be open before the keys are sent, as Down on a closed combo box
            // changes the entry directly. From Alpha, Down moves to Beta and Return takes it.
            QTRY_VERIFY(m_combo->view()->isVisible());
            QVERIFY(keys(QStringLiteral("Down")));
            QVERIFY(keys(QStringLiteral("Return")));
            break;
        case Gesture::ComboPressDragRelease: {
            QVERIFY(moveTo(m_combo, m_combo->rect().center()));
            // The button stays down until the mouseup below; the press alone has to open the list.
            QVERIFY(xdotool({QStringLiteral("mousedown"), QStringLiteral("1")}));
            QAbstractItemView* view = m_combo->view();
            QTRY_VERIFY(view->isVisible());
            const QRect item = view->visualRect(m_combo->model()->index(2, 0));
            // Stops two pixels above the centre first, so that the next move is a real motion
            // inside the item and not just a jump from the combo box.
            QVERIFY(moveTo(view->viewport(), item.center() + QPoint(0, -2)));
            QVERIFY(moveTo(view->viewport(), item.center()));
            QVERIFY(xdotool({QStringLiteral("mouseup"), QStringLiteral("1")}));
            break;
        }
        case Gesture::TabMouse:
            // Tab 1 is Two. The test has put the current tab back to 0, so the click really
            // changes it.
            QVERIFY(clickAt(m_tabs, m_tabs->tabRect(1).center()));
            break;
        case Gesture::CustomMouse:
            QVERIFY(clickAt(m_rating, m_rating->rect().center()));
            break;
        case Gesture::MenuItemMouse: {
            QMenuBar* bar = m_window->menuBar();
            QVERIFY(clickAt(bar, bar->actionGeometry(m_fileMenu->menuAction()).center()));
            QTRY_VERIFY(m_fileMenu->isVisible());
            QVERIFY(clickAt(m_fileMenu, m_fileMenu->actionGeometry(m_preferences).center()));
            // The next row must not start with a menu still open, since an open menu takes the
            // mouse and keyboard.
            QTRY_VERIFY(!m_fileMenu->isVisible());
            break;
        }
        }
    }

private slots:
    void initTestCase()
    {
        // Both conditions are checked before anything is built: without the tool or the X display
        // the whole run fails here with a clear reason.
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty(),
                 "xdotool is needed (scripts/ensure-deps.sh installs it)");
        QVERIFY2(QGuiApplication::platformName() == QLatin1String("xcb"),
                 "real input needs the X display");

        m_host = std::make_unique<HostFixture>();
        QVERIFY(m_host->server.isListening());
        // Scripted before the module loads, so the image is there whenever a policy asks for it.
        m_host->server.setReply("GET", "/files/bound.png",
                                HostTest::answer(TestContent::pngBytes(), "image/png"));

        // The host's window is up before the module is even loaded.
        m_window = std::make_unique<RealHostWindow>();
        m_window->setWindowTitle(WindowTitle);
        m_fileMenu = m_window->menuBar()->addMenu(QStringLiteral("File"));
        // Kept in a member because the test watches its triggered signal and clicks its place in
        // the menu.
        m_preferences = m_fileMenu->addAction(QStringLiteral("Preferences"));
        m_preferences->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P));
        QMenu* exportMenu = m_fileMenu->addMenu(QStringLiteral("Export"));
        exportMenu->addAction(QStringLiteral("PDF"))
            ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
        // This menu is not in the menu bar; it hangs on the tool button only, which makes its
        // shortcut a case of its own.
        auto* viewMenu = new QMenu(m_window.get());
        viewMenu->addAction(QStringLiteral("Zoom in"))
            ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_J));
        auto* viewButton = new QToolButton;
        viewButton->setText(QStringLiteral("View"));
        viewButton->setMenu(viewMenu);
        viewButton->setPopupMode(QToolButton::InstantPopup);
        m_window->addToolBar(QStringLiteral("Tools"))->addWidget(viewButton);
        auto* refresh = new QAction(QStringLiteral("Refresh"), m_window.get());
        refresh->setShortcut(QKeySequence(Qt::Key_F5));
        // Refresh is in no menu or tool bar. Adding it to the window is what makes F5 work.
        m_window->addAction(refresh);

        auto* central = new QWidget;
        auto* layout = new QHBoxLayout(central);
        m_button = new QPushButton(QStringLiteral("Go"));
        m_button->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_G));
        m_combo = new QComboBox;
        m_combo->addItems(
            {QStringLiteral("Alpha"), QStringLiteral("Beta"), QStringLiteral("Gamma")});
        m_tabs = new QTabBar;
        m_tabs->addTab(QStringLiteral("One"));
        m_tabs->addTab(QStringLiteral("Two"));
        m_rating = new RatingControl;
        // The casts give the list one element type; the range loop could not deduce it from four
        // different pointer types.
        for (QWidget* widget : {static_cast<QWidget*>(m_button), static_cast<QWidget*>(m_combo),
                                static_cast<QWidget*>(m_tabs), static_cast<QWidget*>(m_rating)})
            layout->addWidget(widget);
        m_window->setCentralWidget(central);
        m_window->move(100, 100);
        m_window->resize(640, 360);
        m_window->show();
        // Waits until the X server shows a visible window of this title, since show() returns
        // before that.
        QVERIFY(xdotool({QStringLiteral("search"), QStringLiteral("--sync"),
                         QStringLiteral("--onlyvisible"), QStringLiteral("--name"), WindowTitle}));
        QVERIFY(makeActive());

        QString error;
        // LogEnable matters here: reports() counts lines of the log.
        QVERIFY2(m_host->load(
                     {{"OperationMessageServer", m_host->server.baseUrl()}, {"LogEnable", "true"}},
                     &error),
                 qPrintable(error));
        ITarnOperationMessageService* service = m_host->service;
        const QString account = QStringLiteral("real");
        service->setContext(QVariantMap {{"Account", account}, {"MossID", "M-real"}});

        // Every control the test drives is bound, so each report lands in the log; the
        // counts are far off, so no popup opens in between.
        const QStringList controls {"QPushButton-Go", "QAction-Refresh",    "QAction-Preferences",
                                    "QAction-PDF",    "QAction-Zoom in",    "QComboBox-Alpha",
                                    "QComboBox-Beta", "QComboBox-Gamma",    "QTabBar-One",
                                    "QTabBar-Two",    "RatingControl-Rated"};
        // For i = 0 the policy has the id bound-0 and names the control as %--QPushButton-Go,
        // while the log is searched for REAL--QPushButton-Go, with the window's id in place of the
        // percent sign.
        for (int i = 0; i < controls.size(); ++i) {
            m_boundUrls << QStringLiteral("REAL--") + controls.at(i);
            HostTest::push(m_host->location.userDir(account),
                           HostTest::imagePolicy(QStringLiteral("bound-%1").arg(i),
                                                 QStringLiteral("%--") + controls.at(i),
                                                 QStringLiteral("FB%1").arg(i),
                                                 m_host->server.url("/files/bound.png"), 1000,
                                                 i + 1));
        }
        // Loaded once after all the pushes and before monitoring starts, so the controls are bound
        // by the first gesture.
        service->loadMessages();
        service->startMonitoring();
    }

    // Each row pairs a gesture with the url that must gain exactly one report. An empty url means
    // that none may gain one.
    void eachInteractionReportsOnce_data()
    {
        QTest::addColumn<Gesture>("gesture");
        QTest::addColumn<QString>("url");
        // Shortcuts of menu items first: their menus have never been shown.
        QTest::newRow("menu shortcut") << Gesture::MenuShortcut << "REAL--QAction-Preferences";
        QTest::newRow("submenu shortcut") << Gesture::SubmenuShortcut << "REAL--QAction-PDF";
        QTest::newRow("tool button menu shortcut")
            << Gesture::ToolButtonMenuShortcut << "REAL--QAction-Zoom in";
        // The two button rows share a url, as do two of the combo rows, which is why the test
        // compares with a snapshot and not with fixed totals.
        QTest::newRow("button by mouse") << Gesture::ButtonMouse << "REAL--QPushButton-Go";
        QTest::newRow("button by shortcut") << Gesture::ButtonShortcut << "REAL--QPushButton-Go";
        QTest::newRow("action by shortcut")
            << Gesture::WindowActionShortcut << "REAL--QAction-Refresh";
        // The url carries the text of the entry that was chosen, not of the one shown before.
        QTest::newRow("combo: click, click an item")
            << Gesture::ComboClickThenClickItem << "REAL--QComboBox-Gamma";
        QTest::newRow("combo: click, Down, Return")
            << Gesture::ComboClickThenKeys << "REAL--QComboBox-Beta";
        QTest::newRow("combo: press, drag, release")
            << Gesture::ComboPressDragRelease << "REAL--QComboBox-Gamma";
        QTest::newRow("tab by mouse") << Gesture::TabMouse << "REAL--QTabBar-Two";
        QTest::newRow("custom control by mouse")
            << Gesture::CustomMouse << "REAL--RatingControl-Rated";
        // Chosen with the mouse, a menu item reports nothing.
        QTest::newRow("menu item by mouse") << Gesture::MenuItemMouse << QString();
    }

    void eachInteractionReportsOnce()
    {
        QFETCH(Gesture, gesture);
        QFETCH(QString, url);

        // Back to the first entries without a user action: no report.
        m_combo->setCurrentIndex(0);
        m_tabs->setCurrentIndex(0);
        QVERIFY(makeActive());
        // Taken after the reset and the activation, so it holds the state just before the gesture.
        QHash<QString, int> expected = allReports();
        QSignalSpy preferences(m_preferences, &QAction::triggered);

        perform(gesture);
        // A gesture that broke off has already recorded its failure; waiting for its report would
        // only add a second one.
        if (QTest::currentTestFailed())
            return;

        if (url.isEmpty()) {
            // With no report to wait for, the triggered signal proves that the item was really
            // chosen, so a missed click cannot pass as silence.
            QTRY_COMPARE(preferences.count(), 1);
        } else {
            ++expected[url];
            QTRY_COMPARE(reports(url), expected.value(url));
        }
        // Late doubles would come within the event loop's next rounds.
        QTest::qWait(300);
        // Compares all the controls, not just the expected one: a report too many or under another
        // url fails here.
        QCOMPARE(allReports(), expected);
    }
};

// Written out in place of QTEST_MAIN because the attribute must be set before the application
// object is constructed.
int main(int argc, char** argv)
{
    // As the host recipe has it: the module's web popups need shared contexts.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    // Declared after the application, so its widgets are destroyed before it.
    tst_RealInput test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_realinput.moc"
