/*
 * Reads the pattern solutions from a JSON file and looks them up by id, version and device.
 * Loading is all or nothing: entries are checked one by one into a local list, which replaces the
 * member only after the last one has passed. A lookup walks that list in file order, so the order
 * of the entries decides which of several matches is used.
 */
#include "PatternCatalog.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

bool PatternCatalog::load(const QString& path, QString& error)
{
    // Cleared before the first check, so that each failing return below leaves an empty catalog
    // and not the previous one.
    m_patterns.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("cannot read the pattern file %1").arg(path);
        return false;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (document.isNull()) {
        error = QStringLiteral("the pattern file %1 is not valid JSON (at offset %2: %3)")
                    .arg(path)
                    .arg(parseError.offset)
                    .arg(parseError.errorString());
        return false;
    }
    const QJsonValue list = document.object().value(QStringLiteral("patterns"));
    if (!document.isObject() || !list.isArray()) {
        error = QStringLiteral("the pattern file %1 has no \"patterns\" array").arg(path);
        return false;
    }

    QList<Pattern> patterns;
    const QJsonArray array = list.toArray();
    for (int i = 0; i < array.size(); ++i) {
        const QJsonObject entry = array.at(i).toObject();
        // Returns false so that a check can set the message and leave load() in one statement.
        // Entries are numbered from 1 in the message: index 0 is reported as "entry 1".
        const auto fail = [&](const QString& what) {
            error
                = QStringLiteral("the pattern file %1: entry %2 %3").arg(path).arg(i + 1).arg(what);
            return false;
        };
        if (!array.at(i).isObject())
            return fail(QStringLiteral("is not an object"));
        // A missing key and a value of another type both fail isString() and share one message.
        // Empty text passes here; only an empty patternId is refused, further down.
        for (const char* key : {"patternId", "patternVersion", "value", "desc"}) {
            if (!entry.value(QLatin1String(key)).isString())
                return fail(QStringLiteral("has no text \"%1\"").arg(QLatin1String(key)));
        }
        const QJsonValue channel = entry.value(QStringLiteral("touchChannel"));
        // 3 and 3.0 pass; 1.5 is a number too, but no int equals it, so the comparison refuses it.
        if (!channel.isDouble() || channel.toDouble() != channel.toInt())
            return fail(QStringLiteral("has no whole number \"touchChannel\""));
        const QJsonValue device = entry.value(QStringLiteral("deviceId"));
        // Absent is allowed and becomes empty text below, which find() takes as any device. An
        // explicit null is neither undefined nor text and is refused.
        if (!device.isUndefined() && !device.isString())
            return fail(QStringLiteral("has a \"deviceId\" that is not text"));

        Pattern pattern;
        pattern.patternId = entry.value(QStringLiteral("patternId")).toString();
        pattern.patternVersion = entry.value(QStringLiteral("patternVersion")).toString();
        pattern.deviceId = device.toString();
        pattern.value = entry.value(QStringLiteral("value")).toString();
        pattern.touchChannel = channel.toInt();
        pattern.desc = entry.value(QStringLiteral("desc")).toString();
        if (pattern.patternId.isEmpty())
            return fail(QStringLiteral("has an empty \"patternId\""));
        patterns.append(pattern);
    }
    m_patterns = patterns;
    return true;
}

// With an entry for any device placed before one for device "A", a lookup for "A" returns the
// first, so specific entries belong ahead of general ones in the file. The pointer leads into
// m_patterns and is good only until the next load().
const PatternCatalog::Pattern* PatternCatalog::find(const QString& patternId,
                                                    const QString& patternVersion,
                                                    const QString& deviceId) const
{
    for (const Pattern& pattern : m_patterns) {
        if (pattern.patternId == patternId && pattern.patternVersion == patternVersion
            && (pattern.deviceId.isEmpty() || pattern.deviceId == deviceId))
            return &pattern;
    }
    return nullptr;
}
