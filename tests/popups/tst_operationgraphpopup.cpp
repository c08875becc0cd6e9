/*
 * Checks a picture popup window, its draggable picture label and the rule for which URLs may be
 * opened, using Qt Test. Before each test, and before each row of a table-driven one, a fresh
 * temporary directory is made, and the pictures for the popup are written into it. The tests then
 * build a popup or a lone label, feed it mouse events, and compare what comes out: signals caught
 * by spies, URLs caught by a recorder, lines sent to the refusal log, and the state of the window
 * and the picture file. A popup that closes deletes itself, so tests that create one on the heap
 * watch it through a guarded pointer.
 */
#include "popups/TarnDragableLabel.h"
#include "popups/TarnOperationGraphPopup.h"
#include "popups/TarnUrlPolicy.h"

#include "UrlRecorder.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QMouseEvent>
#include <QMovie>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Compared character for character with the button's style sheet, so even a change of spacing in
// the popup must be repeated here.
const QString kCloseStyle
    = QStringLiteral("QPushButton{border-image: url(:/Icons/close-normal-graph.png)}"
                     "QPushButton:hover{border-image: url(:/Icons/close-hover-graph.png)}"
                     "QPushButton:pressed{border-image: url(:/Icons/close-pressed-graph.png)}");

// Delivers a mouse event straight to the widget, without the window system. The caller picks the
// local and the global point separately, so the widget need not be shown or really stand at that
// place.
void sendMouse(QWidget* widget, QEvent::Type type, const QPoint& local, const QPoint& global,
               Qt::MouseButton button)
{
    // This is the state of the buttons after the event: still held for a press or a move, none
    // once the button is released.
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : button;
    // Qt reports no causing button for a move, only the held ones, so a move carries NoButton here
    // and the pressed button in the held set.
    QMouseEvent event(type, local, local, global, type == QEvent::MouseMove ? Qt::NoButton : button,
                      held, Qt::NoModifier);
    // sendEvent returns after the widget has handled the event and does not take ownership, so an
    // event on the stack is enough.
    QApplication::sendEvent(widget, &event);
}

} // namespace

class tst_OperationGraphPopup : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void windowIsBuiltAsDescribed();
    void pictureIsLoaded_data();
    void pictureIsLoaded();
    void labelGesture_data();
    void labelGesture();
    void dragMovesWindowWithCursor();
    void actionReportsAndRemovesFile_data();
    void actionReportsAndRemovesFile();
    void onlyWebAndMailAreHandedOver_data();
    void onlyWebAndMailAreHandedOver();

private:
    // Writes a plain PNG of the given size into the current test's directory and returns its path.
    QString makeStill(const QString& name, const QSize& size = QSize(200, 100));
    // Works on a copy because the popup removes its picture file; the shared test file has to
    // survive for later rows.
    QString copyGif(const QString& name);

    // Replaced by init, which deletes the previous directory together with whatever files a test
    // left in it.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void tst_OperationGraphPopup::init()
{
    // A new directory per row lets rows reuse names such as s.png without meeting an earlier row's
    // file.
    m_dir = std::make_unique<QTemporaryDir>();
    // Qt Test skips the test function when a check in init fails, so no test runs without a usable
    // directory.
    QVERIFY(m_dir->isValid());
}

QString tst_OperationGraphPopup::makeStill(const QString& name, const QSize& size)
{
    QImage image(size, QImage::Format_RGB32);
    // A new QImage holds uninitialised memory. The colour itself does not matter, as only sizes
    // are compared.
    image.fill(QColor(0, 130, 220));
    const QString path = m_dir->filePath(name);
    // Qt writes no GIF, so a ".GIF" still is written as PNG data: the popup
    // detects the format from the content.
    image.save(path, "PNG");
    return path;
}

QString tst_OperationGraphPopup::copyGif(const QString& name)
{
    const QString path = m_dir->filePath(name);
    // The macro has to expand to a string literal, since it is joined to the file name at compile
    // time. QFile::copy does not overwrite, which is fine in a fresh directory.
    QFile::copy(QStringLiteral(TARN_POPUP_TEST_DATA "/two-frames.gif"), path);
    return path;
}

void tst_OperationGraphPopup::windowIsBuiltAsDescribed()
{
    QPointer<TarnOperationGraphPopup> popup
        = new TarnOperationGraphPopup(QStringLiteral("m1"), makeStill(QStringLiteral("a.png")),
                                      QStringLiteral("https://example.test/"));
    QVERIFY(popup->isWindow());
    QVERIFY(!popup->parent());
    QVERIFY(!popup->isVisible());
    QCOMPARE(popup->size(), QSize(784, 430));
    // Equal minimum and maximum sizes make the window impossible to resize.
    QCOMPARE(popup->minimumSize(), QSize(784, 430));
    QCOMPARE(popup->maximumSize(), QSize(784, 430));
    // A bare widget supplies the default flags of a top-level window, so the comparison shows that
    // exactly two flags were added and none lost.
    QWidget plain;
    QCOMPARE(popup->windowFlags(),
             plain.windowFlags() | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    QVERIFY(popup->testAttribute(Qt::WA_TranslucentBackground));
    QVERIFY(popup->testAttribute(Qt::WA_DeleteOnClose));

    auto* label = popup->findChild<TarnDragableLabel*>(QStringLiteral("imageLabel"));
    QVERIFY(label);
    QCOMPARE(label->geometry(), QRect(0, 0, 784, 430));
    QVERIFY(label->testAttribute(Qt::WA_TranslucentBackground));

    auto* button = popup->findChild<QPushButton*>(QStringLiteral("closeButton"));
    QVERIFY(button);
    // The button spans x 734 to 768 and y 8 to 42, leaving 15 pixels to the right edge of the 784
    // wide window.
    QCOMPARE(button->geometry(), QRect(734, 8, 35, 35));
    QCOMPARE(button->minimumSize(), QSize(35, 35));
    QCOMPARE(button->maximumSize(), QSize(35, 35));
    QCOMPARE(button->styleSheet(), kCloseStyle);
    QVERIFY(button->text().isEmpty());
    // Created after the label, so it lies above it.
    QVERIFY(popup->children().indexOf(button) > popup->children().indexOf(label));

    popup->show();
    QVERIFY(QTest::qWaitForWindowExposed(popup));
    // This point lies in both the button and the label, so getting the button proves the stacking
    // order; the next point lies in the label alone.
    QCOMPARE(popup->childAt(750, 20), button);
    QCOMPARE(popup->childAt(400, 200), label);
    // The window was never closed, so delete-on-close has not run and the popup is freed by hand.
    delete popup;
}

void tst_OperationGraphPopup::pictureIsLoaded_data()
{
    // The kind chooses how the file is made, the name gives its suffix. Keeping them apart allows
    // GIF content under an upper-case suffix.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<bool>("animated");

    // The two PNG rows have shapes of 2:1 and about 5.3:1, one smaller and one wider than the
    // window, and both must end at the window's size.
    QTest::newRow("small png fills the window") << "small"
                                                << "a.png" << false;
    QTest::newRow("large png fills the window") << "large"
                                                << "b.png" << false;
    QTest::newRow("gif plays at its own size") << "gif"
                                               << "c.gif" << true;
    // The same two-frame file as in the row above; only the case of the suffix differs, and no
    // movie is expected.
    QTest::newRow("upper-case GIF is a still") << "gif"
                                               << "d.GIF" << false;
    QTest::newRow("missing file leaves the label empty") << "missing"
                                                         << "e.png" << false;
}

void tst_OperationGraphPopup::pictureIsLoaded()
{
    QFETCH(QString, kind);
    QFETCH(QString, fileName);
    QFETCH(bool, animated);

    QString path;
    if (kind == QLatin1String("small"))
        path = makeStill(fileName, QSize(200, 100));
    else if (kind == QLatin1String("large"))
        path = makeStill(fileName, QSize(1600, 300));
    else if (kind == QLatin1String("gif"))
        path = copyGif(fileName);
    else
        path = m_dir->filePath(fileName);

    TarnOperationGraphPopup popup(QStringLiteral("m1"), path, QString());
    // The popup is on the stack here, so a close must not delete it.
    popup.setAttribute(Qt::WA_DeleteOnClose, false);
    auto* label = popup.findChild<TarnDragableLabel*>(QStringLiteral("imageLabel"));
    QVERIFY(label);

    if (animated) {
        QMovie* movie = label->movie();
        QVERIFY(movie);
        QCOMPARE(movie->fileName(), path);
        // The window is not shown in this test, so the movie has to be started during
        // construction.
        QCOMPARE(movie->state(), QMovie::Running);
        QCOMPARE(movie->frameCount(), 2);
        // The frame keeps its own 120 x 80 size instead of being stretched to the window.
        QCOMPARE(movie->currentPixmap().size(), QSize(120, 80));
        QVERIFY(label->pixmap(Qt::ReturnByValue).isNull());
        // With this alignment the smaller frame sits at the left edge, halfway down the label.
        QCOMPARE(label->alignment(), Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    } else if (kind == QLatin1String("missing")) {
        QVERIFY(!label->movie());
        QVERIFY(label->pixmap(Qt::ReturnByValue).isNull());
    } else {
        QVERIFY(!label->movie());
        // Drawn at the screen's density: 784 x 430 logical pixels, each of
        // them ratio x ratio pixels of the picture (its size, not its pixels, compared).
        const qreal ratio = popup.devicePixelRatioF();
        // A run that asks for scale factor 2 must really get it; otherwise the density checks
        // below would pass at ratio 1 and prove nothing about scaling.
        if (qEnvironmentVariable("QT_SCALE_FACTOR") == QLatin1String("2"))
            QCOMPARE(ratio, 2.0);
        const QPixmap shown = label->pixmap(Qt::ReturnByValue);
        QCOMPARE(shown.devicePixelRatio(), ratio);
        // At ratio 2 this is 1568 x 860 pixels. At 1.25 it is 980 x 538, as QSize rounds 537.5 up.
        QCOMPARE(shown.size(), QSize(784, 430) * ratio);
    }
}

void tst_OperationGraphPopup::labelGesture_data()
{
    // The button is stored as an int and cast back in labelGesture. All points in the table are
    // screen positions.
    QTest::addColumn<int>("buttonValue");
    QTest::addColumn<QList<QPoint>>("moves");
    QTest::addColumn<QPoint>("release");
    QTest::addColumn<bool>("clicked");

    const QList<QPoint> none;
    QTest::newRow("left, same point") << int(Qt::LeftButton) << none << QPoint(300, 200) << true;
    QTest::newRow("right, same point") << int(Qt::RightButton) << none << QPoint(300, 200) << true;
    QTest::newRow("middle, same point")
        << int(Qt::MiddleButton) << none << QPoint(300, 200) << true;
    // There is no tolerance: a release one pixel away from the press is no longer a click.
    QTest::newRow("one pixel right") << int(Qt::LeftButton) << none << QPoint(301, 200) << false;
    QTest::newRow("one pixel up") << int(Qt::LeftButton) << none << QPoint(300, 199) << false;
    // Only the press and release points decide. A move in between does not cancel the click if the
    // cursor returns to the start.
    QTest::newRow("moved and back")
        << int(Qt::LeftButton) << QList<QPoint> {QPoint(301, 200)} << QPoint(300, 200) << true;
    QTest::newRow("moved away") << int(Qt::LeftButton)
                                << QList<QPoint> {QPoint(320, 210), QPoint(340, 220)}
                                << QPoint(340, 220) << false;
}

void tst_OperationGraphPopup::labelGesture()
{
    QFETCH(int, buttonValue);
    const auto button = Qt::MouseButton(buttonValue);
    QFETCH(QList<QPoint>, moves);
    QFETCH(QPoint, release);
    QFETCH(bool, clicked);

    TarnDragableLabel label(nullptr);
    label.resize(400, 300);
    QSignalSpy clickSpy(&label, &TarnDragableLabel::clicked);
    QSignalSpy dragSpy(&label, &TarnDragableLabel::drag);
    QSignalSpy moveSpy(&label, &TarnDragableLabel::dragMove);

    // The release points in the table are to be read against this one: 300,200 gives a click,
    // anything else does not.
    const QPoint press(300, 200);
    // The label sits at 200,100 on the screen.
    sendMouse(&label, QEvent::MouseButtonPress, press - QPoint(200, 100), press, button);
    QCOMPARE(dragSpy.count(), 1);
    // The drag signal carries the point inside the label, 300,200 minus 200,100, whereas dragMove
    // below carries the screen position.
    QCOMPARE(dragSpy.at(0).at(0).toPoint(), QPoint(100, 100));
    for (const QPoint& global : moves)
        sendMouse(&label, QEvent::MouseMove, global - QPoint(200, 100), global, button);
    // One dragMove per move event, in the same order, including for the rows that end as a click.
    QCOMPARE(moveSpy.count(), moves.size());
    for (int i = 0; i < moves.size(); ++i)
        QCOMPARE(moveSpy.at(i).at(0).toPoint(), moves.at(i));
    sendMouse(&label, QEvent::MouseButtonRelease, release - QPoint(200, 100), release, button);
    QCOMPARE(clickSpy.count(), clicked ? 1 : 0);
}

void tst_OperationGraphPopup::dragMovesWindowWithCursor()
{
    // Records https URLs, so the check at the end would notice if the drag opened the popup's
    // target.
    UrlRecorder handler({QStringLiteral("https")});
    QPointer<TarnOperationGraphPopup> popup
        = new TarnOperationGraphPopup(QStringLiteral("m1"), makeStill(QStringLiteral("a.png")),
                                      QStringLiteral("https://example.test/"));
    QSignalSpy actions(popup.data(), &TarnOperationGraphPopup::handlePopup);
    popup->move(200, 100);
    auto* label = popup->findChild<TarnDragableLabel*>(QStringLiteral("imageLabel"));

    // Grabbed 50,40 inside the picture, the window follows the cursor.
    sendMouse(label, QEvent::MouseButtonPress, QPoint(50, 40), QPoint(250, 140), Qt::LeftButton);
    sendMouse(label, QEvent::MouseMove, QPoint(60, 45), QPoint(260, 145), Qt::LeftButton);
    // The new corner is the cursor minus the grabbed point: 260 - 50 = 210 and 145 - 40 = 105.
    QCOMPARE(popup->pos(), QPoint(210, 105));
    // The local point is back at the grabbed one while the screen position jumps, so only the
    // latter can lead to 400 - 50 = 350 and 300 - 40 = 260.
    sendMouse(label, QEvent::MouseMove, QPoint(50, 40), QPoint(400, 300), Qt::LeftButton);
    QCOMPARE(popup->pos(), QPoint(350, 260));
    // Released far from the press at 250,140, so this is the end of a drag and neither a click nor
    // an action may follow.
    sendMouse(label, QEvent::MouseButtonRelease, QPoint(50, 40), QPoint(400, 300), Qt::LeftButton);

    QCOMPARE(actions.count(), 0);
    QVERIFY(handler.urls.isEmpty());
    QVERIFY(popup);
    delete popup;
}

void tst_OperationGraphPopup::actionReportsAndRemovesFile_data()
{
    // The column "how" names the way the popup is ended: picture, right, button, or any other word
    // for a plain close. An empty expectedAction means no signal, an empty expectedUrl means
    // nothing is opened.
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("expectedAction");
    QTest::addColumn<QString>("expectedUrl");

    const QString target = QStringLiteral("https://example.test/promo?from=popup&id=7");
    QTest::newRow("click on still") << "s.png"
                                    << "picture" << target << "click" << target;
    QTest::newRow("click on gif") << "g.gif"
                                  << "picture" << target << "click" << target;
    QTest::newRow("right click") << "s.png"
                                 << "right" << target << "click" << target;
    // A target is given although none may be opened, to show that the close button ignores it.
    QTest::newRow("close button") << "s.png"
                                  << "button" << target << "close"
                                  << "";
    QTest::newRow("close button on gif") << "g.gif"
                                         << "button" << target << "close"
                                         << "";
    // Without a target the click is still reported, but nothing is opened and nothing is logged as
    // refused.
    QTest::newRow("empty target") << "s.png"
                                  << "picture"
                                  << ""
                                  << "click"
                                  << "";
    // Other schemes could start a program: the click is reported, nothing opened.
    QTest::newRow("file target not opened") << "s.png"
                                            << "picture"
                                            << "file:///C:/Windows/System32/calc.exe"
                                            << "click"
                                            << "";
    QTest::newRow("UNC target not opened") << "s.png"
                                           << "picture"
                                           << "\\\\server\\share\\x.exe"
                                           << "click"
                                           << "";
    QTest::newRow("smb target not opened") << "s.png"
                                           << "picture"
                                           << "smb://server/share/x.exe"
                                           << "click"
                                           << "";
    // Closing the window from outside sends no signal, yet the popup must still go away and remove
    // its file.
    QTest::newRow("system close reports nothing") << "g.gif"
                                                  << "window" << target << ""
                                                  << "";
}

void tst_OperationGraphPopup::actionReportsAndRemovesFile()
{
    QFETCH(QString, fileName);
    QFETCH(QString, how);
    QFETCH(QString, target);
    QFETCH(QString, expectedAction);
    QFETCH(QString, expectedUrl);

    // The schemes that must not be opened are listed too, so a wrong opening would show up in the
    // recorder. The empty one covers targets without a scheme, such as the UNC path.
    UrlRecorder handler({QStringLiteral("https"), QStringLiteral("http"), QStringLiteral("file"),
                         QStringLiteral("smb"), QString()});
    QStringList refused;
    TarnUrlPolicy::setRefusalLog([&refused](const QString& text) { refused.append(text); });
    const QString path
        = fileName.endsWith(QLatin1String(".gif")) ? copyGif(fileName) : makeStill(fileName);
    QPointer<TarnOperationGraphPopup> popup
        = new TarnOperationGraphPopup(QStringLiteral("msg-42"), path, target);
    QSignalSpy actions(popup.data(), &TarnOperationGraphPopup::handlePopup);
    // Both spies have to be connected before the action, because the popup may be gone soon after
    // it.
    QSignalSpy destroyed(popup.data(), &QObject::destroyed);
    popup->show();
    QVERIFY(QTest::qWaitForWindowExposed(popup));

    auto* label = popup->findChild<TarnDragableLabel*>(QStringLiteral("imageLabel"));
    // mouseClick presses and releases at one point, which the label takes as a click. The point
    // 400,300 is well away from the close button.
    if (how == QLatin1String("picture"))
        QTest::mouseClick(label, Qt::LeftButton, {}, QPoint(400, 300));
    else if (how == QLatin1String("right"))
        QTest::mouseClick(label, Qt::RightButton, {}, QPoint(400, 300));
    else if (how == QLatin1String("button"))
        QTest::mouseClick(popup->findChild<QPushButton*>(QStringLiteral("closeButton")),
                          Qt::LeftButton);
    else
        popup->close();

    if (expectedAction.isEmpty()) {
        QCOMPARE(actions.count(), 0);
    } else {
        QCOMPARE(actions.count(), 1);
        // The first argument is the id handed to the constructor, the second the word for the
        // action.
        QCOMPARE(actions.at(0).at(0).toString(), QStringLiteral("msg-42"));
        QCOMPARE(actions.at(0).at(1).toString(), expectedAction);
    }
    if (expectedUrl.isEmpty()) {
        QVERIFY(handler.urls.isEmpty());
    } else {
        QCOMPARE(handler.urls.size(), 1);
        QCOMPARE(handler.urls.at(0), QUrl(expectedUrl));
    }
    // A refusal is expected only for a click on a non-empty target that has no expected URL. The
    // file row qualifies; the empty target and the close button rows do not.
    const bool notOpened
        = expectedAction == QLatin1String("click") && expectedUrl.isEmpty() && !target.isEmpty();
    // The expected text is built through QUrl so that any percent-encoding matches the logged form
    // without being spelled out in the table.
    QCOMPARE(refused,
             notOpened ? QStringList {QStringLiteral("UrlNotOpened: ")
                                      + QUrl(target, QUrl::TolerantMode).toEncoded()}
                       : QStringList());
    // The log function refers to the local list refused, which is why it is taken out before the
    // function ends.
    TarnUrlPolicy::setRefusalLog(nullptr);
    // Delete-on-close deletes the widget later, from the event loop, so the check keeps processing
    // events until the signal arrives.
    QTRY_COMPARE(destroyed.count(), 1);
    // The guarded pointer turns null by itself once the popup is destroyed.
    QVERIFY(!popup);
    QVERIFY(!QFile::exists(path));
}

void tst_OperationGraphPopup::onlyWebAndMailAreHandedOver_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("opened");

    QTest::newRow("http") << "http://example.test/a?b=1" << true;
    // QUrl lower-cases the scheme while parsing, so upper case in the text makes no difference.
    QTest::newRow("https, upper case") << "HTTPS://Example.test/" << true;
    QTest::newRow("mailto") << "mailto:help@example.test?subject=x" << true;
    // Three slashes leave the host empty, so an allowed scheme alone is not enough; the mailto row
    // below does the same with a missing address.
    QTest::newRow("http without host") << "http:///etc/passwd" << false;
    QTest::newRow("mailto without address") << "mailto:" << false;
    QTest::newRow("file") << "file:///C:/Windows/System32/calc.exe" << false;
    QTest::newRow("file on a share") << "file://server/share/x.exe" << false;
    // QUrl reads the drive letter as the scheme "c", so this is refused like any other unknown
    // scheme.
    QTest::newRow("drive path") << "C:/Windows/System32/calc.exe" << false;
    QTest::newRow("UNC path") << "\\\\server\\share\\x.exe" << false;
    QTest::newRow("smb") << "smb://server/share" << false;
    QTest::newRow("javascript") << "javascript:alert(1)" << false;
    QTest::newRow("data") << "data:text/html,<b>x</b>" << false;
    QTest::newRow("ftp") << "ftp://example.test/x.exe" << false;
    QTest::newRow("custom protocol") << "ms-settings:privacy" << false;
    // Like the UNC path, this has no scheme at all.
    QTest::newRow("relative") << "x.exe" << false;
}

void tst_OperationGraphPopup::onlyWebAndMailAreHandedOver()
{
    QFETCH(QString, url);
    QFETCH(bool, opened);

    const QUrl parsed(url, QUrl::TolerantMode);
    // The recorder listens for exactly the scheme of this row, so a URL that is passed on by
    // mistake is caught whatever its scheme.
    UrlRecorder handler({parsed.scheme()});
    QStringList refused;
    TarnUrlPolicy::setRefusalLog([&refused](const QString& text) { refused.append(text); });
    QCOMPARE(TarnUrlPolicy::openExternal(parsed), opened);
    TarnUrlPolicy::setRefusalLog(nullptr);
    // An accepted URL must arrive once and unchanged, a refused one not at all.
    QCOMPARE(handler.urls, opened ? QList<QUrl> {parsed} : QList<QUrl>());
    // Each refusal leaves exactly one line in the log, and an opened URL leaves none.
    QCOMPARE(refused.size(), opened ? 0 : 1);
}

// The class is defined in a source file, so the code generated by moc is included below, where the
// definition is already known.
QTEST_MAIN(tst_OperationGraphPopup)
#include "tst_operationgraphpopup.moc"
