#include "popups/TarnDragableLabel.h"

#include <QMouseEvent>

TarnDragableLabel::TarnDragableLabel(QWidget* parent) : QLabel(parent) { }

void TarnDragableLabel::mousePressEvent(QMouseEvent* event)
{
    m_pressGlobalPos = event->globalPos();
    emit drag(event->pos());
}

void TarnDragableLabel::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->globalPos() == m_pressGlobalPos)
        emit clicked();
}

void TarnDragableLabel::mouseMoveEvent(QMouseEvent* event) { emit dragMove(event->globalPos()); }
