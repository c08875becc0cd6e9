#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QVector>

class ITarnUserActionCurWid;
class TarnBaseControl;

// Hub of control monitoring: one application-wide event filter offers every
// shown widget to the control kinds (those already visible at init() too, the
// module's own windows never) and tracks the host's current window.
class TarnControlManger : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(TarnControlManger)

public:
    TarnControlManger();
    ~TarnControlManger() override;

    void init();
    bool eventFilter(QObject* obj, QEvent* event) override;

    QString curWidId() const;
    // The window name of a class chain text, and the same for an object's own parent chain.
    QString windowName(const QString& classChain) const;
    QString windowNameOf(const QObject* obj) const;
    QStringList controlUrls() const;
    QObject* findControl(const QString& url) const;

    // The kinds in their fixed order: button, action, combo box, custom, tab bar.
    QList<TarnBaseControl*> controlKinds() const { return m_controlList; }

signals:
    void sendUserActionLog(QDateTime beginTime, QDateTime endTime, QString url);

private slots:
    void doDestroyedCurWid(QObject* obj);

private:
    void offerShownObject(QObject* obj);
    void activateWindow(QObject* obj);
    void leaveWindow(QObject* obj);

    QList<TarnBaseControl*> m_controlList;
    ITarnUserActionCurWid* m_curWid = nullptr;
    // The same object as m_curWid, kept to compare and disconnect without casting back.
    QPointer<QObject> m_curWidObject;
};
