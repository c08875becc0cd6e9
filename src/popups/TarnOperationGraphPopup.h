#pragma once

#include <QPoint>
#include <QString>
#include <QWidget>

#include <memory>

class QMovie;
class TarnDragableLabel;

// The image popup: a borderless, always-on-top picture of one operation
// message. Owns the local picture file and removes it when destroyed.
class TarnOperationGraphPopup : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY(TarnOperationGraphPopup)

public:
    TarnOperationGraphPopup(const QString& id, const QString& imagePath, const QString& targetUrl);
    ~TarnOperationGraphPopup() override;

    // The message's title, for screen readers; the picture keeps a neutral name without one.
    void setMessageTitle(const QString& title);

signals:
    void handlePopup(QString id, QString action);

public slots:
    void jumpToTarget();
    void dragWindow(QPoint pos);
    void dragMoveWindow(QPoint pos);
    void closePopup();

private:
    void loadPicture();

    QString m_id;
    QString m_imagePath;
    QString m_targetUrl;
    QPoint m_dragOffset;
    TarnDragableLabel* m_pImageLabel = nullptr;
    // Deleted before the file it reads is removed.
    std::unique_ptr<QMovie> m_pMovie;
};
