/*
 * Builds the demo's main window around a message service that it receives from outside. The
 * constructor lays out the query form and a log panel and connects the controls; start() then
 * gives the service a context, loads messages and begins monitoring. Later account changes repeat
 * the context and load steps, and a reload repeats only the load. An inspection sends the chosen
 * finding to the service, whose two callbacks come back into the log, one of them also opening the
 * assistant form. m_account is the state that the context, the label and the status texts share.
 */
#include "DemoHostWindow.h"

#include "DemoRatingControl.h"
#include "TarnOptionDialog.h"
#include "TarnQueryForm.h"

#include <TarnOperationMessage64/ITarnOperationMessageService.h>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QTabBar>
#include <QToolBar>
#include <QVBoxLayout>

DemoHostWindow::DemoHostWindow(ITarnOperationMessageService* service,
                               const DemoHostOptions& options, QWidget* parent)
    : QMainWindow(parent), m_service(service), m_options(options), m_account(options.account)
{
    setObjectName(QStringLiteral("demoHostWindow"));
    setWindowTitle(tr("Tarn demo host"));

    // The form and the side panel get the splitter as parent, but their final order comes from the
    // two addWidget() calls further down.
    auto* splitter = new QSplitter(this);
    splitter->setObjectName(QStringLiteral("mainSplitter"));
    m_queryForm = new TarnQueryForm(splitter);

    auto* side = new QGroupBox(tr("What the module hands back"), splitter);
    side->setObjectName(QStringLiteral("sidePanel"));
    auto* sideLayout = new QVBoxLayout(side);
    m_contextLabel = new QLabel(side);
    m_contextLabel->setObjectName(QStringLiteral("contextLabel"));
    m_contextLabel->setWordWrap(true);
    sideLayout->addWidget(m_contextLabel);
    m_callbackLog = new QPlainTextEdit(side);
    m_callbackLog->setObjectName(QStringLiteral("callbackLog"));
    m_callbackLog->setReadOnly(true);
    m_callbackLog->setPlaceholderText(
        tr("The show-form and action-log callbacks of the inspection bubble appear here."));
    sideLayout->addWidget(m_callbackLog);
    splitter->addWidget(m_queryForm);
    splitter->addWidget(side);
    // Index 1 is the side panel, because the form was added first. It takes the extra width when
    // the window grows.
    splitter->setStretchFactor(1, 1);
    setCentralWidget(splitter);

    // Needs m_options and m_account, which the initializer list has already set, to fill the
    // account box.
    buildActions();
    statusBar()->setObjectName(QStringLiteral("statusBar"));

    // The row count is a fixed text; no query is run. The message disappears after 3000 ms.
    connect(m_queryForm->runQueryButton(), &QPushButton::clicked, this,
            [this] { statusBar()->showMessage(tr("Query finished: 42 rows"), 3000); });
    connect(m_queryForm->tabBar(), &QTabBar::currentChanged, this, [this](int index) {
        statusBar()->showMessage(tr("View: %1").arg(m_queryForm->tabBar()->tabText(index)), 3000);
    });
    connect(m_queryForm->ratingControl(), &DemoRatingControl::ratingChanged, this, [this](int r) {
        statusBar()->showMessage(tr("Priority set to %1 of 5").arg(r), 3000);
    });
    // The form's button and the toolbar's Inspect action end in the same method, so both send the
    // same request.
    connect(m_queryForm->inspectButton(), &QPushButton::clicked, this,
            &DemoHostWindow::runInspection);
    resize(980, 620);
}

QString DemoHostWindow::widId() { return QString::fromLatin1(WindowId); }

void DemoHostWindow::buildActions()
{
    auto* toolBar = addToolBar(tr("Main"));
    toolBar->setObjectName(QStringLiteral("mainToolBar"));

    // The action texts are literals outside tr(), so they read the same in every interface
    // language.
    auto* options = new QAction(QStringLiteral("Options"), this);
    options->setObjectName(QStringLiteral("optionsAction"));
    options->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O));
    connect(options, &QAction::triggered, this, &DemoHostWindow::openOptions);
    toolBar->addAction(options);

    auto* exportAction = new QAction(QStringLiteral("Export"), this);
    exportAction->setObjectName(QStringLiteral("exportAction"));
    exportAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    connect(exportAction, &QAction::triggered, this,
            [this] { statusBar()->showMessage(tr("Exported the current view"), 3000); });
    toolBar->addAction(exportAction);

    auto* inspect = new QAction(QStringLiteral("Inspect"), this);
    inspect->setObjectName(QStringLiteral("inspectAction"));
    inspect->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_I));
    connect(inspect, &QAction::triggered, this, &DemoHostWindow::runInspection);
    toolBar->addAction(inspect);

    // For authors: policies pushed while the host runs count from here on.
    auto* reload = new QAction(QStringLiteral("Reload messages"), this);
    reload->setObjectName(QStringLiteral("reloadMessagesAction"));
    reload->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    connect(reload, &QAction::triggered, this, &DemoHostWindow::reloadMessages);
    toolBar->addAction(reload);

    toolBar->addSeparator();
    auto* accountLabel = new QLabel(tr(" Signed in as "), toolBar);
    accountLabel->setObjectName(QStringLiteral("accountLabel"));
    toolBar->addWidget(accountLabel);
    m_accountCombo = new QComboBox(toolBar);
    m_accountCombo->setObjectName(QStringLiteral("accountCombo"));
    for (const auto& entry : m_options.accounts)
        m_accountCombo->addItem(entry.first);
    // Selects the starting account only if the list contains it; a box that is not editable
    // otherwise keeps its current entry.
    m_accountCombo->setCurrentText(m_account);
    // textActivated fires only when the user picks an entry. The setCurrentText() calls here and
    // in switchAccount() therefore do not start another switch.
    connect(m_accountCombo, &QComboBox::textActivated, this, &DemoHostWindow::switchAccount);
    toolBar->addWidget(m_accountCombo);
}

// Builds the map from the account passed in, not from m_account; location and version come from
// the options and stay the same for every account.
QVariantMap DemoHostWindow::contextFor(const QString& account) const
{
    return QVariantMap {{QStringLiteral("Account"), account},
                        {QStringLiteral("MossID"), m_options.userIdOf(account)},
                        {QStringLiteral("Location"), m_options.location},
                        {QStringLiteral("Version"), m_options.version}};
}

void DemoHostWindow::start()
{
    m_service->setContext(contextFor(m_account));
    m_service->loadMessages();
    m_service->startMonitoring();
    // Shows the same four values that contextFor() has just handed over. switchAccount() writes
    // the same text, so a change to one belongs in the other too.
    m_contextLabel->setText(
        tr("Account %1 (user %2), %3, version %4")
            .arg(m_account, m_options.userIdOf(m_account), m_options.location, m_options.version));
}

// The context is not set again, so this is for the account that start() or switchAccount() last
// passed on.
void DemoHostWindow::reloadMessages()
{
    m_service->loadMessages();
    statusBar()->showMessage(tr("Messages of %1 reloaded").arg(m_account), 3000);
}

void DemoHostWindow::switchAccount(const QString& account)
{
    // Picking the current account again, or a name for which the options give no user id, changes
    // nothing: no new context, no load, no log line.
    if (account == m_account || m_options.userIdOf(account).isEmpty())
        return;
    m_account = account;
    // The context goes first, as in start(), so that the load is for the new account. Monitoring
    // is already running and is not started a second time.
    m_service->setContext(contextFor(account));
    m_service->loadMessages();
    m_contextLabel->setText(
        tr("Account %1 (user %2), %3, version %4")
            .arg(account, m_options.userIdOf(account), m_options.location, m_options.version));
    noteCallback(tr("signed in as %1").arg(account));
    // Brings the box in line when the switch came from code. After a choice by the user the texts
    // already match.
    if (m_accountCombo->currentText() != account)
        m_accountCombo->setCurrentText(account);
}

// Works on a copy, since remove() edits in place. For example "{12AB-34CD}" becomes "12AB34CD"; an
// empty id stays empty.
QString DemoHostWindow::bareProjectId(const QString& projectId)
{
    QString bare = projectId;
    bare.remove(QLatin1Char('-')).remove(QLatin1Char('{')).remove(QLatin1Char('}'));
    return bare;
}

void DemoHostWindow::runInspection()
{
    // With nothing selected, currentData() is invalid and gives an empty list, so the size check
    // ends the request before at(0) to at(2) are read.
    const QStringList finding = m_queryForm->patternCombo()->currentData().toStringList();
    if (finding.size() != 3)
        return;
    // The list order is the one the form stores: for {"WALL-HEIGHT-001", "3", "DEV-0001"} the id
    // is at 0, the version at 1 and the device at 2. prjId carries the stripped project id, while
    // showPrecisePush() also gets the id as the options hold it. The hours run from 00 to 23, as
    // the format has no AM/PM part.
    const QHash<QString, QString> params {
        {QStringLiteral("prjId"), bareProjectId(m_options.projectId)},
        {QStringLiteral("createTime"),
         QDateTime::currentDateTime().toString(QStringLiteral("yyyy/MM/dd hh:mm:ss"))},
        {QStringLiteral("patternID"), finding.at(0)},
        {QStringLiteral("patternVersion"), finding.at(1)},
        {QStringLiteral("deviceId"), finding.at(2)}};
    noteCallback(tr("inspection requested: %1 version %2").arg(finding.at(0), finding.at(1)));

    // The bubble keeps copies of the callbacks and may outlive this window.
    const QPointer<DemoHostWindow> self(this);
    m_service->showPrecisePush(
        params, m_options.projectId,
        [self](const QString& value) {
            // The QPointer turns null when the window is destroyed, so a late callback does
            // nothing.
            if (self) {
                self->noteCallback(QStringLiteral("show form: %1").arg(value));
                self->showAssistantForm(value);
            }
        },
        [self](const QString& action, const QString& value) {
            if (self)
                self->noteCallback(QStringLiteral("action log: %1 | %2").arg(action, value));
        },
        this);
}

void DemoHostWindow::openOptions()
{
    // Created at the first use and kept as a child of the window. Connecting inside this branch
    // keeps it to one connection, so each OK shows one message.
    if (!m_optionDialog) {
        m_optionDialog = new TarnOptionDialog(this);
        connect(m_optionDialog, &QDialog::accepted, this,
                [this] { statusBar()->showMessage(tr("Options saved"), 3000); });
    }
    // open() returns at once, so the result arrives through the accepted signal and not as a
    // return value.
    m_optionDialog->open();
}

void DemoHostWindow::closeEvent(QCloseEvent* event)
{
    // The base class decides first whether the close is accepted. A refused close leaves the other
    // windows open.
    QMainWindow::closeEvent(event);
    if (event->isAccepted())
        QApplication::closeAllWindows();
}

void DemoHostWindow::noteCallback(const QString& line)
{
    // Both values are filled in by one arg() call, so a "%1" inside the line is printed as it is
    // and not replaced. A line looks like "14:05:09  show form: X".
    m_callbackLog->appendPlainText(QStringLiteral("%1  %2").arg(
        QTime::currentTime().toString(QStringLiteral("hh:mm:ss")), line));
}

void DemoHostWindow::showAssistantForm(const QString& value)
{
    // The dialog and its label are created together, so testing the dialog is enough before
    // m_assistantValue is used below.
    if (!m_assistantForm) {
        m_assistantForm = new QDialog(this);
        m_assistantForm->setObjectName(QStringLiteral("assistantForm"));
        m_assistantForm->setWindowTitle(tr("Assistant"));
        m_assistantForm->setMinimumSize(380, 140);
        auto* layout = new QVBoxLayout(m_assistantForm);
        m_assistantValue = new QLabel(m_assistantForm);
        m_assistantValue->setObjectName(QStringLiteral("assistantValueLabel"));
        layout->addWidget(m_assistantValue);
        auto* close = new QPushButton(tr("Close"), m_assistantForm);
        close->setObjectName(QStringLiteral("assistantCloseButton"));
        // accept() only hides the dialog, which is why the same one can be shown again for the
        // next value.
        connect(close, &QPushButton::clicked, m_assistantForm, &QDialog::accept);
        layout->addWidget(close);
    }
    m_assistantValue->setText(tr("The assistant form \"%1\" would open here.").arg(value));
    // Shown without blocking; raise() brings a dialog that is already open back to the front.
    m_assistantForm->show();
    m_assistantForm->raise();
}
