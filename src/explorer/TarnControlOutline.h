#pragma once

#include <QPointer>
#include <QRect>
#include <QWidget>

#include <array>

// The picker's outline: four thin windows just outside a control's rectangle, so the
// control itself stays the widget under the cursor and receives its input unchanged.
class TarnControlOutline
{
    Q_DISABLE_COPY(TarnControlOutline)

public:
    TarnControlOutline();
    ~TarnControlOutline();

    void show(const QRect& globalRect);
    void hide();
    bool isVisible() const;

private:
    std::array<QPointer<QWidget>, 4> m_edges;
};
