#pragma once

#include "DemoHostOptions.h"

#include <TarnOperationMessage64/ITarnUserActionCurWid.h>

#include <QMainWindow>
#include <QVariantMap>

class ITarnOperationMessageService;
class QAction;
class QCloseEvent;
class QComboBox;
class QDialog;
class QLabel;
class QPlainTextEdit;
class TarnOptionDialog;
class TarnQueryForm;

// The demo host's main window: the integration example. It hands the module
// the signed-in user, starts the monitoring, offers controls that operation
// messages are bound to, runs inspections and shows what the module's
// callbacks receive.
class DemoHostWindow : public QMainWindow, public ITarnUserActionCurWid
{
    Q_OBJECT
    Q_DISABLE_COPY(DemoHostWindow)

public:
    // The identifier that starts the control urls while this window is current.
    static constexpr const char* WindowId = "DemoMain";

    DemoHostWindow(ITarnOperationMessageService* service, const DemoHostOptions& options,
                   QWidget* parent = nullptr);

    QString widId() override;

    // setContext, loadMessages and startMonitoring, in the order the module
    // expects; call once, before the window is shown, so that every control is
    // watched from its first show.
    void start();
    // A new sign-in: a new context and the messages of that account.
    void switchAccount(const QString& account);
    // loadMessages again: picks up what was pushed since.
    void reloadMessages();
    // Asks the module for the bubble of the finding chosen in the form.
    void runInspection();

    QString account() const { return m_account; }
    QVariantMap contextFor(const QString& account) const;
    // The project id without "-", "{" and "}", as the inspection request carries it.
    static QString bareProjectId(const QString& projectId);

    TarnQueryForm* queryForm() const { return m_queryForm; }
    QPlainTextEdit* callbackLog() const { return m_callbackLog; }

public slots:
    void openOptions();

protected:
    // The module's popups are windows without a parent that would keep the
    // application running: the host ends with its main window.
    void closeEvent(QCloseEvent* event) override;

private:
    void buildActions();
    void noteCallback(const QString& line);
    void showAssistantForm(const QString& value);

    ITarnOperationMessageService* m_service;
    DemoHostOptions m_options;
    QString m_account;
    TarnQueryForm* m_queryForm = nullptr;
    QComboBox* m_accountCombo = nullptr;
    QLabel* m_contextLabel = nullptr;
    QPlainTextEdit* m_callbackLog = nullptr;
    TarnOptionDialog* m_optionDialog = nullptr;
    QDialog* m_assistantForm = nullptr;
    QLabel* m_assistantValue = nullptr;
};
