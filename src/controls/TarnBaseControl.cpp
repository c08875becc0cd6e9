#include "controls/TarnBaseControl.h"

#include "controls/TarnControlManger.h"

#include <QEvent>
#include <QMetaObject>

#include <algorithm>

TarnBaseControl::TarnBaseControl(TarnControlManger* manager) : QObject(nullptr), m_manager(manager)
{ }

TarnBaseControl::~TarnBaseControl() = default;

bool TarnBaseControl::eventFilter(QObject* obj, QEvent* event)
{
    return QObject::eventFilter(obj, event);
}

void TarnBaseControl::addControl(QObject* obj)
{
    if (!obj || m_watchIndex.contains(obj))
        return;
    watchControl(obj);
}

QList<QObject*> TarnBaseControl::controls() const
{
    QList<QObject*> result;
    result.reserve(int(m_watchIndex.size()));
    for (QObject* obj : m_watchList)
        result.append(obj);
    return result;
}

QObject* TarnBaseControl::findControl(const QString& url) const
{
    for (QObject* obj : m_watchList) {
        if (controlUrl(obj) == url)
            return obj;
    }
    return nullptr;
}

QStringList TarnBaseControl::controlUrls() const
{
    QStringList urls;
    urls.reserve(int(m_watchIndex.size()));
    for (QObject* obj : m_watchList)
        urls.append(controlUrl(obj));
    return urls;
}

bool TarnBaseControl::isControl(QObject*) const { return true; }

QString TarnBaseControl::controlText(QObject*) const { return QString(); }

void TarnBaseControl::watchControl(QObject* obj)
{
    m_watchIndex.insert(obj, m_watchList.insert(m_watchList.end(), obj));
    obj->installEventFilter(this);
    connect(obj, SIGNAL(destroyed(QObject*)), this, SLOT(doRemoveControl(QObject*)));
}

void TarnBaseControl::doRemoveControl(QObject* obj)
{
    // The object is being destroyed: it serves as a key only. Qt drops the event filters
    // of a destroyed object itself, so nothing is called on it.
    const auto it = m_watchIndex.find(obj);
    if (it == m_watchIndex.end())
        return;
    m_watchList.erase(it.value());
    m_watchIndex.erase(it);
}

QString TarnBaseControl::escapeControlText(const QString& text)
{
    QString escaped = text;
    escaped.replace(QLatin1String("\""), QLatin1String("\\\""));
    escaped.replace(QLatin1String("\\"), QLatin1String("\\\\"));
    return escaped;
}

QString TarnBaseControl::controlUrl(QObject* obj) const
{
    return controlUrl(obj, controlText(obj));
}

QString TarnBaseControl::controlUrl(QObject* obj, const QString& text) const
{
    // One pass: a "%n" inside the host's identifier must not be taken as a place marker.
    return QStringLiteral("%1-%2-%3-%4")
        .arg(m_manager->curWidId(), m_manager->windowNameOf(obj),
             QString::fromLatin1(obj->metaObject()->className()), escapeControlText(text));
}

QString TarnBaseControl::classChain(QObject* obj) const
{
    QStringList names;
    for (QObject* o = obj; o; o = o->parent())
        names.prepend(QString::fromLatin1(o->metaObject()->className()));
    return names.join(QLatin1Char('|'));
}

void TarnBaseControl::reportAction(const QDateTime& beginTime, const QDateTime& endTime,
                                   const QString& url)
{
    emit m_manager->sendUserActionLog(beginTime, endTime, url);
}

void TarnBaseControl::recordBegin(BeginList& beginList, QObject* obj)
{
    beginList.append(qMakePair(QPointer<QObject>(obj), QDateTime::currentDateTimeUtc()));
    if (beginList.size() <= MaxBeginEntries)
        return;
    // Interactions that never completed (a press dragged off, a list closed unchosen).
    // Only the newest entry can complete, so the dead and the oldest go first.
    beginList.erase(
        std::remove_if(beginList.begin(), beginList.end(),
                       [](const BeginList::value_type& entry) { return entry.first.isNull(); }),
        beginList.end());
    while (beginList.size() > MaxBeginEntries)
        beginList.removeFirst();
}

void TarnBaseControl::completeInteraction(BeginList& beginList, QObject* obj)
{
    if (beginList.isEmpty() || !obj || beginList.last().first.data() != obj)
        return;
    // Taken before reporting: the host's slots run inside the report and may spin an event
    // loop that begins and completes other interactions on this same list.
    const QDateTime beginTime = beginList.takeLast().second;
    reportAction(beginTime, QDateTime::currentDateTimeUtc(), controlUrl(obj));
}
