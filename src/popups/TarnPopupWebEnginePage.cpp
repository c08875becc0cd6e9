#include "popups/TarnPopupWebEnginePage.h"

#include <QEvent>
#include <QKeyEvent>
#include <QWidget>

namespace {
// How long after the user's click or key press the page's link navigation
// may arrive: the renderer answers within milliseconds, a busy machine in
// well under this.
const qint64 kUserGestureMs = 2000;

QUrl withoutFragment(const QUrl& url) { return url.adjusted(QUrl::RemoveFragment); }

// What the page may load inside itself.
bool isInPageScheme(const QString& scheme)
{
    return scheme == QLatin1String("http") || scheme == QLatin1String("https")
        || scheme == QLatin1String("about") || scheme == QLatin1String("data")
        || scheme == QLatin1String("blob");
}

// The page of a window that the popup's page asks for: it reports the first
// address the window would load and goes away without showing anything.
class NewWindowCatcher : public QWebEnginePage
{
public:
    NewWindowCatcher(QWebEngineProfile* profile, TarnPopupWebEnginePage* opener)
        : QWebEnginePage(profile, opener), m_opener(opener)
    { }

protected:
    bool acceptNavigationRequest(const QUrl& url, QWebEnginePage::NavigationType, bool) override
    {
        // A window opened by script may start on about:blank before its address.
        if (url.scheme() == QLatin1String("about"))
            return true;
        if (!m_done) {
            m_done = true;
            emit m_opener->linkClicked(url);
            deleteLater();
        }
        return false;
    }

private:
    TarnPopupWebEnginePage* m_opener;
    bool m_done = false;
};
} // namespace

TarnPopupWebEnginePage::TarnPopupWebEnginePage(QObject* parent) : QWebEnginePage(parent) { }

void TarnPopupWebEnginePage::watchUserInput(QWidget* view)
{
    watchWidget(view);
    for (QObject* child : view->children())
        watchWidget(child);
}

void TarnPopupWebEnginePage::setHomeUrl(const QUrl& url) { m_homeUrl = withoutFragment(url); }

void TarnPopupWebEnginePage::watchWidget(QObject* object)
{
    if (object->isWidgetType()) {
        object->removeEventFilter(this);
        object->installEventFilter(this);
    }
}

bool TarnPopupWebEnginePage::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::ChildAdded:
        // The view's render widget comes and goes with the renderer.
        watchWidget(static_cast<QChildEvent*>(event)->child());
        break;
    case QEvent::MouseButtonRelease:
        m_userInput.start();
        break;
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space)
            m_userInput.start();
        break;
    }
    default:
        break;
    }
    return QWebEnginePage::eventFilter(watched, event);
}

bool TarnPopupWebEnginePage::takeUserGesture()
{
    const bool recent = m_userInput.isValid() && m_userInput.elapsed() <= kUserGestureMs;
    m_userInput.invalidate();
    return recent;
}

bool TarnPopupWebEnginePage::acceptNavigationRequest(const QUrl& url,
                                                     QWebEnginePage::NavigationType type, bool)
{
    if (type == QWebEnginePage::NavigationTypeLinkClicked && takeUserGesture()) {
        emit linkClicked(url);
        return false;
    }
    // Anything else is the page's own doing (a script's location change also
    // arrives as a link click on some versions): it may stay inside the popup,
    // but never shows another local file, and never reaches a scheme the
    // browser would hand to the system itself (mailto:, smb:, custom ones).
    if (url.isLocalFile())
        return withoutFragment(url) == m_homeUrl;
    return isInPageScheme(url.scheme());
}

QWebEnginePage* TarnPopupWebEnginePage::createWindow(QWebEnginePage::WebWindowType)
{
    if (!takeUserGesture())
        return nullptr;
    return new NewWindowCatcher(profile(), this);
}
