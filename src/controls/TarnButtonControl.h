#pragma once

#include "controls/TarnBaseControl.h"

// Buttons of every kind: begins on a mouse release or a shortcut, completes on clicked().
class TarnButtonControl : public TarnBaseControl
{
    Q_OBJECT
    Q_DISABLE_COPY(TarnButtonControl)

public:
    explicit TarnButtonControl(TarnControlManger* manager);
    ~TarnButtonControl() override;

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
