#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// "tarn-push status": what each message of a user's pushed-message store
// waits for, read with the module's own conversion, window rule and message
// store.
namespace StoreStatus {

struct Entry
{
    QString id; // the store key
    QString window; // "open" / "ended" / "not begun" / "" (not JSON)
    qint64 from = 0;
    qint64 end = 0;
    QString state; // the message store's state
    QString device; // broadcast only: whether this system user has seen it
    QString fileName;
    bool filePresent = false;
    QStringList boundUrls; // the control urls that reach the message at the next load
    QString verdict;

    QJsonObject toJson() const;
    QString toText() const;
};

QList<Entry> read(const QString& userDir, const QString& messageRoot, qint64 now);

} // namespace StoreStatus
