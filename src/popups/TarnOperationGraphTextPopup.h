#pragma once

#include <QPoint>
#include <QString>
#include <QUrl>
#include <QWidget>

// The web popup: a local page under a draggable title bar, in a borderless,
// always-on-top window. Owns the local page file and removes it when destroyed.
class TarnOperationGraphTextPopup : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY(TarnOperationGraphTextPopup)

public:
    TarnOperationGraphTextPopup(const QString& id, const QString& title, const QString& targetUrl,
                                const QString& htmlPath);
    ~TarnOperationGraphTextPopup() override;

signals:
    void handlePopup(QString id, QString action);

public slots:
    void jumpToTarget(QUrl url);
    void dragWindow(QPoint pos);
    void dragMoveWindow(QPoint pos);
    void closePopup();

private:
    QString m_id;
    QString m_title;
    QString m_targetUrl;
    QString m_htmlPath;
    QPoint m_dragOffset;
};
