#include "popups/TarnChildrenTipLabel.h"

#include <QKeyEvent>
#include <QMouseEvent>

TarnChildrenTipLabel::TarnChildrenTipLabel(QWidget* parent) : QLabel(parent) { }

void TarnChildrenTipLabel::mouseReleaseEvent(QMouseEvent* event)
{
    QLabel::mouseReleaseEvent(event);
    event->accept();
    emit clicked();
}

void TarnChildrenTipLabel::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (!event->isAutoRepeat()
        && (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space)) {
        event->accept();
        emit clicked();
        return;
    }
    QLabel::keyPressEvent(event);
}
