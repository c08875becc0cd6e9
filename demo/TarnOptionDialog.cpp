/*
 * Builds a small options dialog from one check box and two buttons. OK ends it with accept() and
 * Cancel with reject(), so the opener learns the outcome from QDialog's signals.
 */
#include "TarnOptionDialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TarnOptionDialog::TarnOptionDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("optionDialog"));
    setWindowTitle(tr("Options"));

    auto* layout = new QVBoxLayout(this);
    auto* intro = new QLabel(tr("Settings of the demo host. OK saves them."), this);
    intro->setObjectName(QStringLiteral("optionIntroLabel"));
    layout->addWidget(intro);
    m_autoSave = new QCheckBox(tr("Save the project every 10 minutes"), this);
    m_autoSave->setObjectName(QStringLiteral("autoSaveCheck"));
    m_autoSave->setChecked(true);
    layout->addWidget(m_autoSave);

    // The buttons are the dialog's own children (no button box), so that their
    // class chain and texts stay exactly as shown.
    auto* buttons = new QHBoxLayout;
    // The stretch comes first and pushes both buttons to the right edge.
    buttons->addStretch();
    // The text is outside tr() because it is part of the button's control url; a translated one
    // would change that url.
    m_okButton = new QPushButton(QStringLiteral("OK"), this);
    m_okButton->setObjectName(QStringLiteral("optionOkButton"));
    // Enter triggers OK as the default button.
    m_okButton->setDefault(true);
    auto* cancel = new QPushButton(tr("Cancel"), this);
    cancel->setObjectName(QStringLiteral("optionCancelButton"));
    buttons->addWidget(m_okButton);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);

    connect(m_okButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}
