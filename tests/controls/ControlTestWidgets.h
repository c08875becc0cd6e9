#pragma once

// Stand-ins for the host's classes: its windows and custom controls implement the
// host interfaces, and its window classes are known to the module by class name only.

#include <TarnOperationMessage64/IMOSSCustomControl.h>
#include <TarnOperationMessage64/ITarnUserActionCurWid.h>

#include <QDialog>
#include <QMetaMethod>
#include <QPushButton>
#include <QWidget>

class HostWindow : public QWidget, public ITarnUserActionCurWid
{
    Q_OBJECT
public:
    explicit HostWindow(const QString& id, QWidget* parent = nullptr)
        : QWidget(parent), m_id(id) { }
    QString widId() override { return m_id; }

    // Live connections of destroyed(QObject*), to see that the manager never doubles them.
    int destroyedConnections = 0;

protected:
    void connectNotify(const QMetaMethod& signal) override
    {
        if (signal == QMetaMethod::fromSignal(&QObject::destroyed))
            ++destroyedConnections;
    }
    void disconnectNotify(const QMetaMethod& signal) override
    {
        if (signal == QMetaMethod::fromSignal(&QObject::destroyed))
            --destroyedConnections;
    }

private:
    QString m_id;
};

class HostCustomControl : public QWidget, public IMOSSCustomControl
{
    Q_OBJECT
public:
    explicit HostCustomControl(const QString& text, QWidget* parent = nullptr)
        : QWidget(parent), m_text(text)
    { }
    QString customText() override { return m_text; }

private:
    QString m_text;
};

// A host custom control that is also a button: both the button and the custom kind take it.
class HostCustomButton : public QPushButton, public IMOSSCustomControl
{
    Q_OBJECT
public:
    explicit HostCustomButton(const QString& text, QWidget* parent = nullptr)
        : QPushButton(text, parent)
    { }
    QString customText() override { return QStringLiteral("custom ") + text(); }
};

class TarnOptionDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TarnOptionDialog(QWidget* parent = nullptr) : QDialog(parent) { }
};

class TarnCustomTitleFrame : public QWidget
{
    Q_OBJECT
public:
    explicit TarnCustomTitleFrame(QWidget* parent = nullptr) : QWidget(parent) { }
};

namespace Qtitan {
class RibbonBar : public QWidget
{
    Q_OBJECT
public:
    explicit RibbonBar(QWidget* parent = nullptr) : QWidget(parent) { }
};
} // namespace Qtitan
