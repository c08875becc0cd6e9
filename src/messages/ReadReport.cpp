/*
 * Reports popup clicks and closes to the message server as form posts and logs the answers. Each
 * post puts its reply into m_readReplies, where it stays until its body has been uploaded. At
 * quit, finishReadReportsAtQuit takes over what is left in that list, waits a limited time for the
 * uploads and aborts the rest. The server's answer only reaches the log, so a failed report
 * changes nothing else here.
 */
#include "service/TarnOperationMessageService.h"

#include "service/OperationServerConfig.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

namespace {

// Only the characters that would end or forge a form field are encoded, so
// every ordinary value goes out exactly as before.
QString formValue(const QString& value)
{
    QString escaped;
    escaped.reserve(value.size());
    for (const QChar c : value) {
        switch (c.unicode()) {
        // The percent sign needs escaping as well, or a literal "%26" in a value would be decoded
        // to "&". Working character by character avoids escaping twice: "a&b=1" becomes
        // "a%26b%3D1".
        case '%':
            escaped += QLatin1String("%25");
            break;
        case '&':
            escaped += QLatin1String("%26");
            break;
        case '+':
            escaped += QLatin1String("%2B");
            break;
        case '=':
            escaped += QLatin1String("%3D");
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

// A value inside a JSON string of the client description, then inside the form.
QString clientValue(const QString& value)
{
    QString escaped;
    escaped.reserve(value.size());
    for (const QChar c : value) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\\')) {
            escaped += QLatin1Char('\\');
            escaped += c;
        } else if (c == QLatin1Char('\n')) {
            escaped += QLatin1String("\\n");
        } else if (c == QLatin1Char('\r')) {
            escaped += QLatin1String("\\r");
        } else if (c == QLatin1Char('\t')) {
            escaped += QLatin1String("\\t");
        } else if (c.unicode() < 0x20) {
            escaped += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        } else {
            escaped += c;
        }
    }
    // The JSON layer goes on first because the form layer is the outer one and is undone first.
    // The value 5"+ leaves as 5\"%2B.
    return formValue(escaped);
}

} // namespace

void TarnOperationMessageService::sendReadMessageRequest(const QString& id, int type)
{
    const QString url = m_messageServer + QStringLiteral("/read");
    // One arg() call fills all six places in a single pass. Chained calls would take the "%2B"
    // that formValue makes of a plus sign for place marker 2.
    const QString body
        = QStringLiteral("id=%1&gid=%2&type=%3&client={\"clientVer\":\"%4\",\"cloudVer\":\"%5\","
                         "\"location\":\"%6\"}&loch=true")
              .arg(formValue(id), formValue(m_context.value(QStringLiteral("MossID")).toString()),
                   readTypeName(type),
                   clientValue(m_context.value(QStringLiteral("Version")).toString()),
                   clientValue(installedAppVersions()),
                   clientValue(m_context.value(QStringLiteral("Location")).toString()));
    writeLog(QStringLiteral("SendReadMessageRequest: ") + url + QLatin1Char('?') + body);

    QNetworkRequest request(QUrl(url, QUrl::TolerantMode));
    // An empty code still sends the header; a null value would drop it.
    QByteArray authorization
        = OperationServerConfig::instance()->readReportCode().toUtf8().toBase64();
    if (authorization.isNull())
        authorization = QByteArray("", 0);
    request.setRawHeader(QByteArrayLiteral("Authorization"), authorization);
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QStringLiteral("application/x-www-form-urlencoded"));

    // Characters outside ASCII go out as raw UTF-8 bytes, since formValue escapes just four
    // characters.
    QNetworkReply* reply = m_networkManager->post(request, body.toUtf8());
    connect(reply, &QNetworkReply::readyRead, this,
            &TarnOperationMessageService::slotReadMessageReadyRead, Qt::DirectConnection);
    connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);

    // Sent once the whole body is written: nothing is torn by a quit after that.
    for (int i = m_readReplies.size() - 1; i >= 0; --i) {
        // A reply that ended without a full upload was deleted through finished and left a null
        // pointer behind. Walking backwards keeps the indices still to be visited valid.
        if (!m_readReplies.at(i))
            m_readReplies.removeAt(i);
    }
    m_readReplies.append(reply);
    connect(reply, &QNetworkReply::uploadProgress, this, [this, reply](qint64 sent, qint64 total) {
        // Progress can also be signalled with a total of 0 or -1, where equal numbers would not
        // prove that the body went out.
        if (total > 0 && sent == total)
            m_readReplies.removeAll(reply);
    });
}

void TarnOperationMessageService::finishReadReportsAtQuit()
{
    QList<QNetworkReply*> pending;
    for (const QPointer<QNetworkReply>& reply : qAsConst(m_readReplies)) {
        if (reply && reply->isRunning())
            pending.append(reply);
    }
    // Emptied before the event loop runs, so a second call finds none of these replies again; the
    // wait below works on its own list.
    m_readReplies.clear();
    if (pending.isEmpty())
        return;

    // A bounded wait: replies, timers and sockets run on, the user's input waits.
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    // Guarded pointers, because a reply that finishes during the loop is deleted by its own
    // deleteLater; a null one counts as done.
    QList<QPointer<QNetworkReply>> waiting;
    auto allSent = [&waiting] {
        for (const QPointer<QNetworkReply>& reply : qAsConst(waiting)) {
            if (reply && reply->isRunning() && !reply->property("_tarn_sent").toBool())
                return false;
        }
        return true;
    };
    for (QNetworkReply* reply : qAsConst(pending)) {
        waiting.append(reply);
        // With the loop as context the connection ends with this call, which matters because the
        // lambda refers to local variables.
        connect(reply, &QNetworkReply::finished, &loop, [&] {
            if (allSent())
                loop.quit();
        });
        connect(reply, &QNetworkReply::uploadProgress, &loop,
                [&, reply](qint64 sent, qint64 total) {
                    // isRunning stays true until the server has answered, so the finished upload
                    // is marked on the reply itself. With two reports pending, the first mark
                    // alone does not end the loop; the second does.
                    if (total > 0 && sent == total)
                        reply->setProperty("_tarn_sent", true);
                    if (allSent())
                        loop.quit();
                });
    }
    deadline.start(ReadReportQuitGraceMs);
    loop.exec(QEventLoop::ExcludeUserInputEvents);

    // Not sent in time: closed now, before a body could follow its headers at exit.
    for (const QPointer<QNetworkReply>& reply : qAsConst(waiting)) {
        // A reply whose body is out is left alone even if its answer has not come. For the others
        // abort() emits finished, which also schedules their deletion.
        if (reply && reply->isRunning() && !reply->property("_tarn_sent").toBool())
            reply->abort();
    }
}

QString TarnOperationMessageService::readTypeName(int type)
{
    switch (type) {
    case ReadOpen:
        return QStringLiteral("open");
    case ReadClick:
        return QStringLiteral("click");
    case ReadClose:
        return QStringLiteral("close");
    default:
        // An unknown type goes out as an empty "type" field; the request is still sent.
        return QString();
    }
}

void TarnOperationMessageService::slotHandlePopupAction(QString id, QString action)
{
    // Any other action is dropped without a request.
    if (action == QLatin1String("click"))
        sendReadMessageRequest(id, ReadClick);
    else if (action == QLatin1String("close"))
        sendReadMessageRequest(id, ReadClose);
}

void TarnOperationMessageService::slotReadMessageReadyRead()
{
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply)
        return;
    // Takes only what has arrived so far: a body coming in pieces is logged and parsed once per
    // piece.
    parseReadMessageReply(reply->readAll());
}

void TarnOperationMessageService::parseReadMessageReply(const QByteArray& reply)
{
    // Logged before parsing, so an answer that is not JSON still shows up in the log.
    writeLog(QStringLiteral("ReadMessageReply: ") + QString::fromUtf8(reply));
    const QJsonDocument document = QJsonDocument::fromJson(reply);
    if (document.isNull())
        return;
    // The server's verdict is read but nothing depends on it.
    const QJsonObject object = document.object();
    const int code = object.value(QLatin1String("code")).toInt();
    const QString msg = object.value(QLatin1String("msg")).toString();
    const bool result
        = object.value(QLatin1String("data")).toObject().value(QLatin1String("result")).toBool();
    Q_UNUSED(code)
    Q_UNUSED(msg)
    Q_UNUSED(result)
}
