#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QString>
#include <QStringList>

// Small helpers shared by the message tests: the stores are written and read
// through real INI files, as the outside writer and the module do.
namespace MessageTestSupport {

inline qint64 nowMs() { return QDateTime::currentDateTime().toMSecsSinceEpoch(); }

// A valid image message bound to describe/fncode, valid for the next hour.
inline QJsonObject imagePolicy(const QString& id, const QString& imageUrl,
                               const QString& describe = QStringLiteral("%-Main-QPushButton-OK"),
                               const QString& fncode = QStringLiteral("F1"))
{
    const qint64 now = nowMs();
    return QJsonObject {
        {"id", id},
        {"messageHash", id + QStringLiteral("-hash")},
        {"matchCount", 1},
        {"from", double(now - 60000)},
        {"end", double(now + 3600000)},
        {"createdAt", double(now - 120000)},
        {"fncodeList", QJsonObject {{"describe", describe}, {"fncode", fncode}}},
        {"window",
         QJsonObject {{"pushType", "login_user"},
                      {"border", false},
                      {"name", "Title"},
                      {"target", "https://example.invalid/target"}}},
        {"image", imageUrl},
    };
}

// Writes raw bytes as one pushed-store value, the way the outside writer does.
inline void pushRaw(const QString& userDir, const QString& key, const QByteArray& value)
{
    QSettings store(userDir + QStringLiteral("operationMessage_LOCHMSG.ini"), QSettings::IniFormat);
    store.setValue(key, value);
}

inline void push(const QString& userDir, const QJsonObject& policy)
{
    pushRaw(userDir, policy.value(QLatin1String("id")).toString(),
            QJsonDocument(policy).toJson(QJsonDocument::Compact));
}

inline QStringList pushedKeys(const QString& userDir)
{
    QSettings store(userDir + QStringLiteral("operationMessage_LOCHMSG.ini"), QSettings::IniFormat);
    return store.allKeys();
}

inline QVariant storedState(const QString& userDir, const QString& id)
{
    QSettings store(userDir + QStringLiteral("operationMessage.ini"), QSettings::IniFormat);
    return store.value(id);
}

inline QByteArray readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

// The texts of the log entries, without their time stamps.
inline QStringList logEntries(const QString& messageRoot)
{
    const QString log = QString::fromUtf8(readFile(messageRoot + QStringLiteral("messageLog.txt")));
    QStringList entries;
    for (const QString& line : log.split(QStringLiteral("\n\n"), Qt::SkipEmptyParts))
        entries.append(line.mid(9));
    return entries;
}

} // namespace MessageTestSupport
