#pragma once

#include "controls/TarnBaseControl.h"

// Host custom controls (IMOSSCustomControl): the host marks an interaction with its own
// events, begin and end, both handled in the event filter.
class TarnCustomControl : public TarnBaseControl
{
    Q_DISABLE_COPY(TarnCustomControl)

public:
    explicit TarnCustomControl(TarnControlManger* manager);
    ~TarnCustomControl() override;

    bool eventFilter(QObject* obj, QEvent* event) override;
    bool isControl(QObject* obj) const override;
    QString controlText(QObject* obj) const override;

private:
    BeginList m_beginList;
};
