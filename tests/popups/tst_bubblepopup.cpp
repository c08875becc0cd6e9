/*
 * Tests the bubble shown beside the main window: how it is built, where its text is cut, where it
 * appears, and what a click, its timer or a destroyed parent sets off. init() prepares a visible
 * main window, a recording service and a TarnBubbleContext, through which openBubble() shows a
 * bubble. Host callbacks, usage reports and refused links all append to m_events, so one
 * comparison checks both content and order. A shown bubble deletes itself after closing, so tests
 * hold it in a QPointer and wait for null. The context's available flag tells whether it is free
 * for another bubble.
 */
#include "popups/TarnBubbleChildrenPopup.h"
#include "popups/TarnBubbleContext.h"
#include "popups/TarnChildrenTipLabel.h"
#include "popups/TarnClickableLabel.h"
#include "popups/TarnUrlPolicy.h"

#include "UrlRecorder.h"

#include <TarnOperationMessage64/ITarnOperationMessageService.h>

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLayout>
#include <QMessageBox>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QSignalSpy>
#include <QTextCodec>
#include <QTimer>
#include <QTranslator>
#include <QtTest>

namespace {

const QString kAction = QStringLiteral("TarnBubbleChildrenPopup|onShowSolution");
// Ending of a text that was cut. It is markup, so it adds far more characters to the string than
// the label shows.
const QString kArrow = QStringLiteral("...<font style='color:#0082DC'>>></font>");

QString paragraph(const QString& text)
{
    return QStringLiteral("<p style='line-height:20px'>") + text + QStringLiteral("</p>");
}

// The host side of the contract, reduced to what the bubble uses: it records
// each usage report in the shared event list.
class RecordingService : public ITarnOperationMessageService
{
public:
    // The list is borrowed, not owned, and has to outlive the service.
    explicit RecordingService(QStringList* events) : m_events(events) { }
    void setContext(const QVariant&) override { }
    void loadMessages() override { }
    void startMonitoring() override { }
    void showPrecisePush(const QHash<QString, QString>&, const QString&,
                         std::function<void(const QString&)>,
                         std::function<void(const QString&, const QString&)>, QWidget*) override
    { }
    void sendPrecisePushLog(const QString& patternId, const QString& patternVersion,
                            const QString& deviceId) override
    {
        m_events->append(
            QStringLiteral("report:%1,%2,%3").arg(patternId, patternVersion, deviceId));
    }

private:
    QStringList* m_events;
};

// A null string leaves its key out altogether, while an empty one is stored as an empty value, so
// tests can tell a missing entry from a blank one. The three report fields are the same for each
// bubble and turn up in the list as "report:P1,3,D7".
QHash<QString, QString> patternData(const QString& type, const QString& value,
                                    const QString& desc = QStringLiteral("A suggested fix"))
{
    QHash<QString, QString> data;
    if (!type.isNull())
        data.insert(QStringLiteral("type"), type);
    if (!value.isNull())
        data.insert(QStringLiteral("value"), value);
    if (!desc.isNull())
        data.insert(QStringLiteral("desc"), desc);
    data.insert(QStringLiteral("patternID"), QStringLiteral("P1"));
    data.insert(QStringLiteral("patternVersion"), QStringLiteral("3"));
    data.insert(QStringLiteral("deviceId"), QStringLiteral("D7"));
    return data;
}

} // namespace

class tst_BubblePopup : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void windowIsBuiltAsDescribed();
    void formatMessage_data();
    void formatMessage();
    void showsBesideMainWindow_data();
    void showsBesideMainWindow();
    void incompleteDataShowsNothing_data();
    void incompleteDataShowsNothing();
    void solutionRunsCallbacksInOrder_data();
    void solutionRunsCallbacksInOrder();
    void unknownTypeShowsBoxAndSurvivesTimer();
    void informationBoxIsTranslated_data();
    void informationBoxIsTranslated();
    void labelClickEndsPressedLook();
    void closingRunsNothing_data();
    void closingRunsNothing();
    void timerStartsFadeOut();
    void closesByItselfAfterElevenSeconds();
    void bubbleOutlivesContext();
    void parentDestroyedFreesContext();
    void clickableLabelReportsEveryRelease();

private:
    TarnBubbleChildrenPopup* openBubble(const QHash<QString, QString>& data,
                                        QWidget* parent = nullptr);

    // Members are destroyed from the last to the first, so the context goes before the window and
    // the service it was given, and the service before the list it writes to. Keep this order when
    // adding members.
    QStringList m_events;
    std::unique_ptr<RecordingService> m_service;
    std::unique_ptr<QWidget> m_mainWindow;
    std::unique_ptr<TarnBubbleContext> m_context;
    // The codec in force before the test. formatMessage() replaces it for the whole process, and
    // cleanup() puts it back.
    QTextCodec* m_localeCodec = nullptr;
};

void tst_BubblePopup::init()
{
    m_events.clear();
    m_localeCodec = QTextCodec::codecForLocale();
    m_service = std::make_unique<RecordingService>(&m_events);
    m_mainWindow = std::make_unique<QWidget>();
    m_mainWindow->setGeometry(100, 60, 900, 600);
    m_mainWindow->show();
    // The bubble is placed by the main window's position, so the window has to be on screen before
    // a test reads or compares coordinates.
    QVERIFY(QTest::qWaitForWindowExposed(m_mainWindow.get()));
    m_context = std::make_unique<TarnBubbleContext>(m_mainWindow.get(), m_service.get());
    // Refused links go into the same list as the callbacks, which lets a test check at which point
    // the refusal came. The function captures the test object and is set globally, so cleanup()
    // takes it out again.
    TarnUrlPolicy::setRefusalLog(
        [this](const QString& text) { m_events.append(QStringLiteral("refused:") + text); });
}

void tst_BubblePopup::cleanup()
{
    QTextCodec::setCodecForLocale(m_localeCodec);
    TarnUrlPolicy::setRefusalLog(nullptr);
    // A failed test may leave its bubble open. A tool window counts as top level even when it has
    // a parent, so this loop finds it. It runs before the context, the window and the service go,
    // while everything the bubble may refer to is still there.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (qobject_cast<TarnBubbleChildrenPopup*>(widget))
            delete widget;
    m_context.reset();
    m_mainWindow.reset();
    m_service.reset();
}

// Shows a bubble whose two callbacks write "form:" and "log:" entries to m_events. Without a
// parent the main window is used. The result is whatever the context holds after the call, which
// may be null or a bubble that was never shown, so callers put it into a QPointer.
TarnBubbleChildrenPopup* tst_BubblePopup::openBubble(const QHash<QString, QString>& data,
                                                     QWidget* parent)
{
    m_context->showBubble(
        [this](const QString& value) { m_events.append(QStringLiteral("form:") + value); },
        [this](const QString& action, const QString& value) {
            m_events.append(QStringLiteral("log:%1:%2").arg(action, value));
        },
        data, parent ? parent : m_mainWindow.get());
    return m_context->bubble();
}

void tst_BubblePopup::windowIsBuiltAsDescribed()
{
    // Lives on the stack although it has WA_DeleteOnClose, so it must not be closed in this test:
    // Qt would then delete an object that wasn't allocated with new.
    TarnBubbleChildrenPopup bubble(m_mainWindow.get(), m_service.get(), nullptr);
    QCOMPARE(bubble.size(), QSize(252, 91));
    // Equal minimum and maximum sizes mean that the window can't be resized.
    QCOMPARE(bubble.minimumSize(), bubble.maximumSize());
    QCOMPARE(bubble.objectName(), QStringLiteral("TarnBubbleChildrenPopup"));
    QFile style(QStringLiteral(":/QSS/QSS/bubbleChildrenPopup.qss"));
    QVERIFY(style.open(QIODevice::ReadOnly));
    QCOMPARE(bubble.styleSheet(), QString::fromUtf8(style.readAll()));
    QVERIFY(bubble.testAttribute(Qt::WA_DeleteOnClose));
    QVERIFY(bubble.testAttribute(Qt::WA_TranslucentBackground));
    QVERIFY(bubble.windowFlags().testFlag(Qt::FramelessWindowHint));
    QCOMPARE(bubble.windowType(), Qt::Tool);
    QCOMPARE(bubble.cursor().shape(), Qt::PointingHandCursor);
    QCOMPARE(bubble.layout()->contentsMargins(), QMargins());

    auto* close = bubble.findChild<QPushButton*>(QStringLiteral("pCloseButton"));
    QVERIFY(close);
    // A 24 x 24 square takes the click in the top right corner; what it draws
    // stays the 12 x 12 cross in that corner.
    QCOMPARE(close->geometry(), QRect(228, 0, 24, 24));
    QCOMPARE(close->minimumSize(), close->maximumSize());
    QVERIFY(close->text().isEmpty());
    // Applies the style sheet now. The bubble is never shown here, and without this step the
    // button might be drawn unstyled.
    close->ensurePolished();
    QImage drawn(close->size(), QImage::Format_ARGB32);
    drawn.fill(Qt::transparent);
    // DrawChildren without DrawWindowBackground keeps the window background out of the image, so
    // only what the button itself paints leaves a trace on the transparent ground.
    close->render(&drawn, QPoint(), QRegion(), QWidget::DrawChildren);
    QRect inked;
    for (int y = 0; y < drawn.height(); ++y) {
        for (int x = 0; x < drawn.width(); ++x) {
            // Joins each pixel that isn't fully transparent into one bounding rectangle. It starts
            // out empty, and the first such pixel makes it 1 x 1.
            if (qAlpha(drawn.pixel(x, y)) > 0)
                inked |= QRect(x, y, 1, 1);
        }
    }
    QVERIFY(!inked.isEmpty());
    // In button coordinates the corner square covers x 12 to 23 and y 0 to 11; a single pixel
    // outside it fails the test, and the message tells where the drawing lies.
    QVERIFY2(QRect(12, 0, 12, 12).contains(inked),
             qPrintable(QStringLiteral("drawn in %1,%2 %3x%4")
                            .arg(inked.x())
                            .arg(inked.y())
                            .arg(inked.width())
                            .arg(inked.height())));

    auto* label = bubble.findChild<TarnChildrenTipLabel*>(QStringLiteral("m_pMessageLabel"));
    QVERIFY(label);
    QVERIFY(label->wordWrap());
    QCOMPARE(label->minimumWidth(), 160);
    QCOMPARE(label->maximumWidth(), 160);
    // The style sheet reaches the label and the button.
    bubble.ensurePolished();
    label->ensurePolished();
    QCOMPARE(label->palette().color(QPalette::WindowText), QColor(QStringLiteral("#262626")));
    QCOMPARE(label->font().pixelSize(), 11);

    // The constructor creates neither timer nor animation; both are found only on a bubble that
    // has been shown.
    QVERIFY(!bubble.findChild<QTimer*>(QStringLiteral("m_pTimer")));
    QVERIFY(!bubble.findChild<QPropertyAnimation*>(QStringLiteral("m_pAnimation")));
}

// The limit counts bytes in the local codec, not characters. Up to 56 bytes the text stays whole;
// a longer one is cut to at most 52 bytes, back to the last whole character, and gets the arrow.
// The same text may therefore be cut at different places under GBK and UTF-8.
void tst_BubblePopup::formatMessage_data()
{
    QTest::addColumn<QByteArray>("codec");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    const QString a56(56, QLatin1Char('a'));
    const QString e28 = QString(28, QChar(0x00E9)); // é: two bytes in UTF-8
    const QString zh(1, QChar(0x4E2D)); // 中: two bytes in GBK, three in UTF-8

    // Markup in the text passes through unescaped.
    QTest::newRow("ascii") << QByteArray("UTF-8") << "Hello <b>world</b>"
                           << paragraph("Hello <b>world</b>");
    QTest::newRow("ascii 56 bytes") << QByteArray("UTF-8") << a56 << paragraph(a56);
    QTest::newRow("ascii 57 bytes")
        << QByteArray("UTF-8") << a56 + "b" << paragraph(a56.left(52) + kArrow);
    QTest::newRow("two-byte chars, 56 bytes") << QByteArray("UTF-8") << e28 << paragraph(e28);
    // 29 characters make 58 bytes, which is over the limit; 52 bytes hold 26 of them.
    QTest::newRow("two-byte chars, 58 bytes")
        << QByteArray("UTF-8") << e28 + QChar(0x00E9) << paragraph(e28.left(26) + kArrow);
    QTest::newRow("gbk, 28 characters")
        << QByteArray("GBK") << zh.repeated(28) << paragraph(zh.repeated(28));
    QTest::newRow("gbk, 29 characters")
        << QByteArray("GBK") << zh.repeated(29) << paragraph(zh.repeated(26) + kArrow);
    // 1 + 28 * 2 = 57 bytes. After the "a" there are 51 bytes left of the 52, enough for 25
    // characters and one half, and the half is dropped.
    QTest::newRow("gbk, cut inside a character")
        << QByteArray("GBK") << "a" + zh.repeated(28) << paragraph("a" + zh.repeated(25) + kArrow);
    // 19 * 3 = 57 bytes is one too many. Of 52 bytes, 17 characters take 51, and the single byte
    // left over is dropped.
    QTest::newRow("utf-8, cut inside a three-byte character")
        << QByteArray("UTF-8") << zh.repeated(19) << paragraph(zh.repeated(17) + kArrow);
    // Lies outside the 16-bit range, so it takes two QChars in a QString and four bytes in UTF-8.
    // 1 + 14 * 4 = 57 bytes are cut to 1 + 12 * 4 = 49, as a thirteenth would end at 53. A cut
    // between the two QChars would leave half a character.
    const QString smile = QString::fromUcs4(U"\U0001F600");
    QTest::newRow("utf-8, cut inside a four-byte character")
        << QByteArray("UTF-8") << "a" + smile.repeated(14)
        << paragraph("a" + smile.repeated(12) + kArrow);
}

void tst_BubblePopup::formatMessage()
{
    QFETCH(QByteArray, codec);
    QFETCH(QString, text);
    QFETCH(QString, expected);

    QTextCodec* local = QTextCodec::codecForName(codec);
    QVERIFY(local);
    // Changes the codec for the whole process, not just for this call.
    QTextCodec::setCodecForLocale(local);
    const QString shown = TarnBubbleChildrenPopup::formatMessage(text);
    QCOMPARE(shown, expected);
    // A character cut in half would be decoded to the replacement character.
    QVERIFY(!shown.contains(QChar::ReplacementCharacter));
}

void tst_BubblePopup::showsBesideMainWindow_data()
{
    QTest::addColumn<bool>("modalParent");
    QTest::newRow("parent is the main window") << false;
    QTest::newRow("parent is a modal dialog") << true;
}

void tst_BubblePopup::showsBesideMainWindow()
{
    QFETCH(bool, modalParent);

    std::unique_ptr<QDialog> dialog;
    if (modalParent) {
        dialog = std::make_unique<QDialog>(m_mainWindow.get());
        dialog->setGeometry(400, 300, 200, 100);
        dialog->setModal(true);
        dialog->show();
    }
    // Without a dialog get() returns null, and openBubble() falls back to the main window.
    QPointer<TarnBubbleChildrenPopup> bubble = openBubble(
        patternData(QStringLiteral("2"), QStringLiteral("https://x.test/")), dialog.get());
    QVERIFY(bubble);
    QVERIFY(bubble->isVisible());
    QCOMPARE(bubble->parentWidget(), modalParent ? dialog.get() : m_mainWindow.get());
    // The place depends on the main window even when the dialog is the parent: right edges flush,
    // 189 below the top. With no frame around the window, x 100, y 60 and width 900 give 100 + 900
    // - 252 = 748 and 60 + 189 = 249.
    QCOMPARE(bubble->pos(),
             QPoint(m_mainWindow->x() + m_mainWindow->width() - 252, m_mainWindow->y() + 189));
    QVERIFY(!m_context->available);
    auto* label = bubble->findChild<TarnChildrenTipLabel*>(QStringLiteral("m_pMessageLabel"));
    QCOMPARE(label->text(), TarnBubbleChildrenPopup::formatMessage("A suggested fix"));

    auto* animation = bubble->findChild<QPropertyAnimation*>(QStringLiteral("m_pAnimation"));
    QVERIFY(animation);
    QCOMPARE(animation->targetObject(), bubble.data());
    QCOMPARE(animation->propertyName(), QByteArray("windowOpacity"));
    QCOMPARE(animation->startValue().toDouble(), 0.0);
    QCOMPARE(animation->endValue().toDouble(), 1.0);
    QCOMPARE(animation->duration(), 1000);
    QCOMPARE(animation->state(), QAbstractAnimation::Running);
    auto* timer = bubble->findChild<QTimer*>(QStringLiteral("m_pTimer"));
    QVERIFY(timer);
    QVERIFY(timer->isActive());
    // The timer repeats, so it has to be stopped wherever a later tick would do harm, as while a
    // message box is open.
    QVERIFY(!timer->isSingleShot());
    QCOMPARE(timer->interval(), 10000);
    // Deleted directly, without a close first: the context has to notice the destruction itself
    // and become free.
    delete bubble;
    QVERIFY(m_context->available);
}

// Each row lacks one of the three entries a bubble needs: the value is missing, the type is there
// but empty, or the text is missing.
void tst_BubblePopup::incompleteDataShowsNothing_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("desc");
    QTest::newRow("no value") << "1" << QString() << "text";
    QTest::newRow("empty type") << ""
                                << "form"
                                << "text";
    QTest::newRow("no text") << "2"
                             << "https://x.test/" << QString();
}

void tst_BubblePopup::incompleteDataShowsNothing()
{
    QFETCH(QString, type);
    QFETCH(QString, value);
    QFETCH(QString, desc);

    QPointer<TarnBubbleChildrenPopup> bubble = openBubble(patternData(type, value, desc));
    // Free again at once, before the bubble object itself has gone.
    QVERIFY(m_context->available);
    // There may be no bubble, or one that was never shown and is waiting for its deletion; both
    // are accepted.
    if (bubble)
        QVERIFY(!bubble->isVisible());
    QTRY_VERIFY(!bubble);
    QVERIFY(m_events.isEmpty());
}

// The expected order is fixed: first the plain log call, then the form or the link, then a second
// log call whose action names what was done, and last the usage report. A click on the label and
// one on the background must give the same list.
void tst_BubblePopup::solutionRunsCallbacksInOrder_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("withForm");
    QTest::addColumn<bool>("onLabel");
    QTest::addColumn<QStringList>("expected");

    const QString report = QStringLiteral("report:P1,3,D7");
    const QString form = QStringLiteral("assistant-form");
    const QString url = QStringLiteral("https://help.example.test/fix?id=3");
    const QString plain = "log:" + kAction + ":";
    QTest::newRow("form, label click")
        << "1" << form << true << true
        << QStringList {plain + form, "form:" + form, "log:" + kAction + "|ShowWispForm:" + form,
                        report};
    QTest::newRow("form, background click")
        << "1" << form << true << false
        << QStringList {plain + form, "form:" + form, "log:" + kAction + "|ShowWispForm:" + form,
                        report};
    // With no form callback there is nothing to call, but the second log entry and the report
    // still follow.
    QTest::newRow("form without form callback")
        << "1" << form << false << true
        << QStringList {plain + form, "log:" + kAction + "|ShowWispForm:" + form, report};
    QTest::newRow("link, label click")
        << "2" << url << true << true
        << QStringList {plain + url, "url:" + url, "log:" + kAction + "|ShowURL:" + url, report};
    QTest::newRow("link, background click")
        << "2" << url << true << false
        << QStringList {plain + url, "url:" + url, "log:" + kAction + "|ShowURL:" + url, report};
    // Not handed to the system, but logged; the host still hears of it and
    // the use is still reported.
    for (const QString& other :
         {QStringLiteral("file:///C:/Windows/System32/calc.exe"),
          QStringLiteral("smb://server/share/x.exe"), QStringLiteral("\\\\server\\share\\x.exe"),
          QStringLiteral("ms-settings:privacy")}) {
        // The refusal is logged with the encoded address, while the callback entries carry the
        // value as the host gave it, so the two spellings may differ within one row.
        const QString logged = QString::fromUtf8(QUrl(other, QUrl::TolerantMode).toEncoded());
        QTest::newRow(qPrintable("link not opened: " + other))
            << "2" << other << true << true
            << QStringList {plain + other, "refused:UrlNotOpened: " + logged,
                            "log:" + kAction + "|ShowURL:" + other, report};
    }
}

void tst_BubblePopup::solutionRunsCallbacksInOrder()
{
    QFETCH(QString, type);
    QFETCH(bool, withForm);
    QFETCH(bool, onLabel);
    QFETCH(QStringList, expected);

    QFETCH(QString, value);
    // Catches each scheme used in the rows, so a link that does get through is recorded instead of
    // being opened on the machine that runs the test. The empty scheme is for values such as
    // \\server\share\x.exe, which have none.
    UrlRecorder links({QStringLiteral("https"), QStringLiteral("file"), QStringLiteral("smb"),
                       QString(), QStringLiteral("ms-settings")});
    const QHash<QString, QString> data = patternData(type, value);
    // Both branches are spelled out as std::function because a lambda and an empty function have
    // no common type otherwise. The empty one plays a host without a form callback.
    m_context->showBubble(
        withForm ? std::function<void(const QString&)>(
            [this](const QString& v) { m_events.append(QStringLiteral("form:") + v); })
                 : std::function<void(const QString&)>(),
        [this, &links](const QString& action, const QString& v) {
            // Links opened so far enter the list before this entry.
            for (const QUrl& url : links.urls)
                m_events.append(QStringLiteral("url:") + url.toString());
            // Cleared so that each link enters the list once. Anything left at the end was opened
            // after the last log call, which the test rules out below.
            links.urls.clear();
            m_events.append(QStringLiteral("log:%1:%2").arg(action, v));
        },
        data, m_mainWindow.get());
    QPointer<TarnBubbleChildrenPopup> bubble = m_context->bubble();
    QVERIFY(bubble && bubble->isVisible());

    // The click is delivered straight to the given widget, so the two branches try the label's own
    // handling and the bubble's own handling separately.
    if (onLabel)
        QTest::mouseClick(
            bubble->findChild<TarnChildrenTipLabel*>(QStringLiteral("m_pMessageLabel")),
            Qt::LeftButton);
    else
        QTest::mouseClick(bubble.data(), Qt::LeftButton, {}, QPoint(6, 6));

    // No waiting here: the callbacks and the report have all run by the time mouseClick returns.
    // Only the deletion of the bubble comes later.
    QCOMPARE(m_events, expected);
    QVERIFY(links.urls.isEmpty());
    QTRY_VERIFY(!bubble);
    QVERIFY(m_context->available);
}

namespace {
// What a host's installed translation does, without a .qm file: the module's
// texts come under the bubble's class name, with the source texts as given.
class EnglishTranslator : public QTranslator
{
public:
    QString translate(const char* context, const char* sourceText, const char*, int) const override
    {
        // A null string tells Qt that there is no translation here, so other texts keep their
        // source form.
        if (qstrcmp(context, "TarnBubbleChildrenPopup") != 0)
            return QString();
        const QString source = QString::fromUtf8(sourceText);
        if (source == QStringLiteral("错误"))
            return QStringLiteral("Error");
        if (source == QStringLiteral("未知的打开方式！"))
            return QStringLiteral("Unknown way of opening!");
        return QString();
    }
    // The base class reports itself empty as long as no .qm file is loaded, and installTranslator
    // returns false for an empty translator.
    bool isEmpty() const override { return false; }
};
} // namespace

void tst_BubblePopup::informationBoxIsTranslated_data()
{
    QTest::addColumn<bool>("translated");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::newRow("source texts") << false << QStringLiteral("错误")
                                  << QStringLiteral("未知的打开方式！");
    QTest::newRow("host's translation") << true << "Error"
                                        << "Unknown way of opening!";
}

void tst_BubblePopup::informationBoxIsTranslated()
{
    QFETCH(bool, translated);
    QFETCH(QString, title);
    QFETCH(QString, text);

    EnglishTranslator translator;
    if (translated)
        QVERIFY(QCoreApplication::installTranslator(&translator));
    // Type 3 is neither a form nor a link, which brings up the message box.
    QPointer<TarnBubbleChildrenPopup> bubble = openBubble(patternData("3", "something"));
    QString seenTitle;
    QString seenText;
    QTimer poll;
    int tries = 0;
    // The box runs its own event loop inside mouseClick, so the code after the click can't reach
    // it while it is open. The timer fires within that loop, reads the texts and closes the box.
    // It looks every 10 ms and gives up at the 500th try, after about five seconds.
    connect(&poll, &QTimer::timeout, this, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box && ++tries < 500)
            return;
        poll.stop();
        if (!box)
            return;
        seenTitle = box->windowTitle();
        seenText = box->text();
        box->accept();
    });
    poll.start(10);
    QTest::mouseClick(bubble->findChild<TarnChildrenTipLabel*>(QStringLiteral("m_pMessageLabel")),
                      Qt::LeftButton);
    // Taken out before the comparisons, because a failing one returns from the test at once.
    QCoreApplication::removeTranslator(&translator);
    QCOMPARE(seenTitle, title);
    QCOMPARE(seenText, text);
    QTRY_VERIFY(!bubble);
}

void tst_BubblePopup::unknownTypeShowsBoxAndSurvivesTimer()
{
    QPointer<TarnBubbleChildrenPopup> bubble = openBubble(patternData("3", "something"));
    QVERIFY(bubble);
    QPointer<QTimer> timer = bubble->findChild<QTimer*>(QStringLiteral("m_pTimer"));

    QPointer<QMessageBox> seen;
    bool timerStopped = false;
    bool fadeHeld = false;
    bool survived = false;
    // Runs inside the box's own event loop.
    QTimer poll;
    int tries = 0;
    connect(&poll, &QTimer::timeout, this, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box && ++tries < 500)
            return;
        poll.stop();
        if (!box)
            return;
        seen = box;
        timerStopped = timer && !timer->isActive();
        // The fade-out was under way when the click came; it is held, and a
        // timer tick under the open box starts nothing.
        auto* animation = bubble->findChild<QPropertyAnimation*>(QStringLiteral("m_pAnimation"));
        fadeHeld = animation && animation->state() != QAbstractAnimation::Running
            && bubble->windowOpacity() == 1.0;
        // Plays a tick without the ten seconds of waiting. The signal is called by name, as QTimer
        // doesn't let other classes emit it.
        QMetaObject::invokeMethod(timer, "timeout");
        // Moves the animation to its end. Were it still the fade-out, reaching the end would close
        // the bubble under the open box.
        if (animation)
            animation->setCurrentTime(animation->duration());
        // Carries out deletions that are still pending, so a bubble that had been closed would be
        // gone by the next line and the QPointer null.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        survived = !bubble.isNull() && bubble->isVisible();
        // The last part is a bool printed as a number; 1 means that the box has the bubble as its
        // parent.
        m_events.append(QStringLiteral("box:%1:%2:%3")
                            .arg(box->windowTitle(), box->text())
                            .arg(box->parentWidget() == bubble.data()));
        QCOMPARE(box->standardButtons(), QMessageBox::StandardButtons(QMessageBox::Ok));
        box->button(QMessageBox::Ok)->click();
    });
    poll.start(10);

    // Starts the fade-out by hand and moves it to the middle, 500 of 1000 ms, so that the click
    // meets a half transparent bubble.
    QVERIFY(QMetaObject::invokeMethod(bubble, "closeAnimation"));
    bubble->findChild<QPropertyAnimation*>(QStringLiteral("m_pAnimation"))->setCurrentTime(500);
    // Returns only after the box has been closed, so the flags set by the poll are ready to be
    // checked.
    QTest::mouseClick(bubble->findChild<TarnChildrenTipLabel*>(QStringLiteral("m_pMessageLabel")),
                      Qt::LeftButton);

    QVERIFY(seen.isNull() || !seen->isVisible());
    QVERIFY(timerStopped);
    QVERIFY(fadeHeld);
    QVERIFY(survived);
    // An unknown type gets only the plain log entry, without a second one for an opened form or
    // link, but the use is still reported.
    QCOMPARE(
        m_events,
        QStringList({"log:" + kAction + ":something", QStringLiteral("box:错误:未知的打开方式！:1"),
                     QStringLiteral("report:P1,3,D7")}));
    QTRY_VERIFY(!bubble);
    QVERIFY(m_context->available);
}

void tst_BubblePopup::labelClickEndsPressedLook()
{
    QPointer<TarnBubbleChildrenPopup> bubble;
    QImage whileSolving;
    // The callback captures the bubble variable by reference; it is filled only after showBubble
    // returns, which is early enough because the callback waits for the click. The log callback is
    // left empty.
    m_context->showBubble([&](const QString&) { whileSolving = bubble->grab().toImage(); }, {},
                          patternData(QStringLiteral("1"), QStringLiteral("form")),
                          m_mainWindow.get());
    bubble = m_context->bubble();
    QVERIFY(bubble);
    auto* label = bubble->findChild<TarnChildrenTipLabel*>(QStringLiteral("m_pMessageLabel"));
    const QImage normal = bubble->grab().toImage();

    // The label passes the press on to the bubble, which shows its pressed background...
    QTest::mousePress(label, Qt::LeftButton);
    QVERIFY(bubble->grab().toImage() != normal);
    // ...but keeps the release, so the solution must end that look itself: a host form
    // opened from the callback may keep the bubble on screen for a while.
    QTest::mouseRelease(label, Qt::LeftButton);
    // An image exists only if the form callback ran during the release. It must equal the one
    // taken before the press.
    QVERIFY(!whileSolving.isNull());
    QCOMPARE(whileSolving, normal);
    QTRY_VERIFY(!bubble);
}

// Only the accept slot reports the use; the close button and the fade-out leave the list empty. In
// none of the rows is a host callback run.
void tst_BubblePopup::closingRunsNothing_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("close button") << "button" << QStringList();
    QTest::newRow("fade-out to its end") << "fade" << QStringList();
    QTest::newRow("accept sends the report only")
        << "accept" << QStringList {QStringLiteral("report:P1,3,D7")};
}

void tst_BubblePopup::closingRunsNothing()
{
    QFETCH(QString, how);
    QFETCH(QStringList, expected);

    QPointer<TarnBubbleChildrenPopup> bubble
        = openBubble(patternData(QStringLiteral("1"), QStringLiteral("form")));
    QVERIFY(bubble);
    if (how == QLatin1String("button")) {
        QTest::mouseClick(bubble->findChild<QPushButton*>(QStringLiteral("pCloseButton")),
                          Qt::LeftButton);
    } else if (how == QLatin1String("fade")) {
        QVERIFY(QMetaObject::invokeMethod(bubble, "closeAnimation"));
        auto* animation = bubble->findChild<QPropertyAnimation*>(QStringLiteral("m_pAnimation"));
        QCOMPARE(animation->startValue().toDouble(), 1.0);
        QCOMPARE(animation->endValue().toDouble(), 0.0);
        QCOMPARE(animation->duration(), 1000);
        QCOMPARE(animation->state(), QAbstractAnimation::Running);
        QVERIFY(bubble->isVisible());
        // Jumps to the end instead of waiting a second, which finishes the animation and with it
        // closes the bubble.
        animation->setCurrentTime(animation->duration());
    } else {
        QVERIFY(QMetaObject::invokeMethod(bubble, "onAccept"));
    }
    QCOMPARE(m_events, expected);
    QTRY_VERIFY(!bubble);
    QVERIFY(m_context->available);

    // The context is free for the next bubble.
    QPointer<TarnBubbleChildrenPopup> next
        = openBubble(patternData(QStringLiteral("1"), QStringLiteral("form")));
    QVERIFY(next && next->isVisible());
    QVERIFY(!m_context->available);
}

void tst_BubblePopup::timerStartsFadeOut()
{
    QPointer<TarnBubbleChildrenPopup> bubble
        = openBubble(patternData(QStringLiteral("1"), QStringLiteral("form")));
    auto* timer = bubble->findChild<QTimer*>(QStringLiteral("m_pTimer"));
    auto* animation = bubble->findChild<QPropertyAnimation*>(QStringLiteral("m_pAnimation"));
    // Completes the fade-in first, so that the opacity is 1.0 when the tick comes. The same
    // animation object is then reused for the way back, which is why the pointer stays good for
    // the checks below.
    animation->setCurrentTime(animation->duration());
    QCOMPARE(bubble->windowOpacity(), 1.0);

    QVERIFY(QMetaObject::invokeMethod(timer, "timeout"));
    QCOMPARE(animation->endValue().toDouble(), 0.0);
    QCOMPARE(animation->state(), QAbstractAnimation::Running);
    animation->setCurrentTime(500);
    QVERIFY(bubble->windowOpacity() < 1.0);
    QVERIFY(bubble->windowOpacity() > 0.0);
    animation->setCurrentTime(animation->duration());
    QTRY_VERIFY(!bubble);
    QVERIFY(m_events.isEmpty());
    QVERIFY(m_context->available);
}

void tst_BubblePopup::closesByItselfAfterElevenSeconds()
{
    QPointer<TarnBubbleChildrenPopup> bubble
        = openBubble(patternData(QStringLiteral("2"), QStringLiteral("https://x.test/")));
    QVERIFY(bubble);
    // Runs in real time: ten seconds until the tick and one for the fade-out. The limit of 30
    // seconds leaves room for a slow machine.
    QTRY_VERIFY_WITH_TIMEOUT(!bubble, 30000);
    QVERIFY(m_events.isEmpty());
    QVERIFY(m_context->available);
}

void tst_BubblePopup::bubbleOutlivesContext()
{
    QPointer<TarnBubbleChildrenPopup> bubble
        = openBubble(patternData(QStringLiteral("1"), QStringLiteral("form")));
    QVERIFY(bubble);
    // The context goes while the bubble is still open. The list below has both log calls and the
    // form but no report, so the bubble must notice the loss rather than keep a pointer to the
    // service.
    m_context.reset();

    // The callbacks are the host's and still run; the service is not reached.
    QTest::mouseClick(bubble->findChild<TarnChildrenTipLabel*>(QStringLiteral("m_pMessageLabel")),
                      Qt::LeftButton);
    QCOMPARE(m_events,
             QStringList({"log:" + kAction + ":form", QStringLiteral("form:form"),
                          "log:" + kAction + "|ShowWispForm:form"}));
    QTRY_VERIFY(!bubble);
}

void tst_BubblePopup::parentDestroyedFreesContext()
{
    // A plain pointer, because the test itself deletes the parent while the bubble is open.
    auto* parent = new QWidget();
    parent->show();
    QPointer<TarnBubbleChildrenPopup> bubble
        = openBubble(patternData(QStringLiteral("1"), QStringLiteral("form")), parent);
    QVERIFY(bubble);
    QVERIFY(!m_context->available);
    delete parent;
    // Checked without waiting, as a parent deletes its children at once. The context must be free
    // by then too, although no close took place.
    QVERIFY(!bubble);
    QVERIFY(m_context->available);
    QVERIFY(m_events.isEmpty());
}

void tst_BubblePopup::clickableLabelReportsEveryRelease()
{
    TarnClickableLabel label;
    QSignalSpy clicked(&label, &TarnClickableLabel::clicked);
    QTest::mouseClick(&label, Qt::LeftButton);
    QTest::mouseClick(&label, Qt::RightButton);
    // A release with no press before it counts as well, so two clicks and this one make three
    // signals, whichever button is used.
    QTest::mouseRelease(&label, Qt::MiddleButton);
    QCOMPARE(clicked.count(), 3);
}

// Widgets need a QApplication, which this macro creates along with the test object.
QTEST_MAIN(tst_BubblePopup)
#include "tst_bubblepopup.moc"
