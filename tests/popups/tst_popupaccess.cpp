// The popups as a keyboard or screen-reader user meets them, on the X display
// and driven through the X server: Esc, Enter and Space, Tab, the switch key,
// focus that stays with the host, accessible names and the bubble's alert, and
// the bubble's wait while the mouse rests on it.

#include "popups/TarnBubbleChildrenPopup.h"
#include "popups/TarnBubbleContext.h"
#include "popups/TarnChildrenTipLabel.h"
#include "popups/TarnDragableLabel.h"
#include "popups/TarnOperationGraphPopup.h"
#include "popups/TarnOperationGraphTextPopup.h"

#include "RealInput.h"
#include "TestContent.h"
#include "TestWindows.h"
#include "UrlRecorder.h"

#include <TarnOperationMessage64/ITarnOperationMessageService.h>

#include <QAccessible>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWebEngineView>
#include <QtTest>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {

// Stands in for the real message service. It does nothing except count the logs sent, so a test
// can show that closing a bubble by key or by time-out reports nothing.
class QuietService : public ITarnOperationMessageService
{
public:
    void setContext(const QVariant&) override { }
    void loadMessages() override { }
    void startMonitoring() override { }
    void showPrecisePush(const QHash<QString, QString>&, const QString&,
                         std::function<void(const QString&)>,
                         std::function<void(const QString&, const QString&)>, QWidget*) override
    { }
    void sendPrecisePushLog(const QString&, const QString&, const QString&) override { ++reports; }
    int reports = 0;
};

// Global because the accessibility handler is a plain function pointer and cannot carry state. The
// object pointers serve for comparison and may outlive their objects, so they must not be
// dereferenced.
QList<QPair<QObject*, QAccessible::Event>> g_seen;

void recordUpdate(QAccessibleEvent* event) { g_seen.append({event->object(), event->type()}); }

} // namespace

// Plays each case against an active host window with a focused line edit, so a test can tell
// whether the keyboard is with the host or with a popup. Keys and pointer moves come through
// RealInput.
class tst_PopupAccess : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void escapeClosesAsTheCloseButtonDoes_data();
    void escapeClosesAsTheCloseButtonDoes();
    void enterOrSpaceOnThePictureFollowsTheTarget_data();
    void enterOrSpaceOnThePictureFollowsTheTarget();
    void tabReachesThePictureAndTheCloseButton();
    void shownPopupLeavesTheKeyboardWithTheHost_data();
    void shownPopupLeavesTheKeyboardWithTheHost();
    void switchKeyReachesTheNewestPopupAndBack();
    void screenReadersHearNamesAndTheBubble_data();
    void screenReadersHearNamesAndTheBubble();
    void bubbleWaitsWhileTheMouseRestsOnIt_data();
    void bubbleWaitsWhileTheMouseRestsOnIt();

private:
    QWidget* openPopup(const QString& kind, const QString& title = QString());
    QHash<QString, QString> bubbleData() const;

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QWidget> m_host;
    // Owned by m_host through its layout, so the pointer is good from init until cleanup destroys
    // the host.
    QLineEdit* m_edit = nullptr;
    QuietService m_service;
    // Holds pointers to m_host and m_service. It is declared after both so that it is destroyed
    // before them, and cleanup keeps the same order by hand.
    std::unique_ptr<TarnBubbleContext> m_context;
};

void tst_PopupAccess::initTestCase()
{
#ifdef Q_OS_UNIX
    // Chromium refuses its sandbox as root; normal users keep it.
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
#endif
}

void tst_PopupAccess::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_host = std::make_unique<QWidget>();
    m_host->setGeometry(40, 40, 500, 400);
    auto* layout = new QVBoxLayout(m_host.get());
    m_edit = new QLineEdit;
    layout->addWidget(m_edit);
    // Keys sent through the display go to the active window, so the tests can start only once the
    // host has become active.
    QVERIFY(TestWindows::showActive(m_host.get()));
    m_edit->setFocus();
    m_context = std::make_unique<TarnBubbleContext>(m_host.get(), &m_service);
    // The service lives as long as the test object, so its counter would otherwise carry over from
    // the test before.
    m_service.reports = 0;
}

void tst_PopupAccess::cleanup()
{
    // A failed check leaves its test at once, with the popup possibly still open. Such windows are
    // cleared here, because a leftover one would be in the path of the next test's switch key.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget != m_host.get() && widget->inherits("QWidget") && !widget->parent())
            widget->deleteLater();
    }
    // The context goes first, as it was built on the host that the next line destroys.
    m_context.reset();
    m_host.reset();
    // Runs the event loop, which carries out the deferred deletions before the next test begins.
    QTest::qWait(50);
}

// The description contains markup on purpose: the accessible name is later expected as "A
// suggested fix", without the tags.
QHash<QString, QString> tst_PopupAccess::bubbleData() const
{
    return {{"type", "1"},       {"value", "form"},       {"desc", "A <b>suggested</b> fix"},
            {"patternID", "P1"}, {"patternVersion", "3"}, {"deviceId", "D7"}};
}

// Opens one of three kinds: "image", "web" or, for any other word, the bubble. The title is used
// by the first two and ignored for the bubble. The bubble comes from the context, which shows it,
// so that branch returns before the common move and show.
QWidget* tst_PopupAccess::openPopup(const QString& kind, const QString& title)
{
    QWidget* popup = nullptr;
    if (kind == QLatin1String("image")) {
        const QString path = m_dir->filePath(QStringLiteral("p.png"));
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(TestContent::pngBytes(QSize(80, 40)));
        // Closed before the popup is built, so that the whole picture is on disk when the popup
        // reads it.
        file.close();
        auto* image = new TarnOperationGraphPopup(QStringLiteral("m1"), path,
                                                  QStringLiteral("https://example.test/t"));
        image->setMessageTitle(title);
        popup = image;
    } else if (kind == QLatin1String("web")) {
        const QString path = m_dir->filePath(QStringLiteral("p.html"));
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write("<html><body><p>notice</p></body></html>");
        file.close();
        popup = new TarnOperationGraphTextPopup(QStringLiteral("m2"), title, QString(), path);
    } else {
        // Both callbacks do nothing: the tests look at the window and at the service's counter,
        // not at what the bubble hands to its caller.
        m_context->showBubble([](const QString&) {}, [](const QString&, const QString&) {},
                              bubbleData(), m_host.get());
        return m_context->bubble();
    }
    // Placed clear of the host, whose area ends at x = 40 + 500 = 540, so neither window covers
    // the other.
    popup->move(600, 300);
    popup->show();
    if (!QTest::qWaitForWindowExposed(popup))
        qWarning("popup not exposed");
    return popup;
}

void tst_PopupAccess::escapeClosesAsTheCloseButtonDoes_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("image popup") << "image";
    QTest::newRow("web popup") << "web";
    QTest::newRow("bubble") << "bubble";
}

// Closes each kind by Escape and expects the same result as from the close button: the popup is
// deleted, no link is opened, no log is sent and the host is active again.
void tst_PopupAccess::escapeClosesAsTheCloseButtonDoes()
{
    QFETCH(QString, kind);
    UrlRecorder links({QStringLiteral("https")});
    QPointer<QWidget> popup = openPopup(kind);
    QVERIFY(popup);
    // The string form of the signal is needed since popup is a plain QWidget here, a type without
    // handlePopup. The spy's count is read for the image and web kinds alone.
    QSignalSpy actions(popup.data(), SIGNAL(handlePopup(QString, QString)));
    // The user moves the keyboard there, as a keyboard user would.
    QVERIFY(RealInput::key(QStringLiteral("F6")));
    QTRY_COMPARE(QApplication::activeWindow(), popup.data());
    QVERIFY(RealInput::key(QStringLiteral("Escape")));
    // The QPointer turns null when the window is deleted, so this waits for real destruction and
    // not just for hiding.
    QTRY_VERIFY(!popup);
    if (kind != QLatin1String("bubble")) {
        QCOMPARE(actions.count(), 1);
        QCOMPARE(actions.first().at(1).toString(), QStringLiteral("close"));
    }
    QVERIFY(links.urls.isEmpty());
    QCOMPARE(m_service.reports, 0);
    // The keyboard goes back where it came from.
    QTRY_COMPARE(QApplication::activeWindow(), m_host.get());
}

void tst_PopupAccess::enterOrSpaceOnThePictureFollowsTheTarget_data()
{
    QTest::addColumn<QString>("key");
    QTest::newRow("Enter") << "Return";
    QTest::newRow("Space") << "space";
}

// Follows the picture's link by key. F6 must put the focus straight on the picture, since the key
// is sent without a Tab before it.
void tst_PopupAccess::enterOrSpaceOnThePictureFollowsTheTarget()
{
    QFETCH(QString, key);
    UrlRecorder links({QStringLiteral("https")});
    QPointer<QWidget> popup = openPopup(QStringLiteral("image"));
    QSignalSpy actions(popup.data(), SIGNAL(handlePopup(QString, QString)));
    QVERIFY(RealInput::key(QStringLiteral("F6")));
    QTRY_COMPARE(QApplication::activeWindow(), popup.data());
    QTRY_COMPARE(QApplication::focusWidget(),
                 popup->findChild<QWidget*>(QStringLiteral("imageLabel")));
    QVERIFY(RealInput::key(key));
    QTRY_VERIFY(!popup);
    QCOMPARE(actions.count(), 1);
    QCOMPARE(actions.first().at(1).toString(), QStringLiteral("click"));
    // The whole list is compared, so a second handover of the same address would fail as well.
    QCOMPARE(links.urls, QList<QUrl> {QUrl(QStringLiteral("https://example.test/t"))});
}

// Goes once round the focus chain: picture, close button, picture. Arriving back after two Tabs
// shows that nothing else in the popup takes the focus.
void tst_PopupAccess::tabReachesThePictureAndTheCloseButton()
{
    QPointer<QWidget> popup = openPopup(QStringLiteral("image"));
    QWidget* picture = popup->findChild<QWidget*>(QStringLiteral("imageLabel"));
    QWidget* close = popup->findChild<QWidget*>(QStringLiteral("closeButton"));
    QVERIFY(RealInput::key(QStringLiteral("F6")));
    QTRY_COMPARE(QApplication::focusWidget(), picture);
    QVERIFY(RealInput::key(QStringLiteral("Tab")));
    QTRY_COMPARE(QApplication::focusWidget(), close);
    QVERIFY(RealInput::key(QStringLiteral("Tab")));
    QTRY_COMPARE(QApplication::focusWidget(), picture);
    delete popup;
}

void tst_PopupAccess::shownPopupLeavesTheKeyboardWithTheHost_data()
{
    // Borrows the three rows of the Escape test, so a kind added there is covered here as well.
    escapeClosesAsTheCloseButtonDoes_data();
}

// The first letter proves that keys reach the line edit before the popup exists. Without that, a
// missing second letter could not be blamed on the popup.
void tst_PopupAccess::shownPopupLeavesTheKeyboardWithTheHost()
{
    QFETCH(QString, kind);
    QVERIFY(RealInput::key(QStringLiteral("a")));
    QTRY_COMPARE(m_edit->text(), QStringLiteral("a"));
    QPointer<QWidget> popup = openPopup(kind);
    QVERIFY(popup && popup->isVisible());
    // Gives the window manager time to move the activation, if the popup were wrongly asking for
    // it.
    QTest::qWait(200);
    QVERIFY(RealInput::key(QStringLiteral("b")));
    QTRY_COMPARE(m_edit->text(), QStringLiteral("ab"));
    QCOMPARE(QApplication::activeWindow(), m_host.get());
    QVERIFY(popup);
    delete popup;
}

// With two popups open, F6 goes from the host to the newest, then to the older one, then back to
// the host. The order of opening matters: the web popup is second and so comes first.
void tst_PopupAccess::switchKeyReachesTheNewestPopupAndBack()
{
    QPointer<QWidget> older = openPopup(QStringLiteral("image"));
    QPointer<QWidget> newer = openPopup(QStringLiteral("web"));
    QVERIFY(RealInput::key(QStringLiteral("F6")));
    QTRY_COMPARE(QApplication::activeWindow(), newer.data());
    QVERIFY(RealInput::key(QStringLiteral("F6")));
    QTRY_COMPARE(QApplication::activeWindow(), older.data());
    QVERIFY(RealInput::key(QStringLiteral("F6")));
    QTRY_COMPARE(QApplication::activeWindow(), m_host.get());
    // Not just the window but the very field that had the focus before gets it back.
    QCOMPARE(QApplication::focusWidget(), m_edit);
    // Typing meanwhile reached nothing else.
    QVERIFY(older && newer);
    delete older;
    delete newer;
}

// An empty contentChild skips the check of the content's name, as in the web row. The image row
// without a title fixes the fallback names "Message" and "Message image". The bubble names its
// children differently, hence the columns for object names.
void tst_PopupAccess::screenReadersHearNamesAndTheBubble_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("windowName");
    QTest::addColumn<QString>("contentChild");
    QTest::addColumn<QString>("contentName");
    QTest::addColumn<QString>("closeChild");

    QTest::newRow("image popup with a title") << "image"
                                              << "Spring release"
                                              << "Spring release"
                                              << "imageLabel"
                                              << "Spring release"
                                              << "closeButton";
    QTest::newRow("image popup without a title") << "image"
                                                 << ""
                                                 << "Message"
                                                 << "imageLabel"
                                                 << "Message image"
                                                 << "closeButton";
    QTest::newRow("web popup") << "web"
                               << "Quarterly notice"
                               << "Quarterly notice" << QString() << QString() << "closeButton";
    QTest::newRow("bubble") << "bubble"
                            << ""
                            << "Suggested solution"
                            << "m_pMessageLabel"
                            << "A suggested fix"
                            << "pCloseButton";
}

void tst_PopupAccess::screenReadersHearNamesAndTheBubble()
{
    QFETCH(QString, kind);
    QFETCH(QString, title);
    QFETCH(QString, windowName);
    QFETCH(QString, contentChild);
    QFETCH(QString, contentName);
    QFETCH(QString, closeChild);

    QAccessible::setActive(true);
    // The list is global, so events from an earlier row have to be dropped before recording
    // starts.
    g_seen.clear();
    // Recording covers the opening of the popup and stops right after it, so the later queries and
    // the deletion add nothing.
    QAccessible::installUpdateHandler(recordUpdate);
    QPointer<QWidget> popup = openPopup(kind, title);
    QAccessible::installUpdateHandler(nullptr);

    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(popup.data());
    QVERIFY(window);
    QCOMPARE(window->text(QAccessible::Name), windowName);
    // The description must exist, but its wording is left open.
    QVERIFY(!window->text(QAccessible::Description).isEmpty());
    if (!contentChild.isEmpty()) {
        QAccessibleInterface* content
            = QAccessible::queryAccessibleInterface(popup->findChild<QWidget*>(contentChild));
        QVERIFY(content);
        QCOMPARE(content->text(QAccessible::Name), contentName);
    }
    QAccessibleInterface* close
        = QAccessible::queryAccessibleInterface(popup->findChild<QWidget*>(closeChild));
    QVERIFY(close);
    QCOMPARE(close->role(), QAccessible::Button);
    QCOMPARE(close->text(QAccessible::Name), QStringLiteral("Close"));

    QObject* const shown = popup.data(); // a look-up key once deleted
    // Deleted before the checks that follow, because QSKIP leaves the function at once and the
    // popup would stay behind.
    delete popup;
    // Only the bubble announces itself. Events reach the handler only while an
    // assistive technology is attached (on X11 through the AT-SPI bus).
    if (!QAccessible::isActive()) {
        // Run through tests/support/atspi-session.sh, the bus must be there.
        QVERIFY2(!qEnvironmentVariableIsSet("TARN_REQUIRE_ACCESSIBILITY"),
                 "no accessibility bus in the session made for it");
        QSKIP("no accessibility bus: the alert is not delivered here");
    }
    // Looks for the exact pair of object and event type; opening a window sends other events too,
    // and these are ignored.
    const bool alerted = g_seen.contains({shown, QAccessible::Alert});
    // Tests both directions: the bubble must have raised the alert, and the image and web popups
    // must not have.
    QCOMPARE(alerted, kind == QLatin1String("bubble"));
}

void tst_PopupAccess::bubbleWaitsWhileTheMouseRestsOnIt_data()
{
    QTest::addColumn<bool>("byKeyboard");
    QTest::newRow("mouse over the bubble") << false;
    QTest::newRow("keyboard moved to the bubble") << true;
}

// Holds the bubble open by pointer or by keyboard, then lets go in the same manner and expects it
// to disappear by itself, without a log being sent.
void tst_PopupAccess::bubbleWaitsWhileTheMouseRestsOnIt()
{
    QFETCH(bool, byKeyboard);
    // Away from the bubble (and from where the last row left the pointer).
    QVERIFY(RealInput::moveTo(m_host.get(), QPoint(20, 20)));
    // The cast holds because this kind makes openPopup return the context's bubble.
    QPointer<TarnBubbleChildrenPopup> bubble
        = static_cast<TarnBubbleChildrenPopup*>(openPopup(QStringLiteral("bubble")));
    QVERIFY(QTest::qWaitForWindowExposed(bubble.data()));
    // A short interval keeps the test quick: the wait of 2500 ms below covers six intervals of 400
    // ms, so a bubble that failed to wait would be fading or gone by then.
    bubble->setAutoCloseInterval(400);
    if (byKeyboard) {
        QVERIFY(RealInput::key(QStringLiteral("F6")));
        QTRY_COMPARE(QApplication::activeWindow(), bubble.data());
    } else {
        QVERIFY(RealInput::moveTo(bubble.data(), QPoint(60, 50)));
    }
    // Several intervals and a fade-out's length pass meanwhile.
    QTest::qWait(2500);
    QVERIFY(bubble);
    // Full opacity shows that a fade-out has not even started, which the bubble's mere existence
    // would not tell.
    QCOMPARE(bubble->windowOpacity(), 1.0);
    if (byKeyboard) {
        // The keyboard goes back to the host: the countdown goes on.
        QVERIFY(RealInput::key(QStringLiteral("F6")));
        QTRY_COMPARE(QApplication::activeWindow(), m_host.get());
    } else {
        QVERIFY(RealInput::moveTo(m_host.get(), QPoint(10, 10)));
    }
    // Leaves room for the countdown and the fade-out after it; the pointer turns null only once
    // the bubble has been deleted.
    QTRY_VERIFY_WITH_TIMEOUT(!bubble, 5000);
    QCOMPARE(m_service.reports, 0);
}

QTEST_MAIN(tst_PopupAccess)
#include "tst_popupaccess.moc"
