/*
 * Shows a bubble for a freshly pushed pattern that belongs to the open project, and reports its
 * use to a server. The push parameters are checked first, then a token is requested, the pattern
 * is fetched with it, and the answer is reduced to a small hash of strings for the bubble context.
 * Token and fetch are waited for in nested event loops, so the service, the reply and the parent
 * widget are held through QPointer and tested again after a wait. The context's available flag
 * spans the whole run and keeps a second one out.
 */
#include "service/TarnOperationMessageService.h"

#include "popups/TarnBubbleContext.h"
#include "service/OperationServerConfig.h"

#include <QApplication>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <climits>

namespace {

// The limit is inclusive. createTime has whole seconds while the clock has milliseconds, so a push
// stamped 12:00:05 passes at 12:00:25.000 and is dropped at 12:00:25.001.
const int kFreshnessMs = 20000;
const int kPatternOkCode = 200;

// The one request form of the pattern fetch and the usage report.
QNetworkRequest patternRequest(const QString& base, const QString& patternId,
                               const QString& patternVersion, const QString& deviceId,
                               const QString& token)
{
    // Each value is percent-encoded so that it cannot break up the query: "a&b" travels as
    // "a%26b". The encoded form is pure ASCII, so fromLatin1 loses nothing.
    const QString text = base + QStringLiteral("?patternId=")
        + QString::fromLatin1(QUrl::toPercentEncoding(patternId))
        + QStringLiteral("&patternVersion=")
        + QString::fromLatin1(QUrl::toPercentEncoding(patternVersion))
        + QStringLiteral("&deviceId=") + QString::fromLatin1(QUrl::toPercentEncoding(deviceId));
    QNetworkRequest request(QUrl(text, QUrl::TolerantMode));
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QByteArrayLiteral("application/json; charset=UTF-8"));
    request.setRawHeader(QByteArrayLiteral("Authorization"),
                         QByteArrayLiteral("Bearer ") + token.toUtf8());
    return request;
}

int wholeNumber(const QJsonValue& value)
{
    // The range is tested before the cast, because converting a double that does not fit an int is
    // undefined behaviour. Text such as "2" and numbers such as 3e9 both give 0, while 2.7 is cut
    // to 2.
    if (!value.isDouble())
        return 0;
    const double number = value.toDouble();
    if (number < double(INT_MIN) || number > double(INT_MAX))
        return 0;
    return static_cast<int>(number);
}

} // namespace

// An empty hash is the one sign of failure, whether the body is malformed, the code is wrong or
// there are no items.
QHash<QString, QString> TarnOperationMessageService::parsePatternAnswer(const QByteArray& body)
{
    QHash<QString, QString> data;
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (document.isNull())
        return data;
    const QJsonObject object = document.object();
    const QJsonValue code = object.value(QStringLiteral("code"));
    // The code must be a JSON number; the text "200" is refused. A body whose top level is an
    // array ends here too, since object() is then empty and has no code.
    if (!code.isDouble() || code.toDouble() != kPatternOkCode)
        return data;
    // toArray() gives an empty array for a missing or differently typed value, so one test covers
    // these cases. Items after the first are ignored.
    const QJsonArray items = object.value(QStringLiteral("data")).toArray();
    if (items.isEmpty())
        return data;
    const QJsonObject first = items.first().toObject();
    if (first.contains(QStringLiteral("value")))
        data.insert(QStringLiteral("value"), first.value(QStringLiteral("value")).toString());
    // The key is renamed on the way: touchChannel 3 is stored as "type" with the text "3", and a
    // value that is not a number as "0".
    if (first.contains(QStringLiteral("touchChannel")))
        data.insert(QStringLiteral("type"),
                    QString::number(wholeNumber(first.value(QStringLiteral("touchChannel")))));
    if (first.contains(QStringLiteral("desc")))
        data.insert(QStringLiteral("desc"), first.value(QStringLiteral("desc")).toString());
    return data;
}

void TarnOperationMessageService::showPrecisePush(
    const QHash<QString, QString>& params, const QString& projectId,
    std::function<void(const QString&)> showFormCallback,
    std::function<void(const QString&, const QString&)> actionLogCallback, QWidget* mainWindow)
{
    if (!mainWindow)
        return;

    const QString prjId = params.value(QStringLiteral("prjId"));
    if (prjId.isEmpty())
        return;

    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime created = QDateTime::fromString(params.value(QStringLiteral("createTime")),
                                                    QStringLiteral("yyyy/MM/dd hh:mm:ss"));
    // A negative age means the push is stamped later than the local clock, and it is dropped like
    // a stale one.
    const qint64 age = created.msecsTo(now);
    if (age > kFreshnessMs || age < 0)
        return;

    // Only the project id is stripped, so prjId has to arrive without braces and hyphens:
    // "{12ab-34cd}" matches "12ab34cd". The comparison is case-sensitive.
    QString normalised = projectId;
    normalised.remove(QLatin1Char('-')).remove(QLatin1Char('{')).remove(QLatin1Char('}'));
    if (prjId != normalised)
        return;

    // Built once, with the main window of the first call that gets this far; later calls reuse it
    // whatever window they pass.
    if (!m_bubbleContext)
        m_bubbleContext = new TarnBubbleContext(mainWindow, this);
    // One inspection at a time, taken before the first wait: a call arriving
    // inside the token or the pattern wait (a host timer) returns at once
    // instead of nesting waits of its own.
    if (!m_bubbleContext->available)
        return;
    // From here on, an exit that shows no bubble has to set the flag back while the service lives,
    // or later calls would stop at the test above.
    m_bubbleContext->available = false;

    // Each wait spins the event loop, where the host may delete the service.
    const QPointer<TarnOperationMessageService> self(this);
    // Has to come before the fetch, which puts m_accessToken into its header.
    requestAccessToken();
    // The flag is not reset here: m_bubbleContext is a member of the service that has just gone.
    if (!self)
        return;

    // Looked up after the token wait, since windows may open or close during it. A modal dialog is
    // preferred to the active window.
    QWidget* candidate = QApplication::activeModalWidget();
    if (!candidate)
        candidate = QApplication::activeWindow();
    if (!candidate) {
        m_bubbleContext->available = true;
        return;
    }
    // The parent may go away while the fetch spins the event loop.
    const QPointer<QWidget> parent(candidate);

    QHash<QString, QString> patternData = fetchPatternData(
        params.value(QStringLiteral("patternID")), params.value(QStringLiteral("patternVersion")),
        params.value(QStringLiteral("deviceId")));
    if (!self)
        return;

    // A pattern without a description counts as a failed fetch, and so does a parent destroyed
    // during the wait.
    if (patternData.isEmpty() || patternData.value(QStringLiteral("desc")).isEmpty() || !parent) {
        m_bubbleContext->available = true;
        return;
    }

    // The answer does not carry these three ids over, so they are added from the push;
    // sendPrecisePushLog needs the same three.
    patternData.insert(QStringLiteral("patternID"), params.value(QStringLiteral("patternID")));
    patternData.insert(QStringLiteral("patternVersion"),
                       params.value(QStringLiteral("patternVersion")));
    patternData.insert(QStringLiteral("deviceId"), params.value(QStringLiteral("deviceId")));

    // The flag is still false at this point; unlike the early exits, this path does not set it
    // back.
    m_bubbleContext->showBubble(std::move(showFormCallback), std::move(actionLogCallback),
                                patternData, parent);
}

void TarnOperationMessageService::sendPrecisePushLog(const QString& patternId,
                                                     const QString& patternVersion,
                                                     const QString& deviceId)
{
    const QNetworkRequest request
        = patternRequest(OperationServerConfig::instance()->precisePushLogServer(), patternId,
                         patternVersion, deviceId, m_accessToken);
    // The body is empty because the query string carries all the data. Nothing waits for the
    // outcome, and the reply deletes itself once finished.
    QNetworkReply* reply = m_networkManager->put(request, QByteArray());
    connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
}

QHash<QString, QString> TarnOperationMessageService::fetchPatternData(const QString& patternId,
                                                                      const QString& patternVersion,
                                                                      const QString& deviceId)
{
    const QNetworkRequest request
        = patternRequest(OperationServerConfig::instance()->precisePushServer(), patternId,
                         patternVersion, deviceId, m_accessToken);
    QPointer<QNetworkReply> reply = m_networkManager->get(request);
    limitReply(reply, MaxReplyBytes);
    const QPointer<TarnOperationMessageService> self(this);
    int error = 0;
    waitForReply(reply, error);
    // The reply can vanish during the wait as well, so both pointers are tested before either
    // object is used.
    if (!self || !reply)
        return {};

    QHash<QString, QString> data;
    // A network error leaves the hash empty, so the caller treats it just like a refused answer.
    if (error == QNetworkReply::NoError)
        data = parsePatternAnswer(reply->readAll());
    reply->deleteLater();
    return data;
}
