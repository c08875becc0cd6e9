/*
 * Joins the mouse press on a tab bar to the currentChanged() signal that follows, with the begin
 * list linking the two by object.
 */
#include "controls/TarnTabBarControl.h"

#include <QEvent>
#include <QTabBar>

TarnTabBarControl::TarnTabBarControl(TarnControlManger* manager) : TarnBaseControl(manager) { }

TarnTabBarControl::~TarnTabBarControl() = default;

bool TarnTabBarControl::eventFilter(QObject* obj, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress)
        recordBegin(m_beginList, obj);
    return QObject::eventFilter(obj, event);
}

bool TarnTabBarControl::isControl(QObject* obj) const
{
    return qobject_cast<QTabBar*>(obj) != nullptr;
}

QString TarnTabBarControl::controlText(QObject* obj) const
{
    const auto* tabBar = qobject_cast<QTabBar*>(obj);
    return tabBar ? tabBar->tabText(tabBar->currentIndex()) : QString();
}

void TarnTabBarControl::watchControl(QObject* obj)
{
    TarnBaseControl::watchControl(obj);
    // The string form looks the signal up at run time, so obj can stay a plain QObject pointer.
    connect(obj, SIGNAL(currentChanged(int)), this, SLOT(onChilde()));
}

void TarnTabBarControl::doRemoveControl(QObject* obj) { TarnBaseControl::doRemoveControl(obj); }

// sender() names the bar that changed; it is valid only while a signal is running this slot.
void TarnTabBarControl::onChilde() { completeInteraction(m_beginList, sender()); }
