// The token client and the blocking wait, against a real local HTTP server.

#include "service/TarnOperationMessageService.h"

#include "ServiceInternals.h"

#include "ServiceFixture.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <memory>

// Tests follow one order: script the server, set the configuration, start the service, then act.
// Both requestAccessToken and waitForReply have their outcome when they return, so the checks can
// follow directly, on the server's recorded requests or on the service's state seen through
// ServiceInternals.
class tst_TokenClient : public QObject
{
    Q_OBJECT

private:
    // Made anew for each test function and each data row, so tokens, request counts and scripted
    // replies do not carry over.
    std::unique_ptr<ServiceFixture> m_fixture;

    // Replaces the whole configuration instead of merging into it, so all three keys are written
    // each time. Call it before startService, because a service reads some settings only when it
    // is made.
    void configure(const QString& clientId = QStringLiteral("abcdefghijklmnopqrstuvwxyz012345"),
                   const QString& clientSecret = QStringLiteral("S3cretS3cretS3cretS3cretS3cret99"))
    {
        m_fixture->configure({
            {QStringLiteral("OAuth2TokenServer"),
             m_fixture->server.url(QStringLiteral("/oauth/token"))},
            {QStringLiteral("OAuth2ClientId"), clientId},
            {QStringLiteral("OAuth2ClientSecret"), clientSecret},
        });
    }

    // Scripts the answer to the token request. A later call takes the place of an earlier one,
    // which lets a test change the server's mind while a service is running.
    void replyToken(const QByteArray& body, int status = 200, int delayMs = 0)
    {
        ScriptedReply reply;
        reply.status = status;
        reply.body = body;
        reply.delayMs = delayMs;
        m_fixture->server.setReply(QStringLiteral("POST"), QStringLiteral("/oauth/token"), reply);
    }

private slots:
    void init()
    {
        m_fixture.reset(new ServiceFixture);
        // If this check fails, QtTest skips the test function, so no test runs without a server.
        QVERIFY(m_fixture->server.isListening());
        configure();
    }

    // QtTest calls this after a failed check too, so the service and its configuration are gone
    // before the next init.
    void cleanup() { m_fixture.reset(); }

    void requestCarriesClientCredentials_data()
    {
        QTest::addColumn<QString>("clientId");
        QTest::addColumn<QString>("clientSecret");
        QTest::addColumn<QByteArray>("authorization");

        // The expected header is written out in full, so the encoding is checked against a fixed
        // result and not against the same Qt call.
        QTest::newRow("deployed form") << QStringLiteral("abcdefghijklmnopqrstuvwxyz012345")
                                       << QStringLiteral("S3cretS3cretS3cretS3cretS3cret99")
                                       << QByteArray("Basic YWJjZGVmZ2hpamtsbW5vcHFyc3R1dnd4eXow"
                                                     "MTIzNDU6UzNjcmV0UzNjcmV0UzNjcmV0UzNjcmV0"
                                                     "UzNjcmV0OTk=");
        // Og== is the Base64 form of the single byte ':'. Missing credentials still produce a
        // header.
        QTest::newRow("empty credentials: a lone colon")
            << QString() << QString() << QByteArray("Basic Og==");
        // Used verbatim: no form encoding before the join, UTF-8 bytes encoded.
        QTest::newRow("form characters and non-ASCII")
            << QStringLiteral("a+b&c") << QStringLiteral("p=\u00e9 x")
            << (QByteArray("Basic ") + QByteArray("a+b&c:p=\xc3\xa9 x").toBase64());
    }

    void requestCarriesClientCredentials()
    {
        QFETCH(QString, clientId);
        QFETCH(QString, clientSecret);
        QFETCH(QByteArray, authorization);
        configure(clientId, clientSecret);
        // A non-zero code is refused, so no token is stored; this test looks only at the request.
        replyToken(R"({"code":1})");

        TarnOperationMessageService& service = m_fixture->startService();
        service.requestAccessToken();

        const QList<RecordedRequest> requests = m_fixture->server.requests();
        QCOMPARE(requests.size(), 1);
        // Refers into the local list, which therefore has to outlive it.
        const RecordedRequest& request = requests.first();
        QCOMPARE(request.method, QStringLiteral("POST"));
        QCOMPARE(request.path, QStringLiteral("/oauth/token"));
        QVERIFY(request.rawQuery.isEmpty());
        QCOMPARE(request.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
        QCOMPARE(request.header("Authorization"), authorization);
        // Compared as a whole, so credentials repeated in the body would fail the test.
        QCOMPARE(request.body, QByteArray("grant_type=client_credentials"));
    }

    // An empty token column means that the reply must be refused. Acceptance needs a successful
    // status, a JSON object at the top, a code that is 0 or not a number, and a data object whose
    // access_token is text.
    void replyAcceptance_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("token");

        QTest::newRow("code 0, token text")
            << 200
            << QByteArray(R"({"code":0,"msg":"ok","data":{"access_token":"T0K","expires_in":5}})")
            << QStringLiteral("T0K");
        QTest::newRow("no code counts as 0")
            << 200 << QByteArray(R"({"data":{"access_token":"T1"}})") << QStringLiteral("T1");
        // The text "7" is not read as the number 7, so it does not count as a failure code.
        QTest::newRow("code as text counts as 0")
            << 200 << QByteArray(R"({"code":"7","data":{"access_token":"T2"}})")
            << QStringLiteral("T2");
        QTest::newRow("non-zero code")
            << 200 << QByteArray(R"({"code":401,"data":{"access_token":"X"}})") << QString();
        QTest::newRow("no data") << 200 << QByteArray(R"({"code":0,"access_token":"X"})")
                                 << QString();
        QTest::newRow("data not an object")
            << 200 << QByteArray(R"({"code":0,"data":"access_token"})") << QString();
        QTest::newRow("token as number")
            << 200 << QByteArray(R"({"code":0,"data":{"access_token":42}})") << QString();
        QTest::newRow("not JSON") << 200 << QByteArray("access_token=X") << QString();
        QTest::newRow("top level array")
            << 200 << QByteArray(R"([{"data":{"access_token":"X"}}])") << QString();
        QTest::newRow("error status with a valid body")
            << 500 << QByteArray(R"({"code":0,"data":{"access_token":"X"}})") << QString();
        // Eight MiB of opening braces: the second already stands where a key or a closing brace
        // must be, so the body is invalid however long it is.
        QTest::newRow("huge garbage body") << 200 << QByteArray(8 * 1024 * 1024, '{') << QString();
    }

    void replyAcceptance()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, token);
        replyToken(body, status);

        TarnOperationMessageService& service = m_fixture->startService();
        service.requestAccessToken();
        QCOMPARE(ServiceInternals::accessToken(service), token);
        QCOMPARE(m_fixture->server.requestCount(), 1);

        // A held token is never requested again; a missing one is.
        service.requestAccessToken();
        // An accepted token leaves the count at 1 after the second call. A refused reply leaves
        // nothing held, so the second call goes out and makes it 2.
        QCOMPARE(m_fixture->server.requestCount(), token.isEmpty() ? 2 : 1);
    }

    void heldTokenIsKeptWhenTheServerChanges()
    {
        replyToken(R"({"code":0,"data":{"access_token":"FIRST"}})");
        TarnOperationMessageService& service = m_fixture->startService();
        service.requestAccessToken();
        QCOMPARE(ServiceInternals::accessToken(service), QStringLiteral("FIRST"));

        // Had either call below sent a request, the token would read SECOND or the count would
        // exceed 1.
        replyToken(R"({"code":0,"data":{"access_token":"SECOND"}})");
        service.requestAccessToken();
        service.requestAccessToken();
        QCOMPARE(ServiceInternals::accessToken(service), QStringLiteral("FIRST"));
        QCOMPARE(m_fixture->server.requestCount(), 1);
    }

    // The expected values are QNetworkReply error codes, not HTTP statuses: 404 is reported as 203
    // and 503 as 403.
    void waitReportsTheOutcome_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("error");

        QTest::newRow("success") << 200 << int(QNetworkReply::NoError);
        QTest::newRow("not found") << 404 << int(QNetworkReply::ContentNotFoundError);
        QTest::newRow("server error") << 503 << int(QNetworkReply::ServiceUnavailableError);
    }

    void waitReportsTheOutcome()
    {
        QFETCH(int, status);
        QFETCH(int, error);
        ScriptedReply reply;
        reply.status = status;
        reply.body = "body";
        m_fixture->server.setReply(QStringLiteral("GET"), QStringLiteral("/w"), reply);

        TarnOperationMessageService& service = m_fixture->startService();
        QNetworkReply* pending = ServiceInternals::networkManager(service)->get(
            QNetworkRequest(QUrl(m_fixture->server.url("/w"))));
        // No QNetworkReply error is negative, so a wait that never writes its result cannot pass
        // by accident.
        int result = -1;
        service.waitForReply(pending, result);
        QCOMPARE(result, error);
        // The reply is used again after the wait and deleted by the test, so waitForReply must
        // neither delete it nor take ownership.
        QVERIFY(pending->isFinished());

        // Waiting on a reply that is already over returns its outcome at once.
        int again = -1;
        // A finished reply does not emit finished() again. A wait that relied on the signal alone
        // would sit until its time-out and report 1000.
        service.waitForReply(pending, again);
        QCOMPARE(again, error);
        delete pending;
    }

    // The server here accepts a connection, reads what arrives and closes without answering. The
    // wait must report that error as it happens and not turn it into the time-out code.
    void closedConnectionIsAnErrorNotATimeout()
    {
        QTcpServer closer;
        QVERIFY(closer.listen(QHostAddress::LocalHost));
        connect(&closer, &QTcpServer::newConnection, &closer, [&closer] {
            // One newConnection signal can stand for several waiting connections, so the queue is
            // emptied each time.
            while (QTcpSocket* socket = closer.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                    // Input is drained first, since closing a TCP socket with unread data can
                    // reset the connection instead of ending it in order.
                    socket->readAll();
                    socket->disconnectFromHost();
                });
            }
        });
        m_fixture->configure({
            {QStringLiteral("OAuth2TokenServer"),
             QStringLiteral("http://127.0.0.1:%1/oauth/token").arg(closer.serverPort())},
        });

        TarnOperationMessageService& service = m_fixture->startService();
        QNetworkReply* pending = ServiceInternals::networkManager(service)->get(
            QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(closer.serverPort()))));
        int result = -1;
        service.waitForReply(pending, result);
        QCOMPARE(result, int(QNetworkReply::RemoteHostClosedError));
        delete pending;

        // The same closed connection seen through the token request: it must return and leave the
        // token empty.
        service.requestAccessToken();
        QVERIFY(ServiceInternals::accessToken(service).isEmpty());
    }

    void silentServerTimesOut()
    {
        // The answer comes 7000 ms after the request, well past the 5000 ms wait, so a time-out
        // and a late answer are easy to tell apart.
        replyToken(R"({"code":0,"data":{"access_token":"LATE"}})", 200, 7000);
        TarnOperationMessageService& service = m_fixture->startService();

        // Posted directly instead of through requestAccessToken, so that the test can see the
        // result code and the reply itself.
        QNetworkReply* pending = ServiceInternals::networkManager(service)->post(
            QNetworkRequest(QUrl(m_fixture->server.url("/oauth/token"))), QByteArray());
        int result = -1;
        QElapsedTimer waited;
        waited.start();
        service.waitForReply(pending, result);
        // The lower bound below allows a timer to fire up to 10 ms early; the upper one stays 100
        // ms short of the late answer.
        const qint64 elapsed = waited.elapsed();
        // The host's interface is frozen for this long: the full 5000 ms, and
        // not until the late answer.
        QVERIFY2(elapsed >= 4990 && elapsed < 6900, qPrintable(QString::number(elapsed)));
        // The code the pattern fetch and the hosts' logs know a time-out by.
        QCOMPARE(result, 1000);
        // A time-out ends only the wait. The request goes on, and what becomes of it is up to the
        // caller.
        QVERIFY(!pending->isFinished());
        // Deleting a running reply drops its request, so LATE has nowhere to arrive.
        delete pending;

        replyToken(R"({"code":0,"data":{"access_token":"NOW"}})");
        // One time-out must not stop the service from asking again.
        service.requestAccessToken();
        QCOMPARE(ServiceInternals::accessToken(service), QStringLiteral("NOW"));
    }
};

QTEST_MAIN(tst_TokenClient)
#include "tst_tokenclient.moc"
