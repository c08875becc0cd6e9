#include "controls/TarnActionControl.h"

#include <QAction>
#include <QEvent>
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
    TarnBaseControl::watchControl(obj);
    auto* widget = static_cast<QWidget*>(obj);
    widget->removeEventFilter(this);
    const QList<QAction*> actions = widget->actions();
    for (QAction* action : actions) {
        action->installEventFilter(this);
        connect(action, &QAction::triggered, this, &TarnActionControl::dotriggered);
    }
}

void TarnActionControl::dotriggered() { completeInteraction(m_beginList, sender()); }
