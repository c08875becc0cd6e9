/*
 * Reports a press in label coordinates and moves in global ones, and tells a click from a drag at
 * release.
 */
#include "popups/TarnDragableLabel.h"

#include "popups/TarnPopupKeyboard.h"
#include "service/QtCompat.h"

#include <QKeyEvent>
#include <QMouseEvent>

using TarnQtCompat::globalPosition;

TarnDragableLabel::TarnDragableLabel(QWidget* parent) : QLabel(parent) { }

void TarnDragableLabel::mousePressEvent(QMouseEvent* event)
{
    m_pressGlobalPos = globalPosition(event);
    emit drag(event->pos());
}

void TarnDragableLabel::mouseReleaseEvent(QMouseEvent* event)
{
    // Compared globally, as the local position stays put when the window follows the cursor.
    // Pressed at (100, 50) and released at (101, 50), it is no click.
    if (globalPosition(event) == m_pressGlobalPos)
        emit clicked();
}

void TarnDragableLabel::mouseMoveEvent(QMouseEvent* event) { emit dragMove(globalPosition(event)); }

void TarnDragableLabel::keyPressEvent(QKeyEvent* event)
{
    if (TarnPopupKeyboard::isActivationKey(event)) {
        event->accept();
        emit clicked();
        return;
    }
    QLabel::keyPressEvent(event);
}
