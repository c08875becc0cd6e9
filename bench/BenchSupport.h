#pragma once

// What every benchmark shares: the smoke switch CI sets, the median of paired ratios and a
// click sent to a widget.

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>
#include <QtGlobal>

#include <algorithm>
#include <vector>

namespace BenchSupport {

// CI runs every benchmark once with a tiny iteration count (scripts/bench-smoke.sh).
inline bool smoke() { return qEnvironmentVariableIntValue("TARN_BENCH_SMOKE") != 0; }

inline double median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2.0;
}

// A left click in the middle of a widget, delivered through the application's filters.
inline void click(QWidget* button)
{
    const QPointF at(button->width() / 2.0, button->height() / 2.0);
    QMouseEvent press(QEvent::MouseButtonPress, at, button->mapToGlobal(at.toPoint()),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(button, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, button->mapToGlobal(at.toPoint()),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(button, &release);
}

} // namespace BenchSupport
