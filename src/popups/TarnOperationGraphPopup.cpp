/*
 * Shows one picture in a fixed-size frameless window and turns input on it into actions. The
 * constructor builds everything and loads the picture. The label's click leads to jumpToTarget,
 * and its two drag signals move the window through the shared m_dragOffset. Esc and the close
 * button end in closePopup. Both exits emit handlePopup before close(), which also deletes the
 * popup and with it the picture file.
 */
#include "popups/TarnOperationGraphPopup.h"

#include "controls/ModuleObjects.h"
#include "popups/TarnDragableLabel.h"
#include "popups/TarnPopupKeyboard.h"
#include "popups/TarnUrlPolicy.h"

#include <QFile>
#include <QMovie>
#include <QPixmap>
#include <QPushButton>
#include <QShortcut>
#include <QUrl>

namespace {
const int kWidth = 784;
const int kHeight = 430;
const int kCloseSize = 35;
} // namespace

TarnOperationGraphPopup::TarnOperationGraphPopup(const QString& id, const QString& imagePath,
                                                 const QString& targetUrl)
    : QWidget(nullptr), m_id(id), m_imagePath(imagePath), m_targetUrl(targetUrl)
{
    setFixedSize(kWidth, kHeight);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_TranslucentBackground, true);
    // close() deletes the popup, so it must be created with new, and no pointer to it may be used
    // after it closes.
    setAttribute(Qt::WA_DeleteOnClose, true);
    TarnPopupKeyboard::preparePopup(this);
    setAccessibleName(tr("Message"));
    setAccessibleDescription(tr("Press Enter on the picture to open it, Esc to close."));

    m_pImageLabel = new TarnDragableLabel(this);
    m_pImageLabel->setObjectName(QStringLiteral("imageLabel"));
    m_pImageLabel->setAttribute(Qt::WA_TranslucentBackground, true);
    m_pImageLabel->setGeometry(0, 0, kWidth, kHeight);
    // Reached with Tab; Enter or Space follows the target like a click.
    m_pImageLabel->setFocusPolicy(Qt::StrongFocus);
    m_pImageLabel->setAccessibleName(tr("Message image"));
    connect(m_pImageLabel, SIGNAL(clicked()), this, SLOT(jumpToTarget()));
    connect(m_pImageLabel, SIGNAL(drag(QPoint)), this, SLOT(dragWindow(QPoint)));
    connect(m_pImageLabel, SIGNAL(dragMove(QPoint)), this, SLOT(dragMoveWindow(QPoint)));

    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &TarnOperationGraphPopup::closePopup);

    // Created after the label, which fills the whole window, so the button is stacked above it and
    // gets its own clicks.
    auto* closeButton = new QPushButton(this);
    closeButton->setObjectName(QStringLiteral("closeButton"));
    closeButton->setStyleSheet(
        QStringLiteral("QPushButton{border-image: url(:/Icons/close-normal-graph.png)}"
                       "QPushButton:hover{border-image: url(:/Icons/close-hover-graph.png)}"
                       "QPushButton:pressed{border-image: url(:/Icons/close-pressed-graph.png)}"));
    closeButton->setFixedSize(kCloseSize, kCloseSize);
    // With the width fixed at 784, x is 734 and the button ends at 769, 15 pixels from the right
    // edge.
    closeButton->setGeometry(width() - 50, 8, kCloseSize, kCloseSize);
    closeButton->setAccessibleName(tr("Close"));
    connect(closeButton, SIGNAL(clicked()), this, SLOT(closePopup()));

    loadPicture();
}

TarnOperationGraphPopup::~TarnOperationGraphPopup()
{
    // The movie may hold the file open, and Windows refuses to remove an open file.
    m_pMovie.reset();
    QFile::remove(m_imagePath);
}

void TarnOperationGraphPopup::setMessageTitle(const QString& title)
{
    // An empty title leaves the names set in the constructor.
    if (title.isEmpty())
        return;
    setAccessibleName(title);
    m_pImageLabel->setAccessibleName(title);
}

void TarnOperationGraphPopup::loadPicture()
{
    if (m_imagePath.endsWith(QLatin1String(".gif"))) {
        m_pMovie = std::make_unique<QMovie>(m_imagePath);
        // setMovie does not take ownership; m_pMovie keeps the movie alive while the label plays
        // it.
        m_pImageLabel->setMovie(m_pMovie.get());
        m_pMovie->start();
        return;
    }
    const QPixmap picture(m_imagePath);
    // A picture that cannot be read leaves the label empty, and the popup can still be closed.
    if (picture.isNull())
        return;
    // Scaled to the label's size in device pixels (of the densest screen, as
    // the window is not placed yet), so a 200% screen gets a picture of twice
    // the pixels rather than a stretched 1x one.
    const qreal ratio = devicePixelRatioF();
    QPixmap scaled = picture.scaled(m_pImageLabel->size() * ratio, Qt::IgnoreAspectRatio,
                                    Qt::FastTransformation);
    // At ratio 2 the pixmap has 1568x860 pixels; this makes it draw as 784x430 units instead of
    // twice the label's size.
    scaled.setDevicePixelRatio(ratio);
    m_pImageLabel->setPixmap(scaled);
}

void TarnOperationGraphPopup::jumpToTarget()
{
    // The result is not checked: a refused address still reports "click" and closes the popup.
    TarnUrlPolicy::openExternal(QUrl(m_targetUrl, QUrl::TolerantMode));
    emit handlePopup(m_id, QStringLiteral("click"));
    close();
}

void TarnOperationGraphPopup::dragWindow(QPoint pos) { m_dragOffset = pos; }

// With an offset of (100, 20), a pos of (500, 320) puts the window's top left corner at (400,
// 300).
void TarnOperationGraphPopup::dragMoveWindow(QPoint pos) { move(pos - m_dragOffset); }

void TarnOperationGraphPopup::closePopup()
{
    emit handlePopup(m_id, QStringLiteral("close"));
    close();
}
