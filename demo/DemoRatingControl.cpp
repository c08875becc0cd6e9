/*
 * Draws a row of stars and turns a left click into a rating. Press and release are each announced
 * with a host event sent to the control itself, and the release sets the rating between them.
 */
#include "DemoRatingControl.h"

#include <TarnOperationMessage64/TarnHostEvents.h>

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace {

constexpr int StarCount = 5;
constexpr int StarSize = 24;

// Places ten points 36 degrees apart, alternating between the outer and the inner radius. The
// start at -90 degrees is the top, because y grows downwards.
QPainterPath starPath(const QRectF& box)
{
    QPainterPath path;
    const QPointF centre = box.center();
    const qreal outer = box.width() / 2;
    const qreal inner = outer * 0.45;
    for (int i = 0; i < 10; ++i) {
        const qreal angle = qDegreesToRadians(-90.0 + i * 36.0);
        const qreal radius = i % 2 ? inner : outer;
        const QPointF point(centre.x() + radius * qCos(angle), centre.y() + radius * qSin(angle));
        if (i == 0)
            path.moveTo(point);
        else
            path.lineTo(point);
    }
    path.closeSubpath();
    return path;
}

void sendHostEvent(QObject* receiver, int type)
{
    // sendEvent() delivers before it returns, so the event can live on the stack.
    QEvent event(static_cast<QEvent::Type>(type));
    QCoreApplication::sendEvent(receiver, &event);
}

} // namespace

DemoRatingControl::DemoRatingControl(QWidget* parent) : QWidget(parent)
{
    setCursor(Qt::PointingHandCursor);
    setToolTip(tr("Click a star to set the priority"));
}

QString DemoRatingControl::customText() { return QStringLiteral("Rating %1").arg(m_rating); }

QSize DemoRatingControl::sizeHint() const { return QSize(StarCount * StarSize + 8, StarSize + 4); }

// Star numbers start at 1: x = 50 gives 50 / 24 + 1 = 3. A release outside is clamped, so x = 130
// gives 5 and x = -30 gives 1.
int DemoRatingControl::starAt(int x) const { return qBound(1, x / StarSize + 1, StarCount); }

void DemoRatingControl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < StarCount; ++i) {
        const QRectF box(i * StarSize + 2, 2, StarSize - 4, StarSize - 4);
        painter.setPen(QPen(QColor(0xc9, 0x8a, 0x00), 1));
        painter.setBrush(i < m_rating ? QColor(0xf2, 0xb8, 0x00) : QColor(0xee, 0xee, 0xee));
        painter.drawPath(starPath(box));
    }
}

void DemoRatingControl::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        sendHostEvent(this, TarnHostEvents::CustomControlBegin);
    QWidget::mousePressEvent(event);
}

void DemoRatingControl::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_rating = starAt(event->pos().x());
        update();
        emit ratingChanged(m_rating);
        // Sent after m_rating is set, so customText() already names the new value when the event
        // arrives.
        sendHostEvent(this, TarnHostEvents::CustomControlEnd);
    }
    QWidget::mouseReleaseEvent(event);
}
