#include "controls/TarnControlManger.h"

#include "controls/ModuleObjects.h"
#include "controls/TarnActionControl.h"
#include "controls/TarnButtonControl.h"
#include "controls/TarnComboBoxControl.h"
#include "controls/TarnCustomControl.h"
#include "controls/TarnTabBarControl.h"

#include <TarnOperationMessage64/ITarnUserActionCurWid.h>
#include <TarnOperationMessage64/TarnHostEvents.h>

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QStringList>
#include <QWidget>

namespace {
const QString kTitleFrame = QStringLiteral("TarnCustomTitleFrame");
const QString kTitleDialog = QStringLiteral("TarnCustomTitleDialog");
} // namespace

TarnControlManger::TarnControlManger() : QObject(nullptr) { }

TarnControlManger::~TarnControlManger()
{
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeEventFilter(this);
    qDeleteAll(m_controlList);
    m_controlList.clear();
}

void TarnControlManger::init()
{
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(this);

    m_controlList << new TarnButtonControl(this) << new TarnActionControl(this)
                  << new TarnComboBoxControl(this) << new TarnCustomControl(this)
                  << new TarnTabBarControl(this);

    static const char* const windowClasses[] = {
        "TarnCustomNewBidWizardForm", "TarnNewJobWizardForm",
        "TarnNewProjWizardFrame",     "TarnOptionDialog",
        "TarnQssDockTreeWidget",      "TarnQueryForm",
        "TarnSaveFileDialog",         "TarnUnifiedQssDockTreeWidget",
        "FellJobSelectFromTarnDlg",   "FellPeriodSelectDlg",
        "Qtitan::RibbonBar",          "Qtitan::RibbonStatusBar",
    };
    m_windowNames.clear();
    for (const char* name : windowClasses) {
        const QString className = QString::fromLatin1(name);
        m_windowNames.append(qMakePair(QStringLiteral("|%1|").arg(className), className));
    }

    // Hosts often show their main window before monitoring starts; its widgets get no
    // further show event, so they are offered now, once.
    const QWidgetList widgets = QApplication::allWidgets();
    for (QWidget* widget : widgets) {
        if (widget->isVisible())
            offerShownObject(widget);
    }
}

bool TarnControlManger::eventFilter(QObject* obj, QEvent* event)
{
    // Sees every event of the host: the type switch is all that ignored events may cost.
    switch (int(event->type())) {
    case QEvent::Show:
        offerShownObject(obj);
        break;
    case QEvent::WindowActivate:
        activateWindow(obj);
        break;
    case TarnHostEvents::CurrentWidgetLeave:
        leaveWindow(obj);
        break;
    default:
        break;
    }
    return false;
}

void TarnControlManger::offerShownObject(QObject* obj)
{
    bool ownChecked = false;
    for (TarnBaseControl* control : qAsConst(m_controlList)) {
        if (!control->isControl(obj))
            continue;
        // The module's popups are not the host: their buttons are no user actions.
        if (!ownChecked) {
            if (TarnModuleObjects::isModuleObject(obj))
                return;
            ownChecked = true;
        }
        control->addControl(obj);
    }
}

void TarnControlManger::activateWindow(QObject* obj)
{
    auto* curWid = dynamic_cast<ITarnUserActionCurWid*>(obj);
    if (!curWid || obj == m_curWidObject)
        return;
    if (m_curWidObject)
        disconnect(m_curWidObject, &QObject::destroyed, this,
                   &TarnControlManger::doDestroyedCurWid);
    m_curWid = curWid;
    m_curWidObject = obj;
    connect(obj, &QObject::destroyed, this, &TarnControlManger::doDestroyedCurWid);
}

void TarnControlManger::leaveWindow(QObject* obj)
{
    if (!m_curWidObject || obj != m_curWidObject)
        return;
    disconnect(m_curWidObject, &QObject::destroyed, this, &TarnControlManger::doDestroyedCurWid);
    m_curWid = nullptr;
    m_curWidObject = nullptr;
}

QString TarnControlManger::curWidId() const
{
    if (!m_curWid || !m_curWidObject)
        return QString();
    return m_curWid->widId();
}

QString TarnControlManger::windowName(const QString& classChain) const
{
    if (classChain.contains(kTitleFrame + QLatin1Char('|'))
        || classChain.contains(kTitleDialog + QLatin1Char('|'))) {
        const QStringList parts = classChain.split(QLatin1Char('|'));
        const int inner = qMax(parts.lastIndexOf(kTitleFrame), parts.lastIndexOf(kTitleDialog)) + 1;
        // The wrapper can be the chain's last element; then nothing lies inside it.
        return inner < parts.size() ? parts.at(inner) : QString();
    }
    for (const auto& entry : m_windowNames) {
        if (classChain.contains(entry.first))
            return entry.second;
    }
    return QString();
}

QStringList TarnControlManger::controlUrls() const
{
    QStringList urls;
    for (const TarnBaseControl* control : m_controlList)
        urls += control->controlUrls();
    return urls;
}

QObject* TarnControlManger::findControl(const QString& url) const
{
    for (const TarnBaseControl* control : m_controlList) {
        if (QObject* found = control->findControl(url))
            return found;
    }
    return nullptr;
}

void TarnControlManger::doDestroyedCurWid(QObject*)
{
    m_curWid = nullptr;
    m_curWidObject = nullptr;
}
