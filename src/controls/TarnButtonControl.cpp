/*
 * Pairs a release or shortcut seen by the event filter with the clicked() that follows, and
 * reports the two as one interaction. A click() made from code records no begin of its own.
 */
#include "controls/TarnButtonControl.h"

#include <QAbstractButton>
#include <QEvent>

TarnButtonControl::TarnButtonControl(TarnControlManger* manager) : TarnBaseControl(manager) { }

TarnButtonControl::~TarnButtonControl() = default;

bool TarnButtonControl::eventFilter(QObject* obj, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonRelease:
    case QEvent::Shortcut:
        // The filter runs before the button handles the event, so the begin is already listed when
        // clicked() arrives. A release that causes no click leaves its entry behind, within
        // recordBegin's limit.
        recordBegin(m_beginList, obj);
        break;
    default:
        break;
    }
    return QObject::eventFilter(obj, event);
}

bool TarnButtonControl::isControl(QObject* obj) const
{
    return qobject_cast<QAbstractButton*>(obj) != nullptr;
}

QString TarnButtonControl::controlText(QObject* obj) const
{
    const auto* button = qobject_cast<QAbstractButton*>(obj);
    return button ? button->text() : QString();
}

void TarnButtonControl::watchControl(QObject* obj)
{
    TarnBaseControl::watchControl(obj);
    connect(obj, SIGNAL(clicked(bool)), this, SLOT(onChilde()));
}

void TarnButtonControl::doRemoveControl(QObject* obj) { TarnBaseControl::doRemoveControl(obj); }

void TarnButtonControl::onChilde() { completeInteraction(m_beginList, sender()); }
