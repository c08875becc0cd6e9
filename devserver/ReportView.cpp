/*
 * Counts requests and accepted read reports in memory and supplies the page that shows them. Each
 * logged request goes through add(), which updates the counters and a short list of recent
 * requests; toJson() turns the same data into the JSON that the page's script fetches and draws.
 * One mutex guards the three containers, so a snapshot never shows a request half counted. The
 * member names in toJson(), the table ids in the page and the names used in the script have to be
 * changed together.
 */
#include "ReportView.h"

#include <QJsonArray>

void RequestStats::add(const QJsonObject& entry)
{
    const QString event = entry.value(QLatin1String("event")).toString();
    const int status = entry.value(QLatin1String("status")).toInt();
    // Put together before the lock is taken, so that other threads wait only for the counting. The
    // query is joined on only when there is one: "/stats" with "a=1" becomes "/stats?a=1", without
    // a query it stays "/stats".
    QJsonObject latest {
        {"time", entry.value(QLatin1String("time"))},
        {"method", entry.value(QLatin1String("method"))},
        {"target",
         entry.value(QLatin1String("path")).toString()
             + (entry.value(QLatin1String("query")).toString().isEmpty()
                    ? QString()
                    : QLatin1Char('?') + entry.value(QLatin1String("query")).toString())},
        {"status", status},
        {"event", event}};
    // An entry without "read" gives an empty object here; "id" and "type" are then left out, which
    // the script detects by the undefined id.
    const QJsonObject read = entry.value(QLatin1String("read")).toObject();
    if (!read.isEmpty()) {
        latest.insert(QStringLiteral("id"),
                      read.value(QLatin1String("id")).toString().left(IdLengthKept));
        latest.insert(QStringLiteral("type"), read.value(QLatin1String("type")));
    }

    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_requests[event];
    // Only reports the server accepted count for a message; refused ones stay
    // visible among the latest requests with their status.
    if (event == QLatin1String("read") && status == 200) {
        QString id = read.value(QLatin1String("id")).toString();
        // An id of 250 characters becomes its first 200 plus an ellipsis, 201 in all, so it does
        // not fall together with an id of exactly those 200. Long ids that share their first 200
        // characters do share one row.
        if (id.size() > IdLengthKept)
            id = id.left(IdLengthKept) + QChar(0x2026);
        // Once 200 ids are held, those already known go on counting and a new one is counted under
        // OtherIds. That row may come on top of the limit, so the map holds at most 201.
        if (!m_reads.contains(id) && m_reads.size() >= IdsKept)
            id = QLatin1String(OtherIds);
        // Creates the row with zeros on first use, so a report of a type other than the three
        // below still makes its id appear, with nothing counted.
        ReadCounts& counts = m_reads[id];
        const QString type = read.value(QLatin1String("type")).toString();
        if (type == QLatin1String("open"))
            ++counts.open;
        else if (type == QLatin1String("click"))
            ++counts.click;
        else if (type == QLatin1String("close"))
            ++counts.close;
    }
    // The newest goes to the front. The list grows by one per call, so dropping a single element,
    // from 21 back to 20, is enough to keep the limit.
    m_latest.prepend(latest);
    if (m_latest.size() > LatestKept)
        m_latest.removeLast();
}

// Holds the lock while copying, so messages, counts and latest requests belong to the same moment.
// QMap iterates in key order, which sorts the messages by id.
QJsonObject RequestStats::toJson() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    QJsonArray messages;
    for (auto it = m_reads.cbegin(); it != m_reads.cend(); ++it) {
        messages.append(QJsonObject {
            {"id", it.key()}, {"open", it->open}, {"click", it->click}, {"close", it->close}});
    }
    QJsonObject requests;
    // A fixed list, so that the script finds a number for each column, 0 for a kind not seen yet.
    // An event with another name is counted by add() but does not show up here.
    for (const char* kind : {"token", "read", "pattern", "usage", "file", "other"})
        requests.insert(QLatin1String(kind), m_requests.value(QLatin1String(kind)));
    QJsonArray latest;
    for (const QJsonObject& request : m_latest)
        latest.append(request);
    return QJsonObject {{"messages", messages}, {"requests", requests}, {"latest", latest}};
}

namespace ReportView {

// The table bodies are empty and are found by the script through the table ids. `defer` makes the
// script run after the document is parsed, when those tables exist. A closing parenthesis directly
// followed by a double quote would end the raw string early, here and in script().
QByteArray page()
{
    return QByteArrayLiteral(R"(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>tarn-devserver reports</title>
<style>
body { font: 14px sans-serif; margin: 1.5em; color: #222; }
h1 { font-size: 1.3em; } h2 { font-size: 1.05em; margin-top: 1.4em; }
table { border-collapse: collapse; }
th, td { border: 1px solid #ccc; padding: 0.25em 0.7em; text-align: left; white-space: nowrap; }
th { background: #f0f0f0; }
td.n { text-align: right; font-variant-numeric: tabular-nums; }
#state { color: #666; }
.bad { color: #b00020; }
</style>
<script src="/report.js" defer></script>
</head>
<body>
<h1>tarn-devserver reports</h1>
<p id="state">loading&hellip;</p>
<h2>Read reports per message</h2>
<table id="messages"><thead><tr><th>message id</th><th>open</th><th>click</th><th>close</th></tr></thead><tbody></tbody></table>
<h2>Requests</h2>
<table id="requests"><thead><tr><th>token</th><th>read</th><th>pattern</th><th>usage</th><th>file</th><th>other</th></tr></thead><tbody></tbody></table>
<h2>Latest requests</h2>
<table id="latest"><thead><tr><th>time (UTC)</th><th>request</th><th>status</th><th>kind</th><th>report</th></tr></thead><tbody></tbody></table>
</body>
</html>
)");
}

// Fetches /stats at once and then every 2 seconds, bypassing the browser cache, and replaces all
// rows each time instead of updating them. When the fetch fails the old rows stay, the state line
// says so and the next tick tries again. A status from 400 up is marked, so 404 stands out and 304
// does not.
QByteArray script()
{
    // Text goes in through textContent only: ids and paths come from clients.
    return QByteArrayLiteral(R"("use strict";
function cell(row, text, numeric) {
    const td = document.createElement("td");
    td.textContent = String(text);
    if (numeric)
        td.className = "n";
    row.appendChild(td);
    return td;
}
function fill(id, rows) {
    const body = document.querySelector("#" + id + " tbody");
    body.replaceChildren(...rows);
}
function render(stats) {
    fill("messages", stats.messages.map(m => {
        const row = document.createElement("tr");
        cell(row, m.id);
        cell(row, m.open, true); cell(row, m.click, true); cell(row, m.close, true);
        return row;
    }));
    const counts = document.createElement("tr");
    for (const kind of ["token", "read", "pattern", "usage", "file", "other"])
        cell(counts, stats.requests[kind], true);
    fill("requests", [counts]);
    fill("latest", stats.latest.map(r => {
        const row = document.createElement("tr");
        cell(row, r.time);
        cell(row, r.method + " " + r.target);
        const status = cell(row, r.status, true);
        if (r.status >= 400)
            status.className += " bad";
        cell(row, r.event);
        cell(row, r.id === undefined ? "" : r.type + " " + r.id);
        return row;
    }));
    document.getElementById("state").textContent =
        "updated " + new Date().toLocaleTimeString() + "; refreshes every 2 s";
}
async function refresh() {
    try {
        const answer = await fetch("/stats", {cache: "no-store"});
        render(await answer.json());
    } catch (e) {
        document.getElementById("state").textContent = "server not reachable; retrying";
    }
}
refresh();
setInterval(refresh, 2000);
)");
}

} // namespace ReportView
