#pragma once

#include "controls/TarnBaseControl.h"

// Tab bars: begins on a mouse press, completes on currentChanged(); the text is the new
// current tab's.
class TarnTabBarControl : public TarnBaseControl
{
    Q_OBJECT
    Q_DISABLE_COPY(TarnTabBarControl)

public:
    explicit TarnTabBarControl(TarnControlManger* manager);
    ~TarnTabBarControl() override;

    bool eventFilter(QObject* obj, QEvent* event) override;
    bool isControl(QObject* obj) const override;
    QString controlText(QObject* obj) const override;
    void watchControl(QObject* obj) override;

protected slots:
    void doRemoveControl(QObject* obj) override;

private slots:
    void onChilde();

private:
    BeginList m_beginList;
};
