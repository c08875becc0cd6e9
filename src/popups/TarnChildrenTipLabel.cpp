/*
 * Turns a mouse release or an activation key into clicked().
 */
#include "popups/TarnChildrenTipLabel.h"

#include "popups/TarnPopupKeyboard.h"

#include <QKeyEvent>
#include <QMouseEvent>

TarnChildrenTipLabel::TarnChildrenTipLabel(QWidget* parent) : QLabel(parent) { }

void TarnChildrenTipLabel::mouseReleaseEvent(QMouseEvent* event)
{
    QLabel::mouseReleaseEvent(event);
    // Set after the base call, which may ignore the event; an ignored release would go on to the
    // parent.
    event->accept();
    emit clicked();
}

void TarnChildrenTipLabel::keyPressEvent(QKeyEvent* event)
{
    if (TarnPopupKeyboard::isActivationKey(event)) {
        event->accept();
        emit clicked();
        return;
    }
    QLabel::keyPressEvent(event);
}
