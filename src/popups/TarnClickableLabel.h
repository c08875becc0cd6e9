#pragma once

#include <QLabel>

class QMouseEvent;

// A label that reports every mouse release as a click.
class TarnClickableLabel : public QLabel
{
    Q_OBJECT
    Q_DISABLE_COPY(TarnClickableLabel)

public:
    explicit TarnClickableLabel(QWidget* parent = nullptr);

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};
