#pragma once

#include <QList>
#include <QString>

// The solutions the pattern service answers with, read from a JSON file:
// {"patterns": [{"patternId": "...", "patternVersion": "...", "deviceId": "...",
//                "value": "...", "touchChannel": 1, "desc": "..."}, ...]}
// An empty or absent "deviceId" matches every device. In "value", the text
// "{{SERVER}}" stands for the server's own base URL.
class PatternCatalog
{
public:
    struct Pattern
    {
        QString patternId;
        QString patternVersion;
        QString deviceId;
        QString value;
        int touchChannel = 0;
        QString desc;
    };

    // On failure returns false with one line in `error`; the catalog is then empty.
    bool load(const QString& path, QString& error);

    // The first pattern for the id, version and device, or null.
    const Pattern* find(const QString& patternId, const QString& patternVersion,
                        const QString& deviceId) const;
    int size() const { return m_patterns.size(); }

private:
    QList<Pattern> m_patterns;
};
