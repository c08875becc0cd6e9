/*
 * Turns the host's begin and end events into one recorded interaction, with the begin list linking
 * the two by object.
 */
#include "controls/TarnCustomControl.h"

#include <TarnOperationMessage64/IMOSSCustomControl.h>
#include <TarnOperationMessage64/TarnHostEvents.h>

#include <QEvent>

TarnCustomControl::TarnCustomControl(TarnControlManger* manager) : TarnBaseControl(manager) { }

TarnCustomControl::~TarnCustomControl() = default;

bool TarnCustomControl::eventFilter(QObject* obj, QEvent* event)
{
    switch (int(event->type())) {
    case TarnHostEvents::CustomControlBegin:
        recordBegin(m_beginList, obj);
        break;
    case TarnHostEvents::CustomControlEnd:
        completeInteraction(m_beginList, obj);
        break;
    default:
        break;
    }
    // QObject's own filter returns false, so the control still receives the host's event after it
    // has been recorded here.
    return QObject::eventFilter(obj, event);
}

bool TarnCustomControl::isControl(QObject* obj) const
{
    return dynamic_cast<IMOSSCustomControl*>(obj) != nullptr;
}

QString TarnCustomControl::controlText(QObject* obj) const
{
    auto* custom = dynamic_cast<IMOSSCustomControl*>(obj);
    return custom ? custom->customText() : QString();
}
