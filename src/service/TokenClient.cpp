#include "service/TarnOperationMessageService.h"

#include "service/OperationServerConfig.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <cmath>

namespace {

// "code" counts as 0 when absent or not a number; a number is taken by its whole part.
bool tokenReplyCodeIsZero(const QJsonValue& code)
{
    return !code.isDouble() || std::trunc(code.toDouble()) == 0.0;
}

} // namespace

void TarnOperationMessageService::requestAccessToken()
{
    if (!m_accessToken.isEmpty())
        return;

    const OperationServerConfig* config = OperationServerConfig::instance();
    QNetworkRequest request(QUrl(config->oauth2TokenServer(), QUrl::TolerantMode));
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QByteArrayLiteral("application/x-www-form-urlencoded"));
    const QByteArray credentials
        = (config->oauth2ClientId() + QLatin1Char(':') + config->oauth2ClientSecret()).toUtf8();
    request.setRawHeader(QByteArrayLiteral("Authorization"),
                         QByteArrayLiteral("Basic ") + credentials.toBase64());

    QPointer<QNetworkReply> reply
        = m_networkManager->post(request, QByteArrayLiteral("grant_type=client_credentials"));
    limitReply(reply, MaxReplyBytes);
    // The wait spins the event loop, where the host may delete the service.
    const QPointer<TarnOperationMessageService> self(this);
    int error = 0;
    waitForReply(reply, error);
    if (!self || !reply)
        return;

    if (error == QNetworkReply::NoError)
        m_accessToken = parseTokenReply(reply->readAll());
    reply->deleteLater();
}

QString TarnOperationMessageService::parseTokenReply(const QByteArray& body)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    const QJsonObject object = document.object();
    if (document.isNull() || !tokenReplyCodeIsZero(object.value(QStringLiteral("code")))
        || !object.contains(QStringLiteral("data")))
        return QString();
    return object.value(QStringLiteral("data"))
        .toObject()
        .value(QStringLiteral("access_token"))
        .toString();
}

void TarnOperationMessageService::limitReply(QNetworkReply* reply, qint64 maxBytes)
{
    if (!reply)
        return;
    // Ended as soon as it is known to be too large, announced or received:
    // the token goes out with every later request, and the whole body would
    // sit in memory until the reply finishes.
    const auto check = [reply, maxBytes] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (reply->bytesAvailable() > maxBytes
            || (length.isValid() && length.toLongLong() > maxBytes))
            reply->abort();
    };
    connect(reply, &QNetworkReply::metaDataChanged, reply, check);
    connect(reply, &QNetworkReply::readyRead, reply, check);
}

void TarnOperationMessageService::waitForReply(QNetworkReply* reply, int& error)
{
    QPointer<QNetworkReply> watched(reply);
    // A reply that is already over would never signal the loop again.
    if (watched && !watched->isFinished()) {
        QEventLoop loop;
        QTimer timer;
        timer.setSingleShot(true);
        // A coarse timer may fire up to 5 % early; the bound is 5000 ms.
        timer.setTimerType(Qt::PreciseTimer);
        connect(&timer, SIGNAL(timeout()), &loop, SLOT(quit()));
        // The error signal's name of every supported Qt.
        connect(watched, &QNetworkReply::errorOccurred, &loop, &QEventLoop::quit);
        connect(watched, SIGNAL(finished()), &loop, SLOT(quit()));
        // A reply destroyed under the loop (its manager going away) must end the wait too.
        connect(watched, &QObject::destroyed, &loop, &QEventLoop::quit);
        timer.start(ReplyTimeoutMs);
        // The error signal can come just ahead of the end of the reply; keep
        // waiting for that end within the same bound.
        do {
            loop.exec(QEventLoop::ExcludeUserInputEvents);
        } while (watched && !watched->isFinished() && timer.isActive());
    }
    error = (watched && watched->isFinished()) ? static_cast<int>(watched->error())
                                               : ReplyTimeoutCode;
}
