#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <list>

class QEvent;
class TarnControlManger;

// Common base of the control kinds. One object per kind watches every host object of
// that kind and reports each completed interaction through the manager's signal.
class TarnBaseControl : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(TarnBaseControl)

public:
    explicit TarnBaseControl(TarnControlManger* manager);
    ~TarnBaseControl() override;

    bool eventFilter(QObject* obj, QEvent* event) override;

    virtual void addControl(QObject* obj);
    virtual QList<QObject*> controls() const;
    virtual QObject* findControl(const QString& url) const;
    virtual QStringList controlUrls() const;
    virtual bool isControl(QObject* obj) const;
    virtual QString controlText(QObject* obj) const;
    virtual void watchControl(QObject* obj);

    QString controlUrl(QObject* obj) const;
    // The url obj would report with the given text in the last field.
    QString controlUrl(QObject* obj, const QString& text) const;
    bool watches(QObject* obj) const { return m_watchIndex.contains(obj); }
    QString classChain(QObject* obj) const;
    void reportAction(const QDateTime& beginTime, const QDateTime& endTime, const QString& url);

    static QString escapeControlText(const QString& text);

protected slots:
    // Takes the object from destroyed(QObject*): QObject::sender() walks every connection
    // made to this control, and the action kind has one per widget ever shown.
    virtual void doRemoveControl(QObject* obj);

protected:
    // Begun interactions, newest last. A QPointer so that an entry of a destroyed object
    // never matches a later object that happens to reuse its address.
    using BeginList = QList<QPair<QPointer<QObject>, QDateTime>>;
    // Begins held per kind at most; far more than interactions a user can leave open.
    static constexpr int MaxBeginEntries = 32;

    static void recordBegin(BeginList& beginList, QObject* obj);
    // Reports and drops the newest entry when it belongs to obj; otherwise leaves the list.
    void completeInteraction(BeginList& beginList, QObject* obj);

    // Insertion order is kept in the list; the index makes membership and removal O(1),
    // since the action kind watches every widget ever shown.
    std::list<QObject*> m_watchList;
    QHash<QObject*, std::list<QObject*>::iterator> m_watchIndex;
    TarnControlManger* const m_manager;
};
