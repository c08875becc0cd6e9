#pragma once

#include <QLabel>

class QKeyEvent;
class QMouseEvent;

// The bubble's message label: a release on it is a click and stops there, so
// the bubble behind it does not see the same release again.
class TarnChildrenTipLabel : public QLabel
{
    Q_OBJECT
    Q_DISABLE_COPY(TarnChildrenTipLabel)

public:
    explicit TarnChildrenTipLabel(QWidget* parent = nullptr);

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    // Enter or Space on the focused label is a click too.
    void keyPressEvent(QKeyEvent* event) override;
};
