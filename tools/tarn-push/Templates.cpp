/*
 * Builds the starting policies that "tarn-push new" prints, as complete JSON objects chosen by
 * template name. policy() compares the name with four literals and calls message() for the members
 * the templates share. It then inserts or overwrites the top-level members that differ. Only
 * createdAt depends on the run, through the time the caller passes in; ids, hashes, windows and
 * urls are fixed.
 */
#include "Templates.h"

namespace Templates {

namespace {

// Milliseconds since the epoch at midnight UTC, held as doubles because JSON numbers are doubles.
// Whole values of this size are far below 2^53, so none of them is rounded.
constexpr double kFrom = 1735689600000.0; // 2025-01-01
constexpr double kEnd = 4102444800000.0; // 2100-01-01

// The hash is derived from the id: "tip-run-query" gets "tip-run-query-1". A template that needs
// another hash overwrites it afterwards.
QJsonObject message(const QString& id, int matchCount, qint64 now, const QString& describe,
                    const QString& fncode, const QJsonObject& window)
{
    return QJsonObject {{"id", id},
                        {"messageHash", id + QStringLiteral("-1")},
                        {"matchCount", matchCount},
                        {"from", kFrom},
                        {"end", kEnd},
                        {"createdAt", double(now)},
                        {"fncodeList", QJsonObject {{"describe", describe}, {"fncode", fncode}}},
                        {"window", window}};
}

} // namespace

// newCommand quotes this list when policy() rejects a name, so a new template needs an entry here
// as well as a branch below.
QStringList names()
{
    return {QStringLiteral("image"), QStringLiteral("web"), QStringLiteral("broadcast"),
            QStringLiteral("wildcard")};
}

// An unknown name leaves the output object as it was.
bool policy(const QString& name, qint64 now, QJsonObject& policy)
{
    if (name == QLatin1String("image")) {
        policy = message(QStringLiteral("tip-run-query"), 1, now,
                         QStringLiteral("DemoMain-TarnQueryForm-QPushButton-Run query"),
                         QStringLiteral("F3001"),
                         {{"pushType", "login_user"},
                          {"name", "Faster queries"},
                          {"border", false},
                          {"target", "https://example.com/guide.html#queries"}});
        // Has to follow the assignment above, which replaces the whole object and would drop an
        // earlier insert.
        policy.insert(QStringLiteral("image"),
                      QStringLiteral("https://example.com/files/tip-run-query.png"));
    } else if (name == QLatin1String("web")) {
        policy = message(QStringLiteral("news-reports-tab"), 0, now,
                         QStringLiteral("DemoMain-TarnQueryForm-QTabBar-Reports"),
                         QStringLiteral("F3002"),
                         {{"pushType", "specify"},
                          {"name", "What's new in reports"},
                          {"border", true},
                          {"target", ""},
                          {"url", "https://example.com/files/news-reports-tab.html"}});
    } else if (name == QLatin1String("broadcast")) {
        policy = message(QStringLiteral("export-reworked"), 0, now,
                         QStringLiteral("DemoMain--QAction-Export"), QStringLiteral("F3003"),
                         {{"pushType", "broadcast"},
                          {"name", "Export, reworked"},
                          {"border", false},
                          {"target", "https://example.com/guide.html#export"}});
        // insert() overwrites an existing member, so this replaces the "export-reworked-1" that
        // message() derived.
        policy.insert(QStringLiteral("messageHash"), QStringLiteral("export-reworked-2026-1"));
        policy.insert(QStringLiteral("image"),
                      QStringLiteral("https://example.com/files/export-reworked.png"));
    } else if (name == QLatin1String("wildcard")) {
        policy
            = message(QStringLiteral("options-saved"), 0, now,
                      QStringLiteral("%-TarnOptionDialog-QPushButton-OK"), QStringLiteral("F3004"),
                      {{"pushType", "login_user"},
                       {"name", "Options saved"},
                       {"border", false},
                       {"target", ""}});
        policy.insert(QStringLiteral("image"),
                      QStringLiteral("https://example.com/files/options-saved.gif"));
    } else {
        return false;
    }
    return true;
}

} // namespace Templates
