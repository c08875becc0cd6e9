#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVector>
#include <QWidget>

class QLabel;
class QPushButton;
class QTreeWidget;

// The explorer's tool window: what the picker points at, and the latest user actions,
// newest first, with the messages bound to each url. It shows what it is given; the
// explorer computes it.
class TarnExplorerWindow : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY(TarnExplorerWindow)

public:
    struct Row
    {
        QDateTime time;
        QString url;
        QStringList messages; // "id: state, next" per bound message
        quint64 serial = 0; // names the action across rebuilds of the list
    };

    TarnExplorerWindow();
    ~TarnExplorerWindow() override;

    void setRows(const QVector<Row>& rows);
    void setPicked(const QString& url, const QString& watchedBy,
                   const QStringList& messages = QStringList());
    // Shown beside the host, on top, without taking the keyboard from it.
    void showBesideHost();

signals:
    // The policy skeleton for the selected (or pointed-at) url is wanted.
    void skeletonRequested(QString url);

private:
    QString currentUrl() const;
    void copyUrl();

    QLabel* m_pPickedUrl = nullptr;
    QLabel* m_pPickedKind = nullptr;
    QLabel* m_pPickedMessages = nullptr;
    QTreeWidget* m_pActions = nullptr;
    QPushButton* m_pCopyUrl = nullptr;
    QPushButton* m_pCopySkeleton = nullptr;
    QString m_pickedUrl;
};
