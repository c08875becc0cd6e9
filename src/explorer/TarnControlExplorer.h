#pragma once

#include "service/OperationMessage.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSet>
#include <QString>
#include <QVector>

#include <memory>

class MessageStore;
class QKeyEvent;
class QPoint;
class QWidget;
class TarnBaseControl;
class TarnControlManger;
class TarnControlOutline;
class TarnExplorerWindow;
class TarnOperationMessageService;

// The control explorer, made only when "ExplorerEnable" is on: its window lists the user
// actions the matching receives and the state of the messages bound to each url, and while
// Ctrl+Alt is held it outlines the control under the cursor and shows the url a completed
// interaction with it would report now. Ctrl+Alt+X shows the window again.
class TarnControlExplorer : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(TarnControlExplorer)

public:
    static constexpr int MaxRows = 100;

    explicit TarnControlExplorer(TarnOperationMessageService* service);
    ~TarnControlExplorer() override;

    // One completed user action as the matching received it; selected is the message it
    // counted (no id when none), shown whether its popup opened.
    void recordAction(const QDateTime& time, const QString& url, const OperationMessage& selected,
                      bool shown);

    // What the picker finds at a global position.
    struct Pick
    {
        QPointer<QWidget> widget; // the control, or the widget under the cursor without one
        QString url; // the url a completed interaction would report now; empty without a control
        QString watchedBy; // the kind that watches it, or why none does
        QRect rect; // global; the tab under the cursor for a tab bar
    };
    Pick pickAt(const QPoint& globalPos) const;

    // "id: state, next" for each message bound to the url, from the module's stores.
    QStringList messageStates(const QString& url) const;
    // A minimal policy document bound to the url, ready for the push tool.
    QByteArray policySkeleton(const QString& url) const;

    TarnExplorerWindow* window() const;
    void showWindow();

    bool eventFilter(QObject* obj, QEvent* event) override;

private:
    struct Action
    {
        QDateTime time;
        QString url;
        quint64 serial;
    };

    void handleKey(QKeyEvent* event);
    void pickUnderCursor(const QPoint& globalPos);
    void stopPicking();
    void refreshRows();
    void copySkeleton(const QString& url);
    QString kindName(const TarnBaseControl* kind) const;
    QStringList messageStates(const QString& url, const MessageStore& store,
                              const QSet<QString>& deviceKeys) const;

    TarnOperationMessageService* const m_service;
    QPointer<TarnControlManger> m_manager;
    QPointer<TarnExplorerWindow> m_window;
    std::unique_ptr<TarnControlOutline> m_outline;
    QVector<Action> m_actions; // newest first, at most MaxRows
    // Messages whose popup opened while the explorer ran: the matching drops them from its
    // list until the next load, and their rows must still say so.
    QHash<QString, OperationMessage> m_shown;
    quint64 m_nextSerial = 1;
    bool m_picking = false;
    QString m_pickedUrl;
    QString m_pickedWatchedBy;
};
