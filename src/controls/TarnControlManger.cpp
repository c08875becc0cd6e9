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
#include <QVarLengthArray>
#include <QWidget>

#include <algorithm>

namespace {

const QLatin1String kTitleFrame("TarnCustomTitleFrame");
const QLatin1String kTitleDialog("TarnCustomTitleDialog");

// The window classes in search order: the first one that stands inside the chain names it.
const QLatin1String kWindowClasses[] = {
    QLatin1String("TarnCustomNewBidWizardForm"), QLatin1String("TarnNewJobWizardForm"),
    QLatin1String("TarnNewProjWizardFrame"),     QLatin1String("TarnOptionDialog"),
    QLatin1String("TarnQssDockTreeWidget"),      QLatin1String("TarnQueryForm"),
    QLatin1String("TarnSaveFileDialog"),         QLatin1String("TarnUnifiedQssDockTreeWidget"),
    QLatin1String("FellJobSelectFromTarnDlg"),   QLatin1String("FellPeriodSelectDlg"),
    QLatin1String("Qtitan::RibbonBar"),          QLatin1String("Qtitan::RibbonStatusBar"),
};
constexpr int kWindowClassCount = int(sizeof(kWindowClasses) / sizeof(kWindowClasses[0]));

QString toText(const QString& name) { return name; }
QString toText(QLatin1String name) { return QString(name); }

// The window name of a class chain given as its elements, root first, the object last.
// A class is "inside" the chain when it is neither the root nor the object: that is what
// the bars on both sides of a table key demand of the joined chain text.
template<typename Names>
QString windowNameOfChain(const Names& names)
{
    const int count = int(names.size());
    bool titled = false;
    for (int k = 0; k + 1 < count && !titled; ++k)
        titled = names.at(k).endsWith(kTitleFrame) || names.at(k).endsWith(kTitleDialog);
    if (titled) {
        int last = -1;
        for (int k = 0; k < count; ++k) {
            if (names.at(k) == kTitleFrame || names.at(k) == kTitleDialog)
                last = k;
        }
        // The wrapper can be the chain's last element; then nothing lies inside it.
        return last + 1 < count ? toText(names.at(last + 1)) : QString();
    }
    int best = kWindowClassCount;
    for (int k = 1; k + 1 < count; ++k) {
        for (int i = 0; i < best; ++i) {
            if (names.at(k) == kWindowClasses[i]) {
                best = i;
                break;
            }
        }
    }
    return best < kWindowClassCount ? QString(kWindowClasses[best]) : QString();
}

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

    // Hosts often show their main window before monitoring starts; its widgets get no
    // further show event, so they are offered now, once.
    const QWidgetList widgets = QApplication::allWidgets();
    for (QWidget* widget : widgets) {
        if (widget->isVisible())
            offerShownObject(widget);
    }
    // Its activation is past too.
    if (QWidget* active = QApplication::activeWindow())
        activateWindow(active);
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
        disconnect(m_curWidObject, SIGNAL(destroyed(QObject*)), this,
                   SLOT(doDestroyedCurWid(QObject*)));
    m_curWid = curWid;
    m_curWidObject = obj;
    connect(obj, SIGNAL(destroyed(QObject*)), this, SLOT(doDestroyedCurWid(QObject*)));
}

void TarnControlManger::leaveWindow(QObject* obj)
{
    if (!m_curWidObject || obj != m_curWidObject)
        return;
    disconnect(m_curWidObject, SIGNAL(destroyed(QObject*)), this,
               SLOT(doDestroyedCurWid(QObject*)));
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
    const QStringList names = classChain.split(QLatin1Char('|'));
    return windowNameOfChain(names);
}

QString TarnControlManger::windowNameOf(const QObject* obj) const
{
    // The parents' class names as they are, with no chain text built: this runs on every
    // completed click.
    QVarLengthArray<QLatin1String, 32> names;
    for (const QObject* o = obj; o; o = o->parent())
        names.append(QLatin1String(o->metaObject()->className()));
    std::reverse(names.begin(), names.end());
    return windowNameOfChain(names);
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
