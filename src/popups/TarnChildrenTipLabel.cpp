#include "popups/TarnChildrenTipLabel.h"

#include <QMouseEvent>

TarnChildrenTipLabel::TarnChildrenTipLabel(QWidget* parent) : QLabel(parent) { }

void TarnChildrenTipLabel::mouseReleaseEvent(QMouseEvent* event)
{
    QLabel::mouseReleaseEvent(event);
    event->accept();
    emit clicked();
}
