/*
 * Lets one key walk the keyboard focus from the host window through the module's windows and back.
 * preparePopup sets up a window and adds it to a single PopupRing, created on first use, which
 * filters the application's events while it holds windows. A key press or a close event there
 * picks a target from m_windows and m_returnTo, and activate() marks it, raises it and gives it
 * the focus. reachedByKeyboard later reads that mark.
 */
#include "popups/TarnPopupKeyboard.h"

#include "controls/ModuleObjects.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <memory>

namespace {

constexpr char KeyboardProperty[] = "_tarn_reached_by_keyboard";

// The open module windows, oldest first. Watches the application's key
// presses only while at least one is open, and never consumes one.
class PopupRing : public QObject
{
public:
    void add(QWidget* window)
    {
        m_windows.append(window);
        // The window's QPointer already reads null when destroyed() is emitted, which is how
        // prune() finds the entry.
        connect(window, &QObject::destroyed, this, [this] { prune(); });
        if (m_windows.size() == 1)
            qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress)
            onKeyPress(watched, static_cast<QKeyEvent*>(event));
        else if (event->type() == QEvent::Close && watched->isWidgetType())
            onClose(static_cast<QWidget*>(watched));
        return false;
    }

private:
    void prune()
    {
        // Runs backwards so that a removal does not shift entries still to be checked.
        for (int i = m_windows.size() - 1; i >= 0; --i) {
            if (!m_windows.at(i))
                m_windows.removeAt(i);
        }
        if (m_windows.isEmpty())
            qApp->removeEventFilter(this);
    }

    void onKeyPress(QObject* receiver, QKeyEvent* key)
    {
        if (key->key() != TarnPopupKeyboard::SwitchKey || key->modifiers() != Qt::NoModifier
            || key->isAutoRepeat())
            return;
        // A press travels from the focus widget up its parents; act once.
        QWidget* first = QApplication::focusWidget();
        // With no focus widget, the key press goes to the active window itself.
        if (!first)
            first = QApplication::activeWindow();
        if (!first || receiver != first)
            return;

        QList<QWidget*> open;
        for (const QPointer<QWidget>& window : m_windows) {
            if (window && window->isVisible())
                open.append(window);
        }
        if (open.isEmpty())
            return;
        QWidget* active = QApplication::activeWindow();
        // With A, B and C open (C newest) and host window H active, the index is -1: H is
        // remembered and C comes next. Further presses give B (index 1), A (index 0) and then H.
        const int at = open.indexOf(active);
        QWidget* target = nullptr;
        if (at < 0) {
            m_returnTo = active;
            target = open.last();
        } else if (at > 0) {
            target = open.at(at - 1);
        } else {
            // Null if the host window is gone by now; activate() then does nothing.
            target = m_returnTo;
        }
        activate(target);
    }

    // Runs before the window handles its close event, so it can still be the active one. A popup
    // closed while the user works elsewhere moves no focus.
    void onClose(QWidget* window)
    {
        // Esc on a window reached by keyboard gives the keyboard back.
        if (window == QApplication::activeWindow() && m_returnTo && m_returnTo->isVisible()
            && m_windows.contains(window))
            activate(m_returnTo);
    }

    static void activate(QWidget* window)
    {
        if (!window || !window->isVisible())
            return;
        // Not taken off again here, so the mark outlasts the focus.
        window->setProperty(KeyboardProperty, true);
        window->raise();
        window->activateWindow();
    }

    QList<QPointer<QWidget>> m_windows;
    QPointer<QWidget> m_returnTo;
};

// Deleted when the module is unloaded, which also takes its filter off the
// application object.
std::unique_ptr<PopupRing>& ring()
{
    static std::unique_ptr<PopupRing> instance;
    return instance;
}

} // namespace

namespace TarnPopupKeyboard {

void preparePopup(QWidget* window)
{
    window->setAttribute(Qt::WA_QuitOnClose, false);
    window->setAttribute(Qt::WA_ShowWithoutActivating, true);
    TarnModuleObjects::markModuleWindow(window);
    // Without an application object there is nothing to install the filter on.
    if (!qApp)
        return;
    if (!ring())
        ring() = std::make_unique<PopupRing>();
    ring()->add(window);
}

bool isActivationKey(const QKeyEvent* event)
{
    const int key = event->key();
    // Return is the main key and Enter the keypad's. Modifiers are not looked at.
    return !event->isAutoRepeat()
        && (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space);
}

bool reachedByKeyboard(const QWidget* window)
{
    return window && window->property(KeyboardProperty).toBool();
}

} // namespace TarnPopupKeyboard
