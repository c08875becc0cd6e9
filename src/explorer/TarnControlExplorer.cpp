/*
 * Feeds the explorer window from two directions. Completed actions arrive through recordAction(),
 * are kept newest first and are turned into rows with the current state of their messages. Key and
 * mouse events arrive through the application's event filter, which runs the picker: pickAt()
 * finds the control and its url, and pickUnderCursor() passes them to the window and the outline.
 * Both paths get their message texts from messageStates(), which reads the service's list and
 * stores without changing them. The service is held by plain pointer and has to outlive this
 * object.
 */
#include "explorer/TarnControlExplorer.h"

#include "controls/ModuleObjects.h"
#include "controls/TarnActionControl.h"
#include "controls/TarnButtonControl.h"
#include "controls/TarnComboBoxControl.h"
#include "controls/TarnControlManger.h"
#include "controls/TarnCustomControl.h"
#include "controls/TarnTabBarControl.h"
#include "explorer/TarnControlOutline.h"
#include "explorer/TarnExplorerWindow.h"
#include "messages/ActionMatching.h"
#include "messages/MessageStore.h"
#include "service/QtCompat.h"
#include "service/TarnOperationMessageService.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCryptographicHash>
#include <QCursor>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QSet>
#include <QSettings>
#include <QTabBar>
#include <QTimer>

namespace {

constexpr Qt::KeyboardModifiers kPickModifiers = Qt::ControlModifier | Qt::AltModifier;
// Not an F key: Ctrl+Alt+F<n> switches consoles on Linux desktops.
constexpr int kShowWindowKey = Qt::Key_X;
constexpr qint64 kSkeletonValidityMs = 7LL * 24 * 3600 * 1000;

// Both keys must be down, but further modifiers do not matter: Ctrl+Alt+Shift counts as held too.
bool pickModifiersHeld(Qt::KeyboardModifiers modifiers)
{
    return (modifiers & kPickModifiers) == kPickModifiers;
}

QRect globalRect(const QWidget* widget, const QRect& local)
{
    return QRect(widget->mapToGlobal(local.topLeft()), local.size());
}

} // namespace

TarnControlExplorer::TarnControlExplorer(TarnOperationMessageService* service)
    : QObject(nullptr),
      m_service(service),
      m_manager(service->m_controlManager),
      m_outline(std::make_unique<TarnControlOutline>())
{
    m_window = new TarnExplorerWindow;
    connect(m_window, &TarnExplorerWindow::skeletonRequested, this,
            &TarnControlExplorer::copySkeleton);
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(this);
    // Once the host's own start-up has shown its windows, so this one comes up over them.
    QTimer::singleShot(0, this, &TarnControlExplorer::showWindow);
}

TarnControlExplorer::~TarnControlExplorer()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (app)
        app->removeEventFilter(this);
    // The outline makes its own check for the application object, so it can be released in either
    // case.
    m_outline.reset();
    // Without the application object the window can no longer be deleted safely; the
    // process is ending then anyway.
    if (app)
        delete m_window.data();
}

TarnExplorerWindow* TarnControlExplorer::window() const { return m_window.data(); }

void TarnControlExplorer::showWindow()
{
    if (!m_window)
        return;
    m_window->showBesideHost();
    refreshRows();
}

// Puts the action on top of the list and redraws it. The message is remembered first, so that the
// refresh at the end can already report it as shown.
void TarnControlExplorer::recordAction(const QDateTime& time, const QString& url,
                                       const OperationMessage& selected, bool shown)
{
    if (shown && !selected.id.isEmpty())
        m_shown.insert(selected.id, selected);
    // The serial identifies the action for good, while its index shifts with each newer one; the
    // window uses it to find the selected row again.
    m_actions.prepend(Action {time, url, m_nextSerial++});
    // The newest action is at the front, so shrinking drops the oldest: the 101st entry pushes out
    // the first one recorded.
    if (m_actions.size() > MaxRows)
        m_actions.resize(MaxRows);
    refreshRows();
}

void TarnControlExplorer::refreshRows()
{
    // A hidden window costs no store reads. Nothing is lost by it, as the actions are still
    // recorded and showWindow() refreshes once the window is visible.
    if (!m_window || !m_window->isVisible())
        return;
    // One store read for the whole list.
    const MessageStore store(m_service->m_userDir);
    const QSet<QString> deviceKeys = MessageStore::deviceKeys(m_service->operationMessageDir());
    QHash<QString, QStringList> states;
    QVector<TarnExplorerWindow::Row> rows;
    rows.reserve(m_actions.size());
    for (const Action& action : qAsConst(m_actions)) {
        // Messages are looked up once per distinct url: ten clicks on the same button share one
        // result.
        auto it = states.constFind(action.url);
        if (it == states.constEnd())
            it = states.insert(action.url, messageStates(action.url, store, deviceKeys));
        rows.append(TarnExplorerWindow::Row {action.time, action.url, it.value(), action.serial});
    }
    m_window->setRows(rows);
}

QStringList TarnControlExplorer::messageStates(const QString& url) const
{
    const MessageStore store(m_service->m_userDir);
    return messageStates(url, store, MessageStore::deviceKeys(m_service->operationMessageDir()));
}

// Describes the messages bound to the url's function code, in list order, followed by those whose
// popup has opened and that have left the list. An url without a function code gives an empty
// list, which the window words as no message bound.
QStringList TarnControlExplorer::messageStates(const QString& url, const MessageStore& store,
                                               const QSet<QString>& deviceKeys) const
{
    QString fncode;
    if (!ActionMatching::functionCodeFor(m_service->m_fncodeHash, url, fncode))
        return {};

    // The same store, device keys and pick the matching itself uses, without counting.
    const QList<OperationMessage>& messages = m_service->m_messageList;
    // Index of the message the next action would count; the loop compares it with its own index,
    // so the pick has to run on this same list.
    const int next = ActionMatching::pick(messages, fncode, store, deviceKeys);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();

    QStringList lines;
    QSet<QString> listed;
    for (int i = 0; i < messages.size(); ++i) {
        const OperationMessage& message = messages.at(i);
        if (message.fncode != fncode)
            continue;
        listed.insert(message.id);

        // readState() fills both through references. An action raises the counter by one, and the
        // popup is due when it reaches matchCount; a negative counter means nothing has been
        // counted yet.
        int matchCount = 0;
        int counter = 0;
        const QString localPath = message.localPath();
        const bool fileThere = !localPath.isEmpty() && QFile::exists(localPath);
        QString state;
        // The order of the tests decides the text. A broadcast already shown on this device comes
        // before the stored counters, and a finished message before the validity dates, so one
        // that was shown still reads as shown after its end date.
        if (message.pushType == Broadcast && deviceKeys.contains(message.messageHash))
            state = tr("shown on this device");
        else if (!store.readState(message, matchCount, counter))
            state = tr("no stored state");
        else if (counter >= matchCount)
            state = matchCount < 0 ? tr("never due") : tr("shown");
        else if (now > message.end)
            state = tr("expired");
        else if (now < message.from)
            state = tr("not yet valid");
        else {
            // Counted actions out of the ones the popup waits for.
            state = counter < 0 ? tr("new") : tr("%1 of %2").arg(counter + 1).arg(matchCount + 1);
            if (!fileThere)
                state = tr("file missing (%1)").arg(state);
        }

        QString line = tr("%1: %2").arg(message.id, state);
        if (i == next) {
            // Looks one action ahead. With matchCount 2, counter 0 leads to 1, so the next action
            // is merely counted; counter 1 leads to 2, so it opens the popup, provided the file is
            // there.
            if (counter + 1 != matchCount)
                line += tr(", next action counts it");
            else if (fileThere)
                line += tr(", next action shows it");
            else
                line += tr(", next action shows it once its file is there");
        }
        lines.append(line);
    }
    // Adds the messages whose popup opened during this run. A message that is back in the list has
    // its line from the loop above, and the listed set keeps it from appearing twice.
    for (const OperationMessage& message : m_shown) {
        if (message.fncode == fncode && !listed.contains(message.id))
            lines.append(tr("%1: %2").arg(message.id, tr("shown")));
    }
    return lines;
}

// Builds the policy as indented JSON, valid from now for seven days. The url goes into "describe"
// and is tied there to a function code; name, target and image stay empty for the user to fill in.
QByteArray TarnControlExplorer::policySkeleton(const QString& url) const
{
    QString fncode;
    // An url bound already keeps its function code: a second code for the same url would
    // take the binding from the messages that have it.
    if (!ActionMatching::functionCodeFor(m_service->m_fncodeHash, url, fncode))
        fncode = QStringLiteral("F")
            + QString::fromLatin1(
                  QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Sha1).toHex().left(8))
                  .toUpper();
    const QDateTime now = QDateTime::currentDateTime();
    const QString id = QStringLiteral("message-") + now.toString(QStringLiteral("yyyyMMdd-hhmmss"));
    // JSON numbers are doubles here; they hold whole milliseconds exactly up to 2^53, far beyond
    // present-day timestamps.
    const double nowMs = double(now.toMSecsSinceEpoch());
    const QJsonObject policy {
        {QStringLiteral("id"), id},
        {QStringLiteral("messageHash"), id},
        {QStringLiteral("matchCount"), 0},
        {QStringLiteral("from"), nowMs},
        {QStringLiteral("end"), nowMs + double(kSkeletonValidityMs)},
        {QStringLiteral("createdAt"), nowMs},
        {QStringLiteral("fncodeList"),
         QJsonObject {{QStringLiteral("describe"), url}, {QStringLiteral("fncode"), fncode}}},
        {QStringLiteral("window"),
         QJsonObject {{QStringLiteral("pushType"), QStringLiteral("login_user")},
                      {QStringLiteral("border"), false},
                      {QStringLiteral("name"), QString()},
                      {QStringLiteral("target"), QString()}}},
        {QStringLiteral("image"), QString()},
    };
    return QJsonDocument(policy).toJson(QJsonDocument::Indented);
}

void TarnControlExplorer::copySkeleton(const QString& url)
{
    QGuiApplication::clipboard()->setText(QString::fromUtf8(policySkeleton(url)));
}

QString TarnControlExplorer::kindName(const TarnBaseControl* kind) const
{
    if (dynamic_cast<const TarnButtonControl*>(kind))
        return tr("button");
    if (dynamic_cast<const TarnActionControl*>(kind))
        return tr("action");
    if (dynamic_cast<const TarnComboBoxControl*>(kind))
        return tr("combo box");
    if (dynamic_cast<const TarnCustomControl*>(kind))
        return tr("custom control");
    if (dynamic_cast<const TarnTabBarControl*>(kind))
        return tr("tab bar");
    return QString();
}

// Answers in stages, from no widget at all to a module window, a menu item and finally the nearest
// control among the widget and its parents. Each exit sets watchedBy; url and rect are filled in
// just for a menu item or a control, and their absence makes the caller hide the outline.
TarnControlExplorer::Pick TarnControlExplorer::pickAt(const QPoint& globalPos) const
{
    Pick pick;
    QWidget* hit = QApplication::widgetAt(globalPos);
    if (!hit) {
        pick.watchedBy = tr("Nothing of the host under the cursor.");
        return pick;
    }
    pick.widget = hit;
    // Tested ahead of the manager, so the module's own windows get the same answer whether or not
    // monitoring has started.
    if (TarnModuleObjects::isModuleObject(hit)) {
        pick.watchedBy = tr("A window of the module itself: never watched.");
        return pick;
    }
    if (!m_manager) {
        pick.watchedBy = tr("Monitoring has not started.");
        return pick;
    }
    const QList<TarnBaseControl*> kinds = m_manager->controlKinds();

    // A menu item is an action: reported by the action kind when its shortcut triggers it.
    if (auto* menu = qobject_cast<QMenu*>(hit)) {
        QAction* action = menu->actionAt(menu->mapFromGlobal(globalPos));
        for (TarnBaseControl* kind : kinds) {
            // Empty space and separators match no kind here, so the search goes on with the menu
            // as an ordinary widget.
            if (!action || action->isSeparator() || !dynamic_cast<TarnActionControl*>(kind))
                continue;
            pick.url = kind->controlUrl(action);
            pick.rect = globalRect(menu, menu->actionGeometry(action));
            // The watch is asked of the menu, though the url and the rectangle belong to the item.
            pick.watchedBy = kind->watches(menu)
                ? tr("Watched by the action kind: reported when its shortcut triggers it.")
                : tr("Not watched yet: the module has not seen this menu shown since "
                     "monitoring started.");
            return pick;
        }
    }

    // Climbs from the widget hit towards its window, because the hit may be an inner part of a
    // control. The window itself is still tested, but not its parent: a click in a dialog says
    // nothing about the window that owns the dialog.
    for (QWidget* widget = hit; widget;
         widget = widget->isWindow() ? nullptr : widget->parentWidget()) {
        // A kind that already watches the widget wins over one that only could.
        TarnBaseControl* accepting = nullptr;
        for (TarnBaseControl* kind : kinds) {
            // The action kind is left out, since menu items were dealt with above.
            if (dynamic_cast<TarnActionControl*>(kind) || !kind->isControl(widget))
                continue;
            if (kind->watches(widget)) {
                accepting = kind;
                break;
            }
            if (!accepting)
                accepting = kind;
        }
        if (!accepting)
            continue;

        pick.widget = widget;
        pick.rect = globalRect(widget, widget->rect());
        QString text = accepting->controlText(widget);
        bool currentTab = false;
        auto* tabBar = qobject_cast<QTabBar*>(widget);
        // The url must carry the text as it will be after the click. With tab "A" current and the
        // cursor over "B", it is built with "B". Beside the tabs tabAt() gives -1, and the current
        // tab's text and the whole bar's rectangle remain.
        if (tabBar && dynamic_cast<TarnTabBarControl*>(accepting)) {
            // A click reports the tab it makes current: the one under the cursor.
            const int tab = tabBar->tabAt(tabBar->mapFromGlobal(globalPos));
            if (tab >= 0) {
                text = tabBar->tabText(tab);
                pick.rect = globalRect(tabBar, tabBar->tabRect(tab));
                currentTab = tab == tabBar->currentIndex();
            }
        }
        pick.url = accepting->controlUrl(widget, text);
        const QString kind = kindName(accepting);
        // The first obstacle found is the one reported: a control not yet watched comes before a
        // disabled one, and that before a tab that is already current.
        if (!accepting->watches(widget))
            pick.watchedBy = tr("Not watched yet: the module has not seen it shown since "
                                "monitoring started.");
        else if (!widget->isEnabled())
            pick.watchedBy
                = tr("Watched by the %1 kind, but disabled: a click reports nothing.").arg(kind);
        else if (currentTab)
            pick.watchedBy = tr("Watched by the %1 kind; this tab is current already, so a "
                                "click on it reports nothing.")
                                 .arg(kind);
        else
            pick.watchedBy = tr("Watched by the %1 kind.").arg(kind);
        return pick;
    }

    pick.watchedBy = tr("Not a watched class (%1): only buttons, combo boxes, tab bars, the "
                        "host's custom controls and shortcut-triggered actions report.")
                         .arg(QString::fromLatin1(hit->metaObject()->className()));
    return pick;
}

// Observes and returns false throughout, so the host receives its keys and mouse moves unchanged.
bool TarnControlExplorer::eventFilter(QObject* obj, QEvent* event)
{
    // Keys and moves reach the window first and then the widget: the window's copy suffices.
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        if (obj->isWindowType())
            handleKey(static_cast<QKeyEvent*>(event));
        break;
    case QEvent::MouseMove:
        if (obj->isWindowType()) {
            const auto* move = static_cast<QMouseEvent*>(event);
            // The move carries its own modifiers, so picking starts or ends correctly even when
            // the key event itself went to another application.
            if (pickModifiersHeld(move->modifiers()))
                pickUnderCursor(TarnQtCompat::globalPosition(move));
            else if (m_picking)
                stopPicking();
        }
        break;
    // With another application active the release of Ctrl or Alt may not arrive here, and the
    // outline would stay on the screen.
    case QEvent::ApplicationDeactivate:
        stopPicking();
        break;
    default:
        break;
    }
    return false;
}

// Works out which modifiers are down after this event, then starts, repeats or ends the picking.
void TarnControlExplorer::handleKey(QKeyEvent* event)
{
    const bool press = event->type() == QEvent::KeyPress;
    Qt::KeyboardModifiers modifiers = event->modifiers();
    // The modifiers of a modifier key's own event may or may not include it, by platform.
    Qt::KeyboardModifier own = Qt::NoModifier;
    if (event->key() == Qt::Key_Control)
        own = Qt::ControlModifier;
    else if (event->key() == Qt::Key_Alt)
        own = Qt::AltModifier;
    // Makes the key's own modifier certain. If Alt goes down while Ctrl is held and the event
    // names just Ctrl, adding Alt gives both; if Ctrl goes up and is still named, it is taken out.
    if (own != Qt::NoModifier)
        modifiers = press ? (modifiers | own) : (modifiers & ~own);

    if (press && event->key() == kShowWindowKey && pickModifiersHeld(modifiers))
        showWindow();
    if (pickModifiersHeld(modifiers)) {
        // While picking, other keys do not search again, so pressing X to show the window leaves
        // the pick as it is; a repeated Ctrl or Alt press does search.
        if (!m_picking || own != Qt::NoModifier)
            pickUnderCursor(QCursor::pos());
    } else if (m_picking) {
        stopPicking();
    }
}

void TarnControlExplorer::pickUnderCursor(const QPoint& globalPos)
{
    m_picking = true;
    const Pick pick = pickAt(globalPos);
    // The pointer moves far more often than it crosses into another control.
    if (pick.url != m_pickedUrl || pick.watchedBy != m_pickedWatchedBy) {
        m_pickedUrl = pick.url;
        m_pickedWatchedBy = pick.watchedBy;
        if (m_window)
            m_window->setPicked(pick.url, pick.watchedBy,
                                pick.url.isEmpty() ? QStringList() : messageStates(pick.url));
    }
    // Done on each call, since another control can share the url but have a different rectangle.
    if (!pick.url.isEmpty() && pick.rect.isValid())
        m_outline->show(pick.rect);
    else
        m_outline->hide();
}

// Forgetting the last pick makes the next one count as a change, so pointing at the same control
// again reads its message states afresh. The window is not told and keeps the last url on display
// for copying.
void TarnControlExplorer::stopPicking()
{
    m_picking = false;
    m_pickedUrl.clear();
    m_pickedWatchedBy.clear();
    m_outline->hide();
}
