#pragma once

#include <QMouseEvent>

// What the module reads differently from Qt 5 and Qt 6 events, in one place.
namespace TarnQtCompat {

inline QPoint globalPosition(const QMouseEvent* event)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    return event->globalPosition().toPoint();
#else
    return event->globalPos();
#endif
}

} // namespace TarnQtCompat
