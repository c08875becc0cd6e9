#include "controls/TarnComboBoxControl.h"

#include <QComboBox>
#include <QEvent>

TarnComboBoxControl::TarnComboBoxControl(TarnControlManger* manager) : TarnBaseControl(manager) { }

TarnComboBoxControl::~TarnComboBoxControl() = default;

bool TarnComboBoxControl::eventFilter(QObject* obj, QEvent* event)
{
    // The press: it opens the list, which then takes the mouse, so the release that
    // chooses (or the keys that choose in the open list) never reach the combo box.
    if (event->type() == QEvent::MouseButtonPress)
        recordBegin(m_beginList, obj);
    return QObject::eventFilter(obj, event);
}

bool TarnComboBoxControl::isControl(QObject* obj) const
{
    return qobject_cast<QComboBox*>(obj) != nullptr;
}

QString TarnComboBoxControl::controlText(QObject* obj) const
{
    const auto* comboBox = qobject_cast<QComboBox*>(obj);
    return comboBox ? comboBox->currentText() : QString();
}

void TarnComboBoxControl::watchControl(QObject* obj)
{
    TarnBaseControl::watchControl(obj);
    connect(obj, SIGNAL(currentTextChanged(QString)), this, SLOT(doComboBoxChanged(QString)));
}

void TarnComboBoxControl::doComboBoxChanged(QString) { completeInteraction(m_beginList, sender()); }
