#include "popups/TarnDragableLabel.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace {
QPoint globalPosition(const QMouseEvent* event)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    return event->globalPosition().toPoint();
#else
    return event->globalPos();
#endif
}
} // namespace

TarnDragableLabel::TarnDragableLabel(QWidget* parent) : QLabel(parent) { }

void TarnDragableLabel::mousePressEvent(QMouseEvent* event)
{
    m_pressGlobalPos = globalPosition(event);
    emit drag(event->pos());
}

void TarnDragableLabel::mouseReleaseEvent(QMouseEvent* event)
{
    if (globalPosition(event) == m_pressGlobalPos)
        emit clicked();
}

void TarnDragableLabel::mouseMoveEvent(QMouseEvent* event) { emit dragMove(globalPosition(event)); }

void TarnDragableLabel::keyPressEvent(QKeyEvent* event)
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
