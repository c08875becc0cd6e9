#include "popups/TarnBubbleChildrenPopup.h"

#include "popups/TarnBubbleContext.h"
#include "popups/TarnChildrenTipLabel.h"
#include "popups/TarnPopupKeyboard.h"
#include "popups/TarnUrlPolicy.h"

#include <TarnOperationMessage64/ITarnOperationMessageService.h>

#include <QAccessible>
#include <QFile>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QShortcut>
#include <QStyleOption>
#include <QTextCodec>
#include <QTextDocument>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <utility>

namespace {
const int kWidth = 252;
const int kHeight = 91;
const int kMaxBytes = 56;
const int kCutBytes = 52;
const QString kAction = QStringLiteral("TarnBubbleChildrenPopup|onShowSolution");
// The close button's drawing keeps its 12 x 12 in the bubble's top right
// corner; what takes a click is a 24 x 24 square around it, reaching into the
// bubble's free corner.
const int kCloseDrawn = 12;
const int kCloseHit = 24;

class CloseButton : public QPushButton
{
public:
    using QPushButton::QPushButton;

protected:
    // The whole square, not just the drawn part inside the style's margin.
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
};

QString plainText(const QString& richText)
{
    QTextDocument document;
    document.setHtml(richText);
    return document.toPlainText();
}

// The longest prefix of at most maxBytes bytes that decodes to whole
// characters: a cut inside a multi-byte character drops that character.
QString decodeWholeCharacters(QTextCodec* codec, const QByteArray& bytes, int maxBytes)
{
    for (int size = qMin(maxBytes, bytes.size()); size > 0; --size) {
        const QByteArray prefix = bytes.left(size);
        QTextCodec::ConverterState state;
        const QString text = codec->toUnicode(prefix.constData(), prefix.size(), &state);
        if (state.invalidChars == 0 && state.remainingChars == 0
            && codec->fromUnicode(text) == prefix)
            return text;
    }
    return QString();
}
} // namespace

TarnBubbleChildrenPopup::TarnBubbleChildrenPopup(QWidget* parent,
                                                 ITarnOperationMessageService* service,
                                                 TarnBubbleContext* context)
    : QDialog(parent), m_pService(service), m_pContext(context)
{
    setFixedSize(kWidth, kHeight);

    QFile styleFile(QStringLiteral(":/QSS/QSS/bubbleChildrenPopup.qss"));
    if (styleFile.open(QIODevice::ReadOnly))
        setStyleSheet(QString::fromUtf8(styleFile.readAll()));

    setAttribute(Qt::WA_DeleteOnClose, true);
    setAttribute(Qt::WA_TranslucentBackground, true);
    setObjectName(QStringLiteral("TarnBubbleChildrenPopup"));

    auto* mainLayout = new QVBoxLayout(this);
    mainLayout->setContentsMargins(0, 0, 0, 0);

    setCursor(Qt::PointingHandCursor);
    setWindowFlags(windowFlags() | Qt::Tool | Qt::FramelessWindowHint);
    TarnPopupKeyboard::preparePopup(this);
    setAccessibleName(tr("Suggested solution"));

    // The row keeps the drawn button's place; the button itself lies over it.
    auto* closeRow = new QHBoxLayout();
    closeRow->addStretch();
    closeRow->addSpacerItem(
        new QSpacerItem(kCloseDrawn, kCloseDrawn, QSizePolicy::Fixed, QSizePolicy::Fixed));
    mainLayout->addLayout(closeRow);
    auto* closeButton = new CloseButton(this);
    closeButton->setObjectName(QStringLiteral("pCloseButton"));
    closeButton->setFixedSize(kCloseHit, kCloseHit);
    closeButton->setGeometry(kWidth - kCloseHit, 0, kCloseHit, kCloseHit);
    closeButton->setStyleSheet(
        QStringLiteral("margin: 0px 0px %1px %1px;").arg(kCloseHit - kCloseDrawn));
    closeButton->setAutoDefault(false);
    closeButton->setAccessibleName(tr("Close"));
    connect(closeButton, SIGNAL(clicked()), this, SLOT(onClose()));

    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &TarnBubbleChildrenPopup::onClose);

    auto* messageRow = new QHBoxLayout();
    messageRow->setContentsMargins(14, 12, 31, 12);
    m_pMessageLabel = new TarnChildrenTipLabel(this);
    m_pMessageLabel->setObjectName(QStringLiteral("m_pMessageLabel"));
    m_pMessageLabel->setWordWrap(true);
    m_pMessageLabel->setFixedWidth(160);
    m_pMessageLabel->setFocusPolicy(Qt::StrongFocus);
    messageRow->addWidget(m_pMessageLabel);
    messageRow->addSpacing(50);
    connect(m_pMessageLabel, SIGNAL(clicked()), this, SLOT(onShowSolution()));
    mainLayout->addLayout(messageRow);
}

TarnBubbleChildrenPopup::~TarnBubbleChildrenPopup()
{
    releaseContext();
    m_showFormCallback = nullptr;
    m_actionLogCallback = nullptr;
}

void TarnBubbleChildrenPopup::setPatternData(const QHash<QString, QString>& patternData)
{
    m_type = patternData.value(QStringLiteral("type"));
    m_value = patternData.value(QStringLiteral("value"));
    m_patternId = patternData.value(QStringLiteral("patternID"));
    m_deviceId = patternData.value(QStringLiteral("deviceId"));
    m_patternVersion = patternData.value(QStringLiteral("patternVersion"));
}

void TarnBubbleChildrenPopup::setShowFormCallback(std::function<void(const QString&)> callback)
{
    m_showFormCallback = std::move(callback);
}

void TarnBubbleChildrenPopup::setActionLogCallback(
    std::function<void(const QString&, const QString&)> callback)
{
    m_actionLogCallback = std::move(callback);
}

void TarnBubbleChildrenPopup::showMessage(QWidget* mainWindow, const QString& text)
{
    if (m_value.isEmpty() || m_type.isEmpty() || text.isEmpty()) {
        // Free the context now, not when the deferred deletion comes round.
        releaseContext();
        deleteLater();
        return;
    }
    m_pMessageLabel->setText(formatMessage(text));
    // A screen reader hears the whole message, not the cut one.
    const QString spoken = plainText(text);
    m_pMessageLabel->setAccessibleName(spoken);
    setAccessibleDescription(spoken);
    if (mainWindow)
        move(mainWindow->x() + mainWindow->width() - kWidth, mainWindow->y() + TopOffset);
    show();
    showAnimation();
    QAccessibleEvent alert(this, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}

void TarnBubbleChildrenPopup::setAutoCloseInterval(int ms)
{
    m_autoCloseMs = ms;
    if (m_pTimer && m_pTimer->isActive())
        m_pTimer->start(m_autoCloseMs);
}

#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
void TarnBubbleChildrenPopup::enterEvent(QEnterEvent* event)
#else
void TarnBubbleChildrenPopup::enterEvent(QEvent* event)
#endif
{
    m_hovered = true;
    updatePause();
    QDialog::enterEvent(event);
}

void TarnBubbleChildrenPopup::leaveEvent(QEvent* event)
{
    m_hovered = false;
    updatePause();
    QDialog::leaveEvent(event);
}

void TarnBubbleChildrenPopup::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::ActivationChange) {
        // Only the keyboard the user brought here: a window system that
        // activates every new window must not keep the bubble open.
        m_focused = isActiveWindow() && TarnPopupKeyboard::reachedByKeyboard(this);
        updatePause();
    }
    QDialog::changeEvent(event);
}

void TarnBubbleChildrenPopup::updatePause()
{
    const bool pause = m_hovered || m_focused;
    if (pause == m_paused || m_solving || !m_pTimer)
        return;
    m_paused = pause;
    if (pause) {
        // The time left is kept; a fade-out under way is taken back.
        m_remainingMs = m_pTimer->isActive() ? m_pTimer->remainingTime() : 0;
        m_pTimer->stop();
        if (m_pAnimation && m_pAnimation->endValue().toDouble() < 1.0) {
            disconnect(m_pAnimation, SIGNAL(finished()), this, SLOT(onClose()));
            m_pAnimation->stop();
            setWindowOpacity(1.0);
            m_remainingMs = 0;
        }
        return;
    }
    if (m_remainingMs > 0)
        m_pTimer->start(m_remainingMs);
    else
        closeAnimation();
}

void TarnBubbleChildrenPopup::showAnimation()
{
    if (!m_pAnimation) {
        m_pAnimation = new QPropertyAnimation(this, "windowOpacity", this);
        m_pAnimation->setObjectName(QStringLiteral("m_pAnimation"));
    }
    m_pAnimation->setStartValue(0.0);
    m_pAnimation->setEndValue(1.0);
    m_pAnimation->setDuration(FadeMs);
    m_pAnimation->start();

    if (!m_pTimer) {
        m_pTimer = new QTimer(this);
        m_pTimer->setObjectName(QStringLiteral("m_pTimer"));
        connect(m_pTimer, SIGNAL(timeout()), this, SLOT(closeAnimation()));
    }
    m_pTimer->start(m_autoCloseMs);
}

QString TarnBubbleChildrenPopup::formatMessage(const QString& text)
{
    QTextCodec* codec = QTextCodec::codecForLocale();
    const QByteArray bytes = codec->fromUnicode(text);
    QString shown = text;
    if (bytes.size() > kMaxBytes)
        shown = decodeWholeCharacters(codec, bytes, kCutBytes) + QStringLiteral("...")
            + QStringLiteral("<font style='color:#0082DC'>>></font>");
    return QStringLiteral("<p style='line-height:20px'>") + shown + QStringLiteral("</p>");
}

void TarnBubbleChildrenPopup::detachFromOwner()
{
    m_pContext = nullptr;
    m_pService = nullptr;
}

void TarnBubbleChildrenPopup::mousePressEvent(QMouseEvent* event)
{
    m_pressed = true;
    update();
    QDialog::mousePressEvent(event);
}

void TarnBubbleChildrenPopup::mouseReleaseEvent(QMouseEvent* event)
{
    m_pressed = false;
    QPointer<TarnBubbleChildrenPopup> self(this);
    onShowSolution();
    if (self)
        QDialog::mouseReleaseEvent(event);
}

void TarnBubbleChildrenPopup::paintEvent(QPaintEvent* event)
{
    QStyleOption option;
    option.initFrom(this);
    // Lets the style sheet's ":pressed" background show while the button is held.
    if (m_pressed)
        option.state |= QStyle::State_Sunken;
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
    QDialog::paintEvent(event);
}

void TarnBubbleChildrenPopup::onShowSolution()
{
    // A callback or the information box may spin an event loop; a second click
    // delivered there must not run the solution again.
    if (m_solving)
        return;
    m_solving = true;
    // A press on the label reaches the bubble, its release stays with the label.
    m_pressed = false;
    update();
    holdOpen();

    const QPointer<TarnBubbleChildrenPopup> self(this);
    const QString value = m_value;
    if (m_actionLogCallback)
        m_actionLogCallback(kAction, value);
    if (!self)
        return;

    if (m_type == QLatin1String("1")) {
        if (m_showFormCallback)
            m_showFormCallback(value);
        if (self && m_actionLogCallback)
            m_actionLogCallback(kAction + QStringLiteral("|ShowWispForm"), value);
    } else if (m_type == QLatin1String("2")) {
        // A link the rule refuses is logged and skipped like one the system
        // cannot open: the host still hears of the offer, the report still goes.
        TarnUrlPolicy::openExternal(QUrl(value, QUrl::TolerantMode));
        if (self && m_actionLogCallback)
            m_actionLogCallback(kAction + QStringLiteral("|ShowURL"), value);
    } else {
        // Owned here rather than on the stack: if the host destroys the bubble's
        // parent while the box is open, the box goes with it.
        QPointer<QMessageBox> box = new QMessageBox(QMessageBox::Information, tr("错误"),
                                                    tr("未知的打开方式！"), QMessageBox::Ok, this);
        box->setObjectName(QStringLiteral("unknownTypeBox"));
        box->exec();
        delete box;
    }
    if (!self)
        return;

    if (m_pService)
        m_pService->sendPrecisePushLog(m_patternId, m_patternVersion, m_deviceId);
    clearAll();
}

void TarnBubbleChildrenPopup::holdOpen()
{
    if (m_pTimer)
        m_pTimer->stop();
    if (!m_pAnimation)
        return;
    disconnect(m_pAnimation, SIGNAL(finished()), this, SLOT(onClose()));
    if (m_pAnimation->endValue().toDouble() < 1.0) {
        m_pAnimation->stop();
        setWindowOpacity(1.0);
    }
}

void TarnBubbleChildrenPopup::closeAnimation()
{
    // The bubble stays until a running solution has finished.
    if (!m_pAnimation || m_solving || m_paused)
        return;
    // One fade-out: a short interval must not restart it before its end.
    if (m_pTimer)
        m_pTimer->stop();
    disconnect(m_pAnimation, SIGNAL(finished()), this, SLOT(onClose()));
    m_pAnimation->stop();
    m_pAnimation->setStartValue(1.0);
    m_pAnimation->setEndValue(0.0);
    m_pAnimation->setDuration(FadeMs);
    m_pAnimation->start();
    connect(m_pAnimation, SIGNAL(finished()), this, SLOT(onClose()));
}

void TarnBubbleChildrenPopup::clearAll()
{
    if (m_pTimer) {
        m_pTimer->stop();
        disconnect(m_pTimer, SIGNAL(timeout()), this, SLOT(closeAnimation()));
        // Deferred: clearAll may run inside the animation's own finished().
        m_pTimer->deleteLater();
        m_pTimer = nullptr;
    }
    if (m_pAnimation) {
        m_pAnimation->stop();
        m_pAnimation->deleteLater();
        m_pAnimation = nullptr;
    }
    close();
}

void TarnBubbleChildrenPopup::onClose() { clearAll(); }

void TarnBubbleChildrenPopup::onAccept()
{
    if (m_pService)
        m_pService->sendPrecisePushLog(m_patternId, m_patternVersion, m_deviceId);
    clearAll();
}

void TarnBubbleChildrenPopup::releaseContext()
{
    if (!m_pContext)
        return;
    TarnBubbleContext* context = m_pContext;
    m_pContext = nullptr;
    context->releaseBubble(this);
}
