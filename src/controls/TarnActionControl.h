#pragma once

#include "controls/TarnBaseControl.h"

// Actions of every shown widget and of the menus it owns: begins on a shortcut event
// delivered to the action itself, completes on triggered(). The widgets are watched only to
// follow their destruction.
class TarnActionControl : public TarnBaseControl
{
    Q_OBJECT
    Q_DISABLE_COPY(TarnActionControl)

public:
    explicit TarnActionControl(TarnControlManger* manager);
    ~TarnActionControl() override;

    bool eventFilter(QObject* obj, QEvent* event) override;
    QStringList controlUrls() const override;
    bool isControl(QObject* obj) const override;
    QString controlText(QObject* obj) const override;
    void watchControl(QObject* obj) override;

private slots:
    void dotriggered();

private:
    BeginList m_beginList;
};
