/*
 * Exercises a popup window that shows a local HTML file in a web view: how it is built, what it
 * reports through handlePopup, which addresses it hands over and when its file disappears. A test
 * writes its page into a fresh temporary directory, opens the popup on it and then acts by widget
 * events, real input or scripts run inside the page. The result is read from several sides: signal
 * spies, UrlRecorder for addresses handed over, TestHttpServer for requests the page made itself,
 * and the view's title and url. A popup is deleted when it closes, so tests watch it through a
 * QPointer.
 */
#include "popups/TarnDragableLabel.h"
#include "popups/TarnOperationGraphTextPopup.h"
#include "popups/TarnPopupWebEnginePage.h"

#include "popups/TarnUrlPolicy.h"

#include "RealInput.h"
#include "TestHttpServer.h"
#include "UrlRecorder.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <QtTest>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {

// Compared character by character with the button's style sheet. The three literals join without a
// separator, so a space or newline added on either side breaks the comparison.
const QString kCloseStyle
    = QStringLiteral("QPushButton{border-image: url(:/Icons/close-normal-graphtext.png)}"
                     "QPushButton:hover{border-image: url(:/Icons/close-hover-graphtext.png)}"
                     "QPushButton:pressed{border-image: url(:/Icons/close-pressed-graphtext.png)}");

// Delivers the event straight to the widget, before returning and without the window system. The
// caller supplies both the local and the global point, so the two must agree with where the widget
// really lies.
void sendMouse(QWidget* widget, QEvent::Type type, const QPoint& local, const QPoint& global)
{
    // A move changes no button, so Qt expects NoButton here, while the held set below still names
    // the left one. Moves sent by this helper are therefore drags.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    // The held set describes the state after the event: a press already includes the left button,
    // a release no longer does.
    const Qt::MouseButtons held
        = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
    QMouseEvent event(type, local, local, global, button, held, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// Makes the asynchronous runJavaScript usable as a plain call by running the event loop until the
// answer is in. It waits at most 500 turns of 10 ms, about five seconds; without an answer the
// result is still the invalid QVariant it began as.
QVariant runScript(QWebEnginePage* page, const QString& source)
{
    QVariant result;
    bool done = false;
    // The callback is delivered through the event loop, so the waiting below has to process
    // events; a plain sleep would never see it.
    page->runJavaScript(source, [&](const QVariant& value) {
        result = value;
        done = true;
    });
    // A bounded wait for the renderer's answer.
    for (int i = 0; i < 500 && !done; ++i)
        QTest::qWait(10);
    return result;
}

} // namespace

// Qt Test calls the private slots as tests, pairs a slot with the one of the same name ending in
// _data, and runs init before each test and each data row. Helpers must stay outside the slots
// section, or they would be taken for tests.
class tst_OperationGraphTextPopup : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void windowIsBuiltAsDescribed();
    void pageLoadsWithScrollingHidden();
    void titleBarDragsWindow();
    void actionReportsAndRemovesFile_data();
    void actionReportsAndRemovesFile();
    void scriptNavigationStaysInside();
    void scriptCannotClickOrReachLocalFiles_data();
    void scriptCannotClickOrReachLocalFiles();
    void pageReportsLinkClickWithoutFollowing();
    void contextMenu_data();
    void contextMenu();
    void localPageCannotReadOtherFiles_data();
    void localPageCannotReadOtherFiles();

private:
    QString writePage(const QString& name, const QByteArray& html);
    // Opens a popup on a page and waits until the page has loaded.
    TarnOperationGraphTextPopup* openLoaded(const QString& path, bool show = true);

    // Replaced in init, which destroys the previous directory along with whatever an earlier test
    // left in it. Tests can therefore reuse file names such as page.html.
    std::unique_ptr<QTemporaryDir> m_dir;
};

// Runs before the first web view exists. The variable has to be set by then, because the engine
// reads it when it starts.
void tst_OperationGraphTextPopup::initTestCase()
{
#ifdef Q_OS_UNIX
    // Chromium refuses its sandbox as root; normal users keep it.
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
#endif
}

void tst_OperationGraphTextPopup::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

// Writes a file into the current test's directory and returns its full path. The path comes back
// even when the file could not be opened, so such a failure first shows when the page is loaded or
// its contents are checked.
QString tst_OperationGraphTextPopup::writePage(const QString& name, const QByteArray& html)
{
    const QString path = m_dir->filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(html);
    return path;
}

// Returns a popup that the caller must close or delete. Trouble with showing or loading is printed
// as a warning and does not end the test, as QVERIFY could not be used in a function that returns
// a value; the caller's own checks then decide.
TarnOperationGraphTextPopup* tst_OperationGraphTextPopup::openLoaded(const QString& path, bool show)
{
    auto* popup = new TarnOperationGraphTextPopup(QStringLiteral("msg-9"), QStringLiteral("Title"),
                                                  QStringLiteral("https://example.test/"), path);
    auto* view = popup->findChild<QWebEngineView*>(QStringLiteral("webView"));
    // The constructor has already given the view its address, so the spy is attached before
    // anything here runs the event loop.
    QSignalSpy loaded(view, &QWebEngineView::loadFinished);
    // A test that sends no input can pass false and work with a hidden window.
    if (show) {
        popup->show();
        if (!QTest::qWaitForWindowExposed(popup))
            qWarning("popup not exposed");
    }
    // loadFinished carries a success flag as its first argument. The wait is tested first, so the
    // recorded list is not read when it may be empty.
    if (!loaded.wait(20000) || !loaded.first().first().toBool())
        qWarning("page did not load");
    return popup;
}

// Checks the constructed popup without showing it or waiting for the page, so the values compared
// are those set up by the constructor.
void tst_OperationGraphTextPopup::windowIsBuiltAsDescribed()
{
    // The space and the # are deliberate: in a URL an unescaped # starts a fragment, and the file
    // name would be cut off there. The round trip through toLocalFile further down proves that the
    // whole name survives.
    const QString path = writePage(QStringLiteral("page #1.html"), "<p>hello</p>");
    QPointer<TarnOperationGraphTextPopup> popup
        = new TarnOperationGraphTextPopup(QStringLiteral("msg-9"), QStringLiteral("新功能上线"),
                                          QStringLiteral("https://x.test/"), path);
    QVERIFY(popup->isWindow());
    QVERIFY(!popup->isVisible());
    QCOMPARE(popup->size(), QSize(784, 430));
    // Equal minimum and maximum sizes mean the window cannot be resized, which the fixed
    // geometries below rely on.
    QCOMPARE(popup->minimumSize(), popup->maximumSize());
    // A plain widget supplies the default flags of the platform in use, so the expectation is
    // those defaults plus two hints and not a fixed number.
    QWidget plain;
    QCOMPARE(popup->windowFlags(),
             plain.windowFlags() | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    QVERIFY(popup->testAttribute(Qt::WA_DeleteOnClose));
    QVERIFY(!popup->testAttribute(Qt::WA_TranslucentBackground));
    QCOMPARE(popup->styleSheet(), QStringLiteral("background-color: rgb(255, 255, 255)"));

    // A one-pixel border drawn as four labels around 784 by 430. The far strips start one pixel
    // before the edge: 430 - 1 = 429 for the bottom and 784 - 1 = 783 for the right.
    const QList<QPair<QString, QRect>> strips = {
        {QStringLiteral("frameTop"), QRect(0, 0, 784, 1)},
        {QStringLiteral("frameLeft"), QRect(0, 0, 1, 430)},
        {QStringLiteral("frameBottom"), QRect(0, 429, 784, 1)},
        {QStringLiteral("frameRight"), QRect(783, 0, 1, 430)},
    };
    for (const auto& strip : strips) {
        auto* label = popup->findChild<QLabel*>(strip.first);
        QVERIFY2(label, qPrintable(strip.first));
        QCOMPARE(label->geometry(), strip.second);
        QCOMPARE(label->styleSheet(), QStringLiteral("background-color: rgb(167, 167, 167);"));
    }

    auto* title = popup->findChild<TarnDragableLabel*>(QStringLiteral("titleLabel"));
    QVERIFY(title);
    // Inside the border the width is 784 - 2 = 782. The title covers y 1 to 49, so the web view
    // can begin at 50.
    QCOMPARE(title->geometry(), QRect(1, 1, 782, 49));
    // The popup puts four spaces in front of the title it was given, as a left margin within the
    // text itself.
    QCOMPARE(title->text(), QStringLiteral("    新功能上线"));
    QCOMPARE(title->font().family(), QStringLiteral("Microsoft YaHei"));
    QCOMPARE(title->font().pointSize(), 18);
    QCOMPARE(title->font().weight(), int(QFont::Normal));
    QVERIFY(!title->font().italic());

    auto* view = popup->findChild<QWebEngineView*>(QStringLiteral("webView"));
    QVERIFY(view);
    // 50 + 379 = 429, exactly where the bottom strip begins. A change to the title's height or the
    // window's must be carried through here too.
    QCOMPARE(view->geometry(), QRect(1, 50, 782, 379));
    QCOMPARE(view->contextMenuPolicy(), Qt::NoContextMenu);
    auto* page = qobject_cast<TarnPopupWebEnginePage*>(view->page());
    QVERIFY(page);
    // The page belongs to the popup and not to the view, which matters for the order in which they
    // are destroyed.
    QCOMPARE(page->parent(), popup.data());
    QCOMPARE(view->url(), QUrl::fromLocalFile(path));
    QCOMPARE(view->url().toLocalFile(), path);

    // Exactly one script may be installed, and its source is compared literally, including the run
    // of spaces after the opening brace.
    const QList<QWebEngineScript> scripts = page->scripts().toList();
    QCOMPARE(scripts.size(), 1);
    // A default-constructed script supplies the expected values, so the test states that the popup
    // leaves these three properties alone, whatever the defaults are in the Qt in use.
    const QWebEngineScript defaults;
    QCOMPARE(scripts.first().sourceCode(),
             QStringLiteral("(function() {    document.body.style.overflow='hidden';})()"));
    QCOMPARE(scripts.first().injectionPoint(), defaults.injectionPoint());
    QCOMPARE(scripts.first().worldId(), defaults.worldId());
    QCOMPARE(scripts.first().runsOnSubFrames(), defaults.runsOnSubFrames());

    // Scripts stay enabled, while access from the local page to other files and to remote
    // addresses is off, as are plugins and windows opened by script. Later tests check the effect
    // of several of these switches in a running page.
    QWebEngineSettings* settings = page->settings();
    QVERIFY(settings->testAttribute(QWebEngineSettings::JavascriptEnabled));
    QVERIFY(!settings->testAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls));
    QVERIFY(!settings->testAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls));
    QVERIFY(!settings->testAttribute(QWebEngineSettings::PluginsEnabled));
    QVERIFY(!settings->testAttribute(QWebEngineSettings::JavascriptCanOpenWindows));

    auto* button = popup->findChild<QPushButton*>(QStringLiteral("closeButton"));
    QVERIFY(button);
    // The button covers x 744 to 769 and y 13 to 38, wholly within the title label. It must lie
    // above that label in the stacking order, or the label would take its clicks.
    QCOMPARE(button->geometry(), QRect(744, 13, 26, 26));
    QCOMPARE(button->minimumSize(), QSize(26, 26));
    QCOMPARE(button->maximumSize(), QSize(26, 26));
    QCOMPARE(button->styleSheet(), kCloseStyle);
    // Created last, so it lies above the title bar.
    QCOMPARE(popup->children().last(), button);
    delete popup;
}

// The content measures 3000 by 3000 pixels against a view of 782 by 379, so the page would scroll
// both ways if the injected script did not hide the overflow.
void tst_OperationGraphTextPopup::pageLoadsWithScrollingHidden()
{
    const QString path
        = writePage(QStringLiteral("tall.html"),
                    "<html><body><div style='height:3000px;width:3000px'>tall</div></body></html>");
    QPointer<TarnOperationGraphTextPopup> popup = openLoaded(path);
    auto* page = popup->findChild<QWebEngineView*>(QStringLiteral("webView"))->page();
    // Asked repeatedly, since the injected script need not have run by the time the load is
    // reported as finished.
    QTRY_COMPARE(runScript(page, QStringLiteral("document.body.style.overflow")).toString(),
                 QStringLiteral("hidden"));
    // Confirms that the style was read from the test's own page; a hidden overflow alone could
    // belong to some other document.
    QCOMPARE(runScript(page, QStringLiteral("document.body.textContent")).toString(),
             QStringLiteral("tall"));
    delete popup;
}

// The popup is never shown here. Position and drag are worked out from the coordinates in the
// events, so no window manager can interfere with the numbers.
void tst_OperationGraphTextPopup::titleBarDragsWindow()
{
    const QString path = writePage(QStringLiteral("p.html"), "<p>x</p>");
    QPointer<TarnOperationGraphTextPopup> popup = new TarnOperationGraphTextPopup(
        QStringLiteral("msg-9"), QStringLiteral("T"), QString(), path);
    QSignalSpy actions(popup.data(), &TarnOperationGraphTextPopup::handlePopup);
    // With the window at (100, 100) and the label at (1, 1) inside it, the local point (30, 20)
    // lies at global (131, 121), which is what the presses below pass.
    popup->move(100, 100);
    auto* title = popup->findChild<TarnDragableLabel*>(QStringLiteral("titleLabel"));

    // A click on the title does nothing.
    sendMouse(title, QEvent::MouseButtonPress, QPoint(30, 20), QPoint(131, 121));
    // Press and release without a move between them leave the position as it was; a jump at this
    // point would mean that the press itself moves the window.
    sendMouse(title, QEvent::MouseButtonRelease, QPoint(30, 20), QPoint(131, 121));
    QCOMPARE(popup->pos(), QPoint(100, 100));

    sendMouse(title, QEvent::MouseButtonPress, QPoint(30, 20), QPoint(131, 121));
    sendMouse(title, QEvent::MouseMove, QPoint(30, 20), QPoint(231, 171));
    // The new position is the global point less the local one: 231 - 30 = 201 and 171 - 20 = 151.
    // The label's own offset of one pixel is not subtracted, so the result is one more than the
    // mouse's travel of 100 and 50.
    QCOMPARE(popup->pos(), QPoint(201, 151));
    sendMouse(title, QEvent::MouseButtonRelease, QPoint(30, 20), QPoint(231, 171));

    // Clicking and dragging the title must not count as an action, and must leave both the popup
    // and its file in place.
    QCOMPARE(actions.count(), 0);
    QVERIFY(popup);
    QVERIFY(QFile::exists(path));
    // Deleted directly instead of closed: the file's removal hangs on destruction, not on the
    // close button or on a reported action.
    delete popup;
    QVERIFY(!QFile::exists(path));
}

// The column how selects the user's action and, for "frame" and "blank", the page's markup as
// well. An empty expectedAction means that handlePopup must not be emitted at all.
void tst_OperationGraphTextPopup::actionReportsAndRemovesFile_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("href");
    QTest::addColumn<QString>("expectedAction");

    // An empty href links to the server's target page.
    QTest::newRow("close button") << "button" << QString() << "close";
    QTest::newRow("link click") << "link" << QString() << "click";
    QTest::newRow("link click, real input") << "real" << QString() << "click";
    QTest::newRow("link click in a frame") << "frame" << QString() << "click";
    QTest::newRow("link with target _blank") << "blank" << QString() << "click";
    // The user's click is reported; what the link names is not handed over.
    QTest::newRow("file link not opened") << "link"
                                          << "file:///etc/hostname"
                                          << "click";
    QTest::newRow("smb link not opened") << "link"
                                         << "smb://server/share/x.exe"
                                         << "click";
    QTest::newRow("mailto link") << "link"
                                 << "mailto:help@example.test"
                                 << "click";
    QTest::newRow("file link with target _blank not opened")
        << "blank"
        << "file:///C:/Windows/System32/calc.exe"
        << "click";
    QTest::newRow("system close reports nothing") << "window" << QString() << "";
}

// Takes one user action from start to end: the signal, the address handed over or refused, the
// popup's deletion, the removal of its file, and no request for the target from inside the popup.
void tst_OperationGraphTextPopup::actionReportsAndRemovesFile()
{
    QFETCH(QString, how);
    QFETCH(QString, href);
    QFETCH(QString, expectedAction);

    TestHttpServer server;
    QVERIFY(server.isListening());
    // The schemes that should be refused are listed as well, so that a file or smb address handed
    // over by mistake turns up in handler.urls.
    UrlRecorder handler({QStringLiteral("http"), QStringLiteral("file"), QStringLiteral("smb"),
                         QStringLiteral("mailto")});
    QStringList refused;
    // The log writes into a local variable by reference, which is why it is taken down again near
    // the end of the test.
    TarnUrlPolicy::setRefusalLog([&refused](const QString& text) { refused.append(text); });
    // The server's address carries a query, so the later comparison also shows that the query
    // string survives the handover.
    const QByteArray target
        = href.isEmpty() ? server.url(QStringLiteral("/target?x=1")).toUtf8() : href.toUtf8();
    const QByteArray blank = how == QLatin1String("blank") ? " target='_blank'" : "";
    // Spans the full width at a height of 300 with no body margin, so the click at (200, 100) is
    // certain to land on the link.
    const QByteArray link = "<a id='l' href='" + target + "'" + blank
        + " style='display:block;width:100%;height:300px;background:#0082DC'>go</a>";
    QByteArray html = "<html><body style='margin:0'>" + link + "</body></html>";
    if (how == QLatin1String("frame")) {
        // Other local files never load into the popup, not even as a frame; a
        // frame of the page's own making does, and announces that it has loaded.
        QByteArray inner
            = "<html><body style='margin:0' onload=\"parent.postMessage('ready', '*')\">" + link
            + "</body></html>";
        // The inner document becomes the value of a double-quoted srcdoc attribute. Its quotes are
        // turned into entities, which the HTML parser decodes again; left raw, the first double
        // quote would end the attribute early.
        inner.replace('\'', "&#39;");
        inner.replace('"', "&quot;");
        html = "<html><body style='margin:0'><iframe srcdoc=\"" + inner
            + "\" style='border:0;width:100%;height:360px'></iframe><script>"
              "window.addEventListener('message', function() { document.title = 'ready'; });"
              "</script></body></html>";
    }
    const QString path = writePage(QStringLiteral("page.html"), html);

    QPointer<TarnOperationGraphTextPopup> popup = openLoaded(path);
    // Both spies keep their counts after the popup is gone, so they can still be read once the
    // action has closed and deleted it.
    QSignalSpy actions(popup.data(), &TarnOperationGraphTextPopup::handlePopup);
    QSignalSpy destroyed(popup.data(), &QObject::destroyed);
    auto* view = popup->findChild<QWebEngineView*>(QStringLiteral("webView"));

    if (how == QLatin1String("button")) {
        QTest::mouseClick(popup->findChild<QPushButton*>(QStringLiteral("closeButton")),
                          Qt::LeftButton);
    } else if (how == QLatin1String("window")) {
        // Closing through the window itself stands for the system's close, which removes the file
        // but reports no action.
        popup->close();
    } else {
        // The frame's document announces itself by a message that the outer page turns into its
        // title. A click sent earlier could arrive before the link exists.
        if (how == QLatin1String("frame"))
            QTRY_COMPARE_WITH_TIMEOUT(view->title(), QStringLiteral("ready"), 10000);
        // The web view passes input on to an inner widget, its focus proxy; a synthetic mouse
        // event sent to the view itself would not reach the page.
        QWidget* input = view->focusProxy();
        QVERIFY(input);
        if (how == QLatin1String("real"))
            QVERIFY(RealInput::clickAt(view, QPoint(200, 100)));
        else
            QTest::mouseClick(input, Qt::LeftButton, {}, QPoint(200, 100));
        // The click goes through the renderer process and back, so the signal comes some time
        // after the event was sent.
        QTRY_COMPARE(actions.count(), 1);
    }

    if (expectedAction.isEmpty()) {
        QCOMPARE(actions.count(), 0);
    } else {
        // The count must be exactly one, so a click that also closes the popup may not add a
        // second report of its own.
        QCOMPARE(actions.count(), 1);
        QCOMPARE(actions.at(0).at(0).toString(), QStringLiteral("msg-9"));
        QCOMPARE(actions.at(0).at(1).toString(), expectedAction);
    }
    const bool clicked = expectedAction == QLatin1String("click");
    // An allowed click gives one recorded address and no refusal; a refused one gives none and
    // one. For example, the mailto row ends with 1 and 0, the smb row with 0 and 1, and the button
    // and window rows with 0 and 0.
    const bool allowed = href.isEmpty() || href.startsWith(QLatin1String("mailto:"));
    if (clicked && allowed) {
        QCOMPARE(handler.urls.size(), 1);
        QCOMPARE(handler.urls.first(), QUrl(QString::fromUtf8(target)));
    } else {
        QVERIFY(handler.urls.isEmpty());
    }
    QCOMPARE(refused.size(), clicked && !allowed ? 1 : 0);
    TarnUrlPolicy::setRefusalLog(nullptr);
    // Deletion on close is deferred to the event loop, so it is waited for. The file is checked
    // afterwards because it goes with the popup.
    QTRY_COMPARE(destroyed.count(), 1);
    QVERIFY(!QFile::exists(path));
    // The link was handed over, not followed inside the popup.
    QCOMPARE(server.requestCount(QStringLiteral("/target")), 0);
}

// A page that changes its own location has not been clicked by the user: nothing may be reported
// or handed over, and the popup must stay open.
void tst_OperationGraphTextPopup::scriptNavigationStaysInside()
{
    TestHttpServer server;
    QVERIFY(server.isListening());
    // The reply has a title of its own, which lets the test see from outside that the new page has
    // arrived.
    ScriptedReply next;
    next.contentType = "text/html";
    next.body = "<html><head><title>next page</title></head><body>next</body></html>";
    server.setReply(QStringLiteral("GET"), QStringLiteral("/next"), next);
    UrlRecorder handler({QStringLiteral("http")});

    const QString path = writePage(QStringLiteral("start.html"), "<p>start</p>");
    QPointer<TarnOperationGraphTextPopup> popup = openLoaded(path);
    QSignalSpy actions(popup.data(), &TarnOperationGraphTextPopup::handlePopup);
    // A popup that wrongly closes takes its view along: the test fails, it does not crash.
    QPointer<QWebEngineView> view = popup->findChild<QWebEngineView*>(QStringLiteral("webView"));

    runScript(view->page(),
              QStringLiteral("location.href = '%1'").arg(server.url(QStringLiteral("/next"))));
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    // Qt 6 asks about it as a link click (not the user's: no report) and then
    // refuses a local page's way to a remote one itself, remote access being off.
    QTest::qWait(1500);
    QVERIFY2(view, "the popup closed on a script navigation");
#else
    // The test for a vanished view comes first: it ends the wait at once if the popup has closed,
    // and keeps title() from being called through a null pointer.
    QTRY_VERIFY_WITH_TIMEOUT(!view || view->title() == QLatin1String("next page"), 20000);
    QVERIFY2(view, "the popup closed on a script navigation");
    QCOMPARE(view->url(), QUrl(server.url(QStringLiteral("/next"))));
    QCOMPARE(server.requestCount(QStringLiteral("/next")), 1);
#endif
    QVERIFY(handler.urls.isEmpty());
    QCOMPARE(actions.count(), 0);
    QVERIFY(popup);
    delete popup;
}

// The columns give the script, the place where the view should end up and the number of requests
// the server should see. The word home is a marker that the test replaces with the page's own URL.
void tst_OperationGraphTextPopup::scriptCannotClickOrReachLocalFiles_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("expectedPath");
    QTest::addColumn<int>("nextRequests");

    // The page's own path, or a path of the server's.
    const QString home = QStringLiteral("home");
    QTest::newRow("scripted click on a file link")
        << "document.getElementById('file').click()" << home << 0;
    QTest::newRow("scripted click on a web link stays inside")
        << "document.getElementById('web').click()"
        << "/next" << 1;
    QTest::newRow("scripted click on a _blank link")
        << "document.getElementById('blank').click()" << home << 0;
    QTest::newRow("scripted click on an smb link")
        << "document.getElementById('smb').click()" << home << 0;
    QTest::newRow("script navigation to another local file")
        << "location.href = 'file:///etc/hostname'" << home << 0;
    QTest::newRow("script navigation to smb")
        << "location.href = 'smb://server/share/x.exe'" << home << 0;
    // The one row that uses %1, since the server picks its address at run time and the row is
    // built before the server exists.
    QTest::newRow("window opened by script") << "window.open('%1')" << home << 0;
}

// Covers what scripts attempt without the user: synthetic clicks, changes of location and new
// windows. In all rows the popup must survive, with no action reported and no address handed over.
void tst_OperationGraphTextPopup::scriptCannotClickOrReachLocalFiles()
{
    QFETCH(QString, script);
    QFETCH(QString, expectedPath);
    QFETCH(int, nextRequests);

    TestHttpServer server;
    QVERIFY(server.isListening());
    ScriptedReply next;
    next.contentType = "text/html";
    next.body = "<html><head><title>next page</title></head><body>next</body></html>";
    server.setReply(QStringLiteral("GET"), QStringLiteral("/next"), next);
    UrlRecorder handler({QStringLiteral("http"), QStringLiteral("file"), QStringLiteral("smb")});
    const QByteArray nextUrl = server.url(QStringLiteral("/next")).toUtf8();
    const QString path
        = writePage(QStringLiteral("links.html"),
                    "<html><head><title>links</title></head><body>"
                    "<a id='file' href='file:///etc/hostname'>f</a><a id='web' href='"
                        + nextUrl + "'>w</a><a id='blank' target='_blank' href='" + nextUrl
                        + "'>b</a><a id='smb' href='smb://server/share/x.exe'>s</a></body></html>");
    QPointer<TarnOperationGraphTextPopup> popup = openLoaded(path);
    QSignalSpy actions(popup.data(), &TarnOperationGraphTextPopup::handlePopup);
    auto* view = popup->findChild<QWebEngineView*>(QStringLiteral("webView"));

    // Replaced as text and not with arg(), because most rows contain no %1, and arg() prints a
    // warning when it finds no place marker.
    runScript(view->page(),
              QString(script).replace(QLatin1String("%1"), QString::fromUtf8(nextUrl)));
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    // Qt 6 does not let a local page go to a remote one with remote access off.
    const bool remoteRefused = nextRequests > 0;
    // Cleared after remoteRefused has been taken from it, an order that must stay. With zero
    // requests expected, the row takes the branch below that waits a fixed time.
    nextRequests = 0;
#else
    const bool remoteRefused = false;
#endif
    // A popup that took the script's doing for a click has closed.
    if (nextRequests > 0) {
        // The view is a plain pointer to a child of the popup, so popup has to be tested first:
        // once it is gone, the view is gone too.
        QTRY_VERIFY_WITH_TIMEOUT(!popup || view->title() == QLatin1String("next page"), 20000);
        QVERIFY(popup);
    } else {
        // What is refused leaves no trace to wait for: give it ample time.
        QTest::qWait(1500);
        QVERIFY(popup);
        if (!remoteRefused)
            QCOMPARE(view->title(), QStringLiteral("links"));
    }
    const QUrl expected = expectedPath == QLatin1String("home") ? QUrl::fromLocalFile(path)
                                                                : QUrl(server.url(expectedPath));
    // Where Qt itself refuses the remote page, title, url and request count are left uncompared.
    // The checks on the popup, its actions and the recorded addresses apply to all rows.
    if (!remoteRefused) {
        QCOMPARE(view->url(), expected);
        QCOMPARE(server.requestCount(QStringLiteral("/next")), nextRequests);
    }
    QCOMPARE(actions.count(), 0);
    QVERIFY(handler.urls.isEmpty());
    QVERIFY(popup);
    delete popup;
}

void tst_OperationGraphTextPopup::pageReportsLinkClickWithoutFollowing()
{
    TestHttpServer server;
    QVERIFY(server.isListening());
    const QString target = server.url(QStringLiteral("/target"));
    const QString path
        = writePage(QStringLiteral("page.html"),
                    "<html><body style='margin:0'><a href='" + target.toUtf8()
                        + "' style='display:block;width:100%;height:300px'>go</a></body></html>");

    // The page alone, in a plain view: nothing closes after the click to hide
    // a page that followed the link.
    QWebEngineView view;
    // The steps the page needs before it can judge clicks are done by hand: it is set on the view,
    // told which view's input to watch and given its home address, all before the load begins.
    auto* page = new TarnPopupWebEnginePage(&view);
    view.setPage(page);
    page->watchUserInput(&view);
    page->setHomeUrl(QUrl::fromLocalFile(path));
    view.resize(600, 400);
    QSignalSpy loaded(&view, &QWebEngineView::loadFinished);
    view.setUrl(QUrl::fromLocalFile(path));
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QVERIFY(loaded.wait(20000));
    QSignalSpy clicks(page, &TarnPopupWebEnginePage::linkClicked);

    // Input comes through RealInput and not from a synthetic Qt event, so the click takes the same
    // way as a user's.
    QVERIFY(RealInput::clickAt(&view, QPoint(200, 100)));
    QTRY_COMPARE_WITH_TIMEOUT(clicks.count(), 1, 10000);
    QCOMPARE(clicks.first().first().toUrl(), QUrl(target));
    // A page that followed the link would be on its way now.
    QTest::qWait(500);
    // An unchanged url and a server without requests together show that the click was turned into
    // a signal and went no further.
    QCOMPARE(view.url(), QUrl::fromLocalFile(path));
    QCOMPARE(server.requestCount(QStringLiteral("/target")), 0);
}

void tst_OperationGraphTextPopup::contextMenu_data()
{
    QTest::addColumn<bool>("popupPolicy");
    // The second row proves that a menu would be seen here.
    QTest::newRow("popup shows none") << true;
    QTest::newRow("default policy would show one") << false;
}

// Right-clicks on the page and looks for a menu. The page's own contextmenu listener sets the
// title to "asked", which proves that the click arrived; without that, the absence of a menu would
// prove nothing.
void tst_OperationGraphTextPopup::contextMenu()
{
    QFETCH(bool, popupPolicy);

    const QString path = writePage(
        QStringLiteral("menu.html"),
        "<html><body style='margin:0'><div style='width:100%;height:370px'>text</div><script>"
        "document.addEventListener('contextmenu', function() { document.title = 'asked'; });"
        "</script></body></html>");
    QPointer<TarnOperationGraphTextPopup> popup = openLoaded(path);
    auto* view = popup->findChild<QWebEngineView*>(QStringLiteral("webView"));
    // Undoes the popup's setting for the second row and changes nothing else, so the two rows
    // differ in the policy alone.
    if (!popupPolicy)
        view->setContextMenuPolicy(Qt::DefaultContextMenu);

    QTest::mouseClick(view->focusProxy(), Qt::RightButton, {}, QPoint(100, 100));
    QTRY_COMPARE_WITH_TIMEOUT(view->title(), QStringLiteral("asked"), 10000);
    if (popupPolicy) {
        // A round trip to the renderer, after which its menu request has arrived.
        runScript(view->page(), QStringLiteral("1"));
        // Handles what the round trip has queued, so that a menu about to open would be open when
        // the next two checks look for it.
        QCoreApplication::processEvents();
        QVERIFY(!QApplication::activePopupWidget());
        QVERIFY(!view->findChild<QMenu*>());
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<QMenu*>(QApplication::activePopupWidget()), 10000);
        // An open menu grabs the input, so it is closed before the popup under it is deleted.
        QApplication::activePopupWidget()->close();
    }
    delete popup;
}

void tst_OperationGraphTextPopup::localPageCannotReadOtherFiles_data()
{
    QTest::addColumn<bool>("allowFileAccess");
    QTest::addColumn<QString>("expectedTitle");
    QTest::newRow("popup settings") << false << "blocked";
    // With the setting turned back on the same page reads the file: the first
    // row fails for the reason it claims.
    QTest::newRow("file access re-enabled") << true << "read:secret";
}

// The page tries to read a file in its own directory by a relative name. The title tells the
// outcome: "read:" plus the contents on success, "blocked" on an error event or a thrown
// exception.
void tst_OperationGraphTextPopup::localPageCannotReadOtherFiles()
{
    QFETCH(bool, allowFileAccess);
    QFETCH(QString, expectedTitle);

    writePage(QStringLiteral("secret.txt"), "secret");
    const QString path = writePage(
        QStringLiteral("reader.html"),
        "<html><body><script>"
        "function read() {"
        "  var x = new XMLHttpRequest();"
        "  x.onload = function() { document.title = 'read:' + x.responseText; };"
        "  x.onerror = function() { document.title = 'blocked'; };"
        "  try { x.open('GET', 'secret.txt'); x.send(); } catch (e) { document.title = 'blocked'; }"
        "}"
        "</script></body></html>");
    // Opened without being shown, as the test works by script alone. The page defines read() but
    // does not call it, so nothing is attempted before the settings are in place.
    QPointer<TarnOperationGraphTextPopup> popup = openLoaded(path, false);
    auto* view = popup->findChild<QWebEngineView*>(QStringLiteral("webView"));
    // The first row keeps the page exactly as the popup built it.
    if (allowFileAccess) {
        view->page()->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls,
                                               true);
        // The setting takes effect for documents loaded after it changed.
        QSignalSpy loaded(view, &QWebEngineView::loadFinished);
        // The spy is new, so the wait concerns this reload and not the first load.
        view->reload();
        QVERIFY(loaded.wait(20000));
    }

    runScript(view->page(), QStringLiteral("read()"));
    // The request finishes after runScript has returned, so the title is polled until it settles
    // on the expected word.
    QTRY_COMPARE_WITH_TIMEOUT(view->title(), expectedTitle, 10000);
    delete popup;
}

// Supplies main() with a QApplication, which the widgets need. The moc file is included below
// because a class with Q_OBJECT is defined in a .cpp file.
QTEST_MAIN(tst_OperationGraphTextPopup)
#include "tst_operationgraphtextpopup.moc"
