/*
 * Reports actions triggered by shortcut: watching a widget hooks its actions and, through
 * addControl, its menus. The filter records a begin, and triggered() completes it; a trigger with
 * no begin, such as a mouse click on a menu item, reports nothing.
 */
#include "controls/TarnActionControl.h"

#include <QAction>
#include <QEvent>
#include <QMenu>
#include <QToolButton>
#include <QWidget>

TarnActionControl::TarnActionControl(TarnControlManger* manager) : TarnBaseControl(manager) { }

TarnActionControl::~TarnActionControl() = default;

bool TarnActionControl::eventFilter(QObject* obj, QEvent* event)
{
    if (event->type() == QEvent::Shortcut && qobject_cast<QAction*>(obj))
        recordBegin(m_beginList, obj);
    return QObject::eventFilter(obj, event);
}

QStringList TarnActionControl::controlUrls() const { return QStringList(); }

bool TarnActionControl::isControl(QObject* obj) const { return obj && obj->isWidgetType(); }

QString TarnActionControl::controlText(QObject* obj) const
{
    const auto* action = qobject_cast<QAction*>(obj);
    return action ? action->text() : QString();
}

void TarnActionControl::watchControl(QObject* obj)
{
    // Registers the widget before the menus are followed, so a menu that leads back to it stops at
    // addControl's check.
    TarnBaseControl::watchControl(obj);
    auto* widget = static_cast<QWidget*>(obj);
    // Shortcut events are taken from the actions, so the widget's own events need not pass through
    // this filter.
    widget->removeEventFilter(this);
    const QList<QAction*> actions = widget->actions();
    for (QAction* action : actions) {
        action->installEventFilter(this);
        // An action shared by two widgets is connected twice; the first call takes the begin, so
        // the second normally finds none.
        connect(action, SIGNAL(triggered(bool)), this, SLOT(dotriggered()));
    }
    // A menu item's shortcut works before its menu was ever shown, so the menus a widget
    // owns (a menu bar's, a tool button's, their submenus) are watched with it.
    for (QAction* action : actions) {
        if (QMenu* menu = action->menu())
            addControl(menu);
    }
    if (auto* toolButton = qobject_cast<QToolButton*>(widget)) {
        if (QMenu* menu = toolButton->menu())
            addControl(menu);
    }
}

void TarnActionControl::dotriggered() { completeInteraction(m_beginList, sender()); }
