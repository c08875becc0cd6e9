#pragma once

#include "controls/TarnBaseControl.h"

// Combo boxes: begins on a mouse press, completes on currentTextChanged(); the text is
// read from the combo box at completion.
class TarnComboBoxControl : public TarnBaseControl
{
    Q_OBJECT
    Q_DISABLE_COPY(TarnComboBoxControl)

public:
    explicit TarnComboBoxControl(TarnControlManger* manager);
    ~TarnComboBoxControl() override;

    bool eventFilter(QObject* obj, QEvent* event) override;
    bool isControl(QObject* obj) const override;
    QString controlText(QObject* obj) const override;
    void watchControl(QObject* obj) override;

private slots:
    void doComboBoxChanged(QString text);

private:
    BeginList m_beginList;
};
