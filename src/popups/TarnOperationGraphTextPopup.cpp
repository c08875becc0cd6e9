/*
 * Shows a local HTML file in a web view under a title bar and reports how the user left it. The
 * constructor pins the engine library, builds the frame and title, then prepares the page before
 * loading the file. A link the user clicks comes back from the page as linkClicked and goes to
 * jumpToTarget, while the title label only moves the window. Both exits emit handlePopup and then
 * close, which deletes the popup and its file.
 */
#include "popups/TarnOperationGraphTextPopup.h"

#include "popups/TarnDragableLabel.h"
#include "popups/TarnPopupKeyboard.h"
#include "popups/TarnPopupWebEnginePage.h"
#include "popups/TarnUrlPolicy.h"
#include "popups/WebEnginePin.h"

#include <QFile>
#include <QFont>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace {
const int kWidth = 784;
const int kHeight = 430;
const int kCloseSize = 26;

// Adds one edge of the window's border as a child label, which the popup owns and deletes.
void addFrameStrip(QWidget* popup, const char* name, const QRect& geometry)
{
    auto* strip = new QLabel(popup);
    strip->setObjectName(QLatin1String(name));
    strip->setStyleSheet(QStringLiteral("background-color: rgb(167, 167, 167);"));
    strip->setGeometry(geometry);
}

// The page came from a remote server: as local content it must not read other
// local files or send anything elsewhere by script, plug-ins or new windows.
void restrictLocalContent(QWebEngineSettings* settings)
{
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
}
} // namespace

TarnOperationGraphTextPopup::TarnOperationGraphTextPopup(const QString& id, const QString& title,
                                                         const QString& targetUrl,
                                                         const QString& htmlPath)
    : QWidget(nullptr), m_id(id), m_title(title), m_targetUrl(targetUrl), m_htmlPath(htmlPath)
{
    // Comes before any web object is created, so the library is already pinned when the engine
    // starts.
    pinWebEngine();
    setFixedSize(kWidth, kHeight);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_DeleteOnClose, true);
    // A style sheet without a selector also applies to child widgets, so the strips and the close
    // button set their own.
    setStyleSheet(QStringLiteral("background-color: rgb(255, 255, 255)"));
    TarnPopupKeyboard::preparePopup(this);
    setAccessibleName(m_title.isEmpty() ? tr("Message") : m_title);
    setAccessibleDescription(tr("Press Esc to close."));

    addFrameStrip(this, "frameTop", QRect(0, 0, kWidth, 1));
    addFrameStrip(this, "frameLeft", QRect(0, 0, 1, kHeight));
    addFrameStrip(this, "frameBottom", QRect(0, kHeight - 1, kWidth, 1));
    // Each strip is one pixel thick, so the right one sits in the last column, 783, and the bottom
    // one in the last row, 429.
    addFrameStrip(this, "frameRight", QRect(kWidth - 1, 0, 1, kHeight));

    auto* titleLabel = new TarnDragableLabel(this);
    titleLabel->setObjectName(QStringLiteral("titleLabel"));
    // The bar takes rows 1 to 49 and the web view rows 50 to 428 (50 + 379 = 429), which leaves
    // the border visible; change these numbers together.
    titleLabel->setGeometry(1, 1, kWidth - 2, 49);
    // Not a literal: Qt's font cache keeps the family for the life of the
    // process, and a literal's text would go with the module's code.
    titleLabel->setFont(QFont(QString::fromLatin1("Microsoft YaHei"), 18, QFont::Normal, false));
    // The leading spaces keep the text off the left edge.
    titleLabel->setText(QStringLiteral("    ") + m_title);
    connect(titleLabel, SIGNAL(drag(QPoint)), this, SLOT(dragWindow(QPoint)));
    connect(titleLabel, SIGNAL(dragMove(QPoint)), this, SLOT(dragMoveWindow(QPoint)));

    auto* view = new QWebEngineView(this);
    view->setObjectName(QStringLiteral("webView"));
    auto* page = new TarnPopupWebEnginePage(this);
    page->setObjectName(QStringLiteral("webPage"));
    // Applied before the load below, so the file is never shown under the default settings.
    restrictLocalContent(page->settings());
    view->setPage(page);
    // The page reports a link only shortly after input seen on this view; without this call a
    // click would count as the page's own navigation.
    page->watchUserInput(view);
    view->setGeometry(1, 50, kWidth - 2, 379);
    // fromLocalFile gives "file:///" + path for a drive path, and stays right for
    // rooted paths and for names holding '#', '?' or '%'.
    const QUrl pageUrl = QUrl::fromLocalFile(m_htmlPath);
    // Set before the load, because the page turns down a local address that differs from its home
    // address.
    page->setHomeUrl(pageUrl);
    view->setUrl(pageUrl);
    view->setContextMenuPolicy(Qt::NoContextMenu);
    connect(page, SIGNAL(linkClicked(QUrl)), this, SLOT(jumpToTarget(QUrl)));

    // Hides the page's scroll bars. A script runs by default once the document is ready, so
    // document.body exists by then.
    QWebEngineScript script;
    script.setSourceCode(
        QStringLiteral("(function() {    document.body.style.overflow='hidden';})()"));
    page->scripts().insert(script);

    // Chromium sees the key first otherwise, and a page could keep it.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &TarnOperationGraphTextPopup::closePopup);

    auto* closeButton = new QPushButton(this);
    closeButton->setObjectName(QStringLiteral("closeButton"));
    closeButton->setStyleSheet(QStringLiteral(
        "QPushButton{border-image: url(:/Icons/close-normal-graphtext.png)}"
        "QPushButton:hover{border-image: url(:/Icons/close-hover-graphtext.png)}"
        "QPushButton:pressed{border-image: url(:/Icons/close-pressed-graphtext.png)}"));
    closeButton->setFixedSize(kCloseSize, kCloseSize);
    // x is 744, so the button ends 14 pixels from the right edge; its rows, 13 to 38, lie inside
    // the title bar. Being created after the title label, it is stacked above it.
    closeButton->setGeometry(width() - 40, 13, kCloseSize, kCloseSize);
    closeButton->setAccessibleName(tr("Close"));
    connect(closeButton, SIGNAL(clicked()), this, SLOT(closePopup()));
}

// The file goes with the popup, so the caller must pass one that nothing else still needs.
TarnOperationGraphTextPopup::~TarnOperationGraphTextPopup() { QFile::remove(m_htmlPath); }

void TarnOperationGraphTextPopup::jumpToTarget(QUrl url)
{
    // Reports "click" and closes even when the policy refuses the address.
    TarnUrlPolicy::openExternal(url);
    emit handlePopup(m_id, QStringLiteral("click"));
    close();
}

void TarnOperationGraphTextPopup::dragWindow(QPoint pos) { m_dragOffset = pos; }

// move() takes screen coordinates for a top-level window, so pos must be global; subtracting the
// offset keeps the grabbed point under the cursor.
void TarnOperationGraphTextPopup::dragMoveWindow(QPoint pos) { move(pos - m_dragOffset); }

void TarnOperationGraphTextPopup::closePopup()
{
    // Emitted before close(), while the popup is still open.
    emit handlePopup(m_id, QStringLiteral("close"));
    close();
}
