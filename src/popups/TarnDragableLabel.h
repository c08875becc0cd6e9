#pragma once

#include <QLabel>
#include <QPoint>

class QKeyEvent;
class QMouseEvent;

// A label that reports a press-and-release at the same global point as a click
// and everything else as a drag of its window.
class TarnDragableLabel : public QLabel
{
    Q_OBJECT
    Q_DISABLE_COPY(TarnDragableLabel)

public:
    explicit TarnDragableLabel(QWidget* parent = nullptr);

signals:
    void clicked();
    void drag(QPoint pos);
    void dragMove(QPoint pos);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    // Enter or Space, when the label takes focus, is a click.
    void keyPressEvent(QKeyEvent* event) override;

private:
    QPoint m_pressGlobalPos;
};
