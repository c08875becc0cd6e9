#pragma once

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

class ITarnUserActionCurWid;
class TarnBaseControl;

// Hub of control monitoring: one application-wide event filter offers every
// shown widget to the control kinds and tracks the host's current window.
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
    QString windowName(const QString& classChain) const;
    QStringList controlUrls() const;
    QObject* findControl(const QString& url) const;

signals:
    void sendUserActionLog(QDateTime beginTime, QDateTime endTime, QString url);

private slots:
    void doDestroyedCurWid(QObject* obj);

private:
    QList<TarnBaseControl*> m_controlList;
    ITarnUserActionCurWid* m_curWid = nullptr;
    QMap<QString, QString> m_windowNames;
};
