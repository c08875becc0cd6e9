#pragma once

#include <QDialog>

class QCheckBox;
class QPushButton;

// The host's options dialog. Its class name is one the module knows as a
// window name, so the OK button's control url reads
// "<current widget>-TarnOptionDialog-QPushButton-OK".
class TarnOptionDialog : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY(TarnOptionDialog)

public:
    explicit TarnOptionDialog(QWidget* parent = nullptr);

    QPushButton* okButton() const { return m_okButton; }

private:
    QCheckBox* m_autoSave = nullptr;
    QPushButton* m_okButton = nullptr;
};
