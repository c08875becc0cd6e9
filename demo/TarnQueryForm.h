#pragma once

#include <QWidget>

class DemoRatingControl;
class QComboBox;
class QPushButton;
class QTabBar;

// The host's query form: the controls that the sample messages are bound to.
// Its class name is one the module knows as a window name, so the controls'
// urls read "<current widget>-TarnQueryForm-<class>-<text>".
class TarnQueryForm : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY(TarnQueryForm)

public:
    explicit TarnQueryForm(QWidget* parent = nullptr);

    QTabBar* tabBar() const { return m_tabBar; }
    QPushButton* runQueryButton() const { return m_runQuery; }
    QComboBox* periodCombo() const { return m_period; }
    DemoRatingControl* ratingControl() const { return m_rating; }
    QComboBox* patternCombo() const { return m_pattern; }
    QPushButton* inspectButton() const { return m_inspect; }

private:
    QTabBar* m_tabBar = nullptr;
    QPushButton* m_runQuery = nullptr;
    QComboBox* m_period = nullptr;
    DemoRatingControl* m_rating = nullptr;
    QComboBox* m_pattern = nullptr;
    QPushButton* m_inspect = nullptr;
};
