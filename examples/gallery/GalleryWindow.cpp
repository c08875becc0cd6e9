/*
 * Shows sample popups and a bubble from toolbar buttons, and can photograph them unattended. The
 * open methods prepare sample data, show a popup and return it. Popup signals and bubble callbacks
 * end in report(), which writes to the status bar and the log. The bubble takes another route: it
 * is opened through m_context, which holds m_service for usage reports. writeScreenshots() drives
 * the same open methods in sequence, spinning local event loops between steps so that windows can
 * appear and paint, so it needs a window that has already been shown.
 */
#include "GalleryWindow.h"

#include "popups/TarnBubbleChildrenPopup.h"
#include "popups/TarnBubbleContext.h"
#include "popups/TarnOperationGraphPopup.h"
#include "popups/TarnOperationGraphTextPopup.h"

#include <TarnOperationMessage64/ITarnOperationMessageService.h>

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QStatusBar>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWebEngineView>

// Prints what the bubble would report to the server.
class GalleryService : public ITarnOperationMessageService
{
public:
    explicit GalleryService(std::function<void(const QString&)> out) : m_out(std::move(out)) { }
    // The gallery opens its bubble through TarnBubbleContext and not through this service, so the
    // calls up to showPrecisePush() have nothing to do here.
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
        // The three values go into one arg() call, so a "%2" inside patternId stays as text and is
        // not filled in by a later value. The sample bubble's ids would give "usage report: P-204
        // 3 span-4".
        m_out(QStringLiteral("usage report: %1 %2 %3").arg(patternId, patternVersion, deviceId));
    }

private:
    std::function<void(const QString&)> m_out;
};

namespace {

// Spins the event loop until done() holds or the time is up.
void settle(const std::function<bool()>& done, int timeoutMs)
{
    // The first test of done() comes with the first poll tick, so even a condition that already
    // holds costs about 20 ms. Nothing is returned: a caller that must tell success from a timeout
    // has to look at its own condition afterwards, as writeScreenshots() does with loaded.
    QEventLoop loop;
    QTimer poll;
    QTimer limit;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    poll.start(20);
    limit.setSingleShot(true);
    limit.start(timeoutMs);
    loop.exec();
}

void pause(int ms)
{
    // A local loop instead of a sleep, because timers, paints and page loading must go on during
    // the wait.
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

QImage desktop(const QSize& size)
{
    // At the screen's density, so a 200% run gives a picture of twice the pixels.
    const qreal ratio = qApp->devicePixelRatio();
    // A stage of 1000 x 560 at ratio 2 becomes 2000 x 1120 pixels. The ratio is set before the
    // painter is opened, so all drawing below stays in logical units.
    QImage image(size * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, size.width(), size.height());
    gradient.setColorAt(0, QColor(58, 74, 94));
    gradient.setColorAt(1, QColor(104, 126, 150));
    painter.fillRect(QRect(QPoint(), size), gradient);
    return image;
}

// A soft shadow, then the window picture, as a compositor would draw it.
void drawWindow(QPainter& painter, const QPoint& at, const QPixmap& window, bool shadow)
{
    if (shadow) {
        // Eight faint rectangles lie on top of each other, largest first, so the shade deepens
        // towards the window. The shift by 4 moves it down: at i = 8 it reaches 4 above the window
        // but 12 below. Dividing the pixmap's size by its ratio gives the logical size, e.g. 1568
        // x 860 at ratio 2 is 784 x 430.
        for (int i = 8; i > 0; --i) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(0, 0, 0, 6));
            painter.drawRoundedRect(
                QRect(at, window.size() / window.devicePixelRatio()).adjusted(-i, -i + 4, i, i + 4),
                i, i);
        }
    }
    painter.drawPixmap(at, window);
}

bool save(const QImage& image, const QString& directory, const QString& name)
{
    const QString path = QDir(directory).filePath(name);
    if (!image.save(path, "PNG")) {
        qWarning() << "could not write" << path;
        return false;
    }
    qInfo().noquote() << "wrote" << path;
    return true;
}

} // namespace

GalleryWindow::GalleryWindow(QWidget* parent) : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Quill — popup gallery"));
    resize(1100, 680);

    auto* tools = addToolBar(QStringLiteral("Popups"));
    tools->setMovable(false);
    const QList<QPair<QString, std::function<void()>>> actions = {
        {QStringLiteral("Image popup"), [this] { openImagePopup(); }},
        {QStringLiteral("Animated popup"), [this] { openGifPopup(); }},
        {QStringLiteral("Web popup"), [this] { openWebPopup(); }},
        {QStringLiteral("Bubble: form"), [this] { openBubble(QStringLiteral("1")); }},
        {QStringLiteral("Bubble: link"), [this] { openBubble(QStringLiteral("2")); }},
        {QStringLiteral("Bubble: unknown type"), [this] { openBubble(QStringLiteral("9")); }},
    };
    for (const auto& action : actions) {
        auto* button = new QPushButton(action.first, tools);
        // The label doubles as object name, so a button can be found with findChild() by its
        // visible text.
        button->setObjectName(action.first);
        connect(button, &QPushButton::clicked, this, action.second);
        tools->addWidget(button);
    }

    auto* central = new QWidget(this);
    auto* layout = new QHBoxLayout(central);
    auto* projects = new QListWidget(central);
    projects->addItems({QStringLiteral("Harbour bridge"), QStringLiteral("North station"),
                        QStringLiteral("Depot 4"), QStringLiteral("Quay wall")});
    projects->setCurrentRow(0);
    projects->setMaximumWidth(220);
    auto* editor = new QTextEdit(central);
    editor->setPlainText(
        QStringLiteral("Harbour bridge — inspection notes\n\nSpan 3: bearing plates checked.\n"
                       "Span 4: drainage to be cleared before the next survey."));
    layout->addWidget(projects);
    layout->addWidget(editor);
    setCentralWidget(central);

    m_status = new QLabel(QStringLiteral("Open a popup from the toolbar."), this);
    statusBar()->addWidget(m_status);

    // The order matters: report() writes to m_status, so the label exists before the service can
    // call it, and the context is handed a plain pointer to the service. The header declares
    // m_service before m_context, so on destruction the context goes first and its pointer does
    // not outlive the service.
    m_service = std::make_unique<GalleryService>([this](const QString& text) { report(text); });
    m_context = std::make_unique<TarnBubbleContext>(this, m_service.get());
}

// Defined here and not in the header, where GalleryService and TarnBubbleContext are only forward
// declared; unique_ptr needs the complete types to delete them.
GalleryWindow::~GalleryWindow() = default;

void GalleryWindow::report(const QString& text)
{
    m_status->setText(text);
    qInfo().noquote() << text;
}

QString GalleryWindow::copySample(const QString& resource, const QString& name)
{
    const QString path = m_files.filePath(name);
    // QFile::copy() does not overwrite, so a copy left from an earlier opening has to go first.
    // Files copied out of the resources come out read-only, hence the owner's write permission
    // afterwards.
    QFile::remove(path);
    QFile::copy(resource, path);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    return path;
}

QString GalleryWindow::drawStillSample()
{
    QImage image(784, 430, QImage::Format_ARGB32_Premultiplied);
    // The corners outside the rounded card stay transparent, and PNG keeps that alpha.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(0, 0, 784, 430);
    gradient.setColorAt(0, QColor(255, 255, 255));
    gradient.setColorAt(1, QColor(226, 240, 252));
    painter.setPen(QPen(QColor(201, 214, 227), 1));
    painter.setBrush(gradient);
    // The half-pixel inset centres the 1-pixel outline on whole pixels: it runs from 0.5 to 783.5
    // and so stays sharp and inside the 784 wide image.
    painter.drawRoundedRect(QRectF(0.5, 0.5, 783, 429), 14, 14);

    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 130, 220));
    painter.drawEllipse(QPointF(620, 215), 120, 120);
    painter.setBrush(QColor(255, 255, 255, 60));
    painter.drawEllipse(QPointF(650, 180), 70, 70);
    painter.setPen(QPen(Qt::white, 10, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPolyline(QPolygonF({QPointF(565, 220), QPointF(605, 260), QPointF(680, 175)}));

    painter.setPen(QColor(38, 38, 38));
    QFont title(QStringLiteral("Microsoft YaHei"));
    title.setPixelSize(36);
    painter.setFont(title);
    painter.drawText(QRect(56, 90, 440, 50), Qt::AlignLeft, QStringLiteral("Quill 6.2 is ready"));
    QFont body(QStringLiteral("Microsoft YaHei"));
    body.setPixelSize(18);
    painter.setFont(body);
    painter.setPen(QColor(89, 89, 89));
    painter.drawText(QRect(56, 150, 440, 90), Qt::TextWordWrap,
                     QStringLiteral("Faster opening of large drawings, a cleaner layer panel and "
                                    "forty fixes from your reports."));
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 130, 220));
    // A radius of 24 is half the height of 48, which makes the ends full half circles.
    painter.drawRoundedRect(QRectF(56, 290, 180, 48), 24, 24);
    painter.setPen(Qt::white);
    painter.drawText(QRect(56, 290, 180, 48), Qt::AlignCenter, QStringLiteral("See what's new"));
    painter.end();

    const QString path = m_files.filePath(QStringLiteral("release-6.2.png"));
    image.save(path, "PNG");
    return path;
}

QWidget* GalleryWindow::openImagePopup()
{
    auto* popup = new TarnOperationGraphPopup(QStringLiteral("sample-image"), drawStillSample(),
                                              QStringLiteral("https://example.com/quill-6.2"));
    connect(popup, &TarnOperationGraphPopup::handlePopup, this,
            [this](const QString& id, const QString& action) { report(id + ": " + action); });
    popup->show();
    return popup;
}

QWidget* GalleryWindow::openGifPopup()
{
    auto* popup = new TarnOperationGraphPopup(
        QStringLiteral("sample-gif"),
        copySample(QStringLiteral(":/gallery/sync-settings.gif"), QStringLiteral("sync.gif")),
        QStringLiteral("https://example.com/sync"));
    connect(popup, &TarnOperationGraphPopup::handlePopup, this,
            [this](const QString& id, const QString& action) { report(id + ": " + action); });
    popup->show();
    return popup;
}

QWidget* GalleryWindow::openWebPopup()
{
    auto* popup = new TarnOperationGraphTextPopup(
        QStringLiteral("sample-web"), QStringLiteral("What's new in Quill"),
        QStringLiteral("https://example.com/whats-new"),
        copySample(QStringLiteral(":/gallery/whats-new.html"), QStringLiteral("whats-new.html")));
    connect(popup, &TarnOperationGraphTextPopup::handlePopup, this,
            [this](const QString& id, const QString& action) { report(id + ": " + action); });
    popup->show();
    return popup;
}

QWidget* GalleryWindow::openBubble(const QString& type)
{
    // While the context is not available no new bubble is requested, and the caller gets whatever
    // bubble() holds. The result can be null, which writeScreenshots() checks for.
    if (!m_context->available)
        return m_context->bubble();
    QHash<QString, QString> answer;
    answer.insert(QStringLiteral("type"), type);
    // Only type "2" carries a link; "1" and the unknown "9" both get the plain value.
    answer.insert(QStringLiteral("value"),
                  type == QLatin1String("2") ? QStringLiteral("https://example.com/fix/drainage")
                                             : QStringLiteral("drainage-check"));
    // At 35 characters, 103 bytes in UTF-8, this is well past the 56 bytes that
    // fuzz_bubbletext.cpp expects to be shown whole, so it suits a look at the shortened text.
    answer.insert(
        QStringLiteral("desc"),
        QStringLiteral("检测到第4跨排水异常已出现两次，点击打开检查清单，在下次巡检前完成处理"));
    answer.insert(QStringLiteral("patternID"), QStringLiteral("P-204"));
    answer.insert(QStringLiteral("patternVersion"), QStringLiteral("3"));
    answer.insert(QStringLiteral("deviceId"), QStringLiteral("span-4"));
    m_context->showBubble([this](const QString& value) { report("show form: " + value); },
                          [this](const QString& action, const QString& value) {
                              report("action: " + action + " " + value);
                          },
                          answer, this);
    return m_context->bubble();
}

bool GalleryWindow::writeScreenshots(const QString& directory)
{
    QDir().mkpath(directory);
    settle([this] { return isVisible(); }, 2000);
    pause(300);
    const QSize stage(1000, 560);
    // Centres a 784 x 430 popup, the size drawStillSample() paints: (1000 - 784) / 2 = 108 and
    // (560 - 430) / 2 = 65.
    const QPoint popupAt((stage.width() - 784) / 2, (stage.height() - 430) / 2);

    for (const QString& kind : {QStringLiteral("image"), QStringLiteral("gif")}) {
        QPointer<QWidget> popup
            = kind == QLatin1String("image") ? openImagePopup() : openGifPopup();
        settle([&] { return popup->isVisible(); }, 2000);
        pause(300);
        QImage shot = desktop(stage);
        QPainter painter(&shot);
        drawWindow(painter, popupAt, popup->grab(), true);
        painter.end();
        // Deleted before the save, so that a failed write does not leave the popup open on return.
        delete popup;
        if (!save(shot, directory, kind + QStringLiteral("-popup.png")))
            return false;
    }

    {
        QPointer<QWidget> popup = openWebPopup();
        auto* view = popup->findChild<QWebEngineView*>(QStringLiteral("webView"));
        bool loaded = false;
        connect(view, &QWebEngineView::loadFinished, this, [&loaded] { loaded = true; });
        // The lambda connected above writes to a local variable, so the popup and its view must be
        // gone before this block ends; the delete below sees to that. If loadFinished does not
        // arrive within 20 seconds, loaded stays false and no web-popup.png is written.
        settle([&] { return loaded; }, 20000);
        // The end of loading does not mean the page is on screen yet, so it gets extra time to
        // paint.
        pause(1500);
        QImage shot = desktop(stage);
        QPainter painter(&shot);
        drawWindow(painter, popupAt, popup->grab(), true);
        painter.end();
        delete popup;
        if (!loaded || !save(shot, directory, QStringLiteral("web-popup.png")))
            return false;
    }

    raise();
    activateWindow();
    const QList<QPair<QString, QString>> states = {
        {QStringLiteral("normal"), QStringLiteral("bubble.png")},
        {QStringLiteral("hover"), QStringLiteral("bubble-hover.png")},
        {QStringLiteral("pressed"), QStringLiteral("bubble-pressed.png")},
    };
    for (const auto& state : states) {
        QPointer<QWidget> bubble = openBubble(QStringLiteral("1"));
        if (!bubble)
            return false;
        // Jumps the animation to its end, so the picture does not catch the bubble halfway.
        // Without such a child the bubble is taken as it is.
        if (auto* fade = bubble->findChild<QPropertyAnimation*>(QStringLiteral("m_pAnimation")))
            fade->setCurrentTime(fade->duration());
        // No real pointer is involved, so the hover flag is set by hand. "normal" matches neither
        // branch, and "pressed" needs the flag too, since a real press happens under the pointer.
        if (state.first == QLatin1String("hover")) {
            bubble->setAttribute(Qt::WA_UnderMouse, true);
        } else if (state.first == QLatin1String("pressed")) {
            bubble->setAttribute(Qt::WA_UnderMouse, true);
            QMouseEvent press(QEvent::MouseButtonPress, QPointF(6, 6),
                              bubble->mapToGlobal(QPoint(6, 6)), Qt::LeftButton, Qt::LeftButton,
                              Qt::NoModifier);
            // sendEvent() delivers at once and does not take ownership, so the event may live on
            // the stack. No release follows, which keeps the button down while the picture is
            // taken.
            QApplication::sendEvent(bubble, &press);
        }
        pause(200);
        // Here the gallery window itself is the background, not the painted desktop. The grab
        // holds only this window's own content, so the bubble is grabbed separately and drawn over
        // it.
        QImage shot = grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&shot);
        // Turns the bubble's screen position into one inside this window: with the content's
        // corner at (100, 80), a bubble at (900, 600) is drawn at (800, 520).
        const QPoint at = bubble->pos() - mapToGlobal(QPoint(0, 0));
        drawWindow(painter, at, bubble->grab(), false);
        painter.end();
        delete bubble;
        if (!save(shot, directory, state.second))
            return false;
    }
    return true;
}
