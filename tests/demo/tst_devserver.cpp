// tarn-devserver as a process: its refusals at start-up, its answers and
// error statuses, and its request log.

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSettings>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <vector>

#include <memory>
#include <vector>

namespace {

// Runs the development server as a child process and checks it from outside: over HTTP, through
// its output and exit codes, in its log file and in a headless browser. Setup starts one shared
// server, learns its address from the first line it prints and its credentials from the
// configuration it writes, then fetches a token that later requests carry. The log test counts on
// that token request being the first entry. Start-up tests launch servers of their own on copied
// content. Report counts add up in the shared server, so the flood of ids comes after the browser
// test.
struct Answer
{
    // Stays 0 when no reply finishes in time or the reply has no HTTP status, so a comparison with
    // a real status fails.
    int status = 0;
    // Empty when the reply is not a JSON object.
    QJsonObject body;
};

// QFile::copy refuses to overwrite, so an older copy is removed first. This matters where two rows
// fill the same folder, as in printsTheAddressItListensOn.
bool copyFile(const QString& from, const QString& to)
{
    QFile::remove(to);
    return QFile::copy(from, to);
}

// A QVERIFY that fails in here marks the running test as failed but returns from this helper only.
// The file is flushed and closed when it goes out of scope.
void writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

} // namespace

// The members hold what initTestCase learns from the shared server. Qt Test runs no test function
// when initTestCase fails, so the tests can rely on these values being set.
class tst_DevServer : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs initTestCase first, cleanupTestCase last and the other slots in the order
    // declared here; a slot ending in _data supplies the rows of its namesake. Moving a slot
    // therefore changes which requests the shared server has already seen.
    void initTestCase();
    void cleanupTestCase();

    void refusesToStart_data();
    void refusesToStart();
    void answers_data();
    void answers();
    void filesStayInsideTheirFolder();
    void logHoldsEveryRequestWithoutSecrets();
    void reportViewInBrowser();
    void reportViewBoundsWhatClientsSend();
    void printsTheAddressItListensOn_data();
    void printsTheAddressItListensOn();
    void firstRequestsAtOnce();

private:
    // A copy of the demo's content that a test may spoil.
    QString makeContent(const QString& name);
    Answer request(const QByteArray& method, const QString& pathAndQuery,
                   const QList<QPair<QByteArray, QByteArray>>& headers, const QByteArray& body);

    QTemporaryDir m_work;
    QProcess m_server;
    // Scheme, host and port without a trailing slash, so the paths appended to it begin with one.
    QString m_base;
    QString m_log;
    QString m_clientId;
    QString m_clientSecret;
    // Clients send it in base64 as the whole Authorization value, with no scheme word before it.
    QString m_readCode;
    QString m_token;
    QNetworkAccessManager m_network;
};

// Copies the sample settings, the patterns and two served files into a folder of that name under
// m_work and returns its path. A second call with the same name puts these files back but leaves
// anything else in the folder alone.
QString tst_DevServer::makeContent(const QString& name)
{
    const QString dir = m_work.filePath(name);
    QDir().mkpath(dir + QStringLiteral("/files"));
    const QString samples = QStringLiteral(TARN_DEMO_SAMPLES);
    copyFile(samples + QStringLiteral("/devserver.ini"), dir + QStringLiteral("/devserver.ini"));
    copyFile(samples + QStringLiteral("/patterns.json"), dir + QStringLiteral("/patterns.json"));
    copyFile(samples + QStringLiteral("/files/query-tip.png"),
             dir + QStringLiteral("/files/query-tip.png"));
    copyFile(samples + QStringLiteral("/files/reports-tip.html"),
             dir + QStringLiteral("/files/reports-tip.html"));
    return dir;
}

void tst_DevServer::initTestCase()
{
    QVERIFY(m_work.isValid());
    const QString content = makeContent(QStringLiteral("served"));
    // Nothing has created host/Config yet, so the server has to make the folder as well as the
    // file.
    const QString hostConfig
        = m_work.filePath(QStringLiteral("host/Config/OperationServerConfig.ini"));
    m_log = m_work.filePath(QStringLiteral("requests.jsonl"));
    // No --port is given, so the test knows the port only from the line the server prints.
    m_server.start(QStringLiteral(TARN_DEVSERVER_PATH),
                   {QStringLiteral("--content"), content, QStringLiteral("--log"), m_log,
                    QStringLiteral("--host-config"), hostConfig});
    QVERIFY(m_server.waitForStarted(10000));
    // Waits in the event loop for the first line. A server that exits ends the wait early, and the
    // prefix check below then fails with what was read, instead of the full 15 s going by.
    QTRY_VERIFY_WITH_TIMEOUT(m_server.canReadLine() || m_server.state() == QProcess::NotRunning,
                             15000);
    const QString first = QString::fromUtf8(m_server.readLine()).trimmed();
    QVERIFY2(first.startsWith(QLatin1String("listening on http://127.0.0.1:")), qPrintable(first));
    m_base = first.mid(QStringLiteral("listening on ").size());

    // Everything the module needs comes from the configuration the server wrote.
    QSettings config(hostConfig, QSettings::IniFormat);
    QCOMPARE(config.value(QStringLiteral("OAuth2TokenServer")).toString(),
             m_base + QStringLiteral("/oauth2/token"));
    QCOMPARE(config.value(QStringLiteral("OperationMessageServer")).toString(),
             m_base + QStringLiteral("/message"));
    QCOMPARE(config.value(QStringLiteral("PrecisePushServer")).toString(),
             m_base + QStringLiteral("/pattern/solution"));
    QCOMPARE(config.value(QStringLiteral("PrecisePushLogServer")).toString(),
             m_base + QStringLiteral("/pattern/usage"));
    m_clientId = config.value(QStringLiteral("OAuth2ClientId")).toString();
    m_clientSecret = config.value(QStringLiteral("OAuth2ClientSecret")).toString();
    m_readCode = config.value(QStringLiteral("ReadReportCode")).toString();
    QVERIFY(!m_clientId.isEmpty() && !m_clientSecret.isEmpty() && !m_readCode.isEmpty());

    // Basic authorization is id:secret in base64. This is the first request the shared server
    // gets, which logHoldsEveryRequestWithoutSecrets relies on. The token lies inside the data
    // object of the answer, not at its top level.
    const Answer token = request(
        "POST", QStringLiteral("/oauth2/token"),
        {{"Authorization", "Basic " + (m_clientId + ':' + m_clientSecret).toUtf8().toBase64()},
         {"Content-Type", "application/x-www-form-urlencoded"}},
        "grant_type=client_credentials");
    QCOMPARE(token.status, 200);
    m_token = token.body.value(QStringLiteral("data"))
                  .toObject()
                  .value(QStringLiteral("access_token"))
                  .toString();
    QVERIFY(!m_token.isEmpty());
}

void tst_DevServer::cleanupTestCase()
{
    // Does nothing when the server never started or has already gone. Otherwise a request to
    // terminate must lead to an orderly exit with code 0, not to death by the signal.
    if (m_server.state() != QProcess::NotRunning) {
        m_server.terminate();
        QVERIFY(m_server.waitForFinished(10000));
        QCOMPARE(m_server.exitStatus(), QProcess::NormalExit);
        QCOMPARE(m_server.exitCode(), 0);
    }
}

// Sends one request and waits in the event loop until it finishes or 10 s pass. Replies with a
// status such as 401 or 404 finish too and keep their body, so refusals are read like successes. A
// body that is not a JSON object is lost here; a caller that needs one has to fetch it directly.
Answer tst_DevServer::request(const QByteArray& method, const QString& pathAndQuery,
                              const QList<QPair<QByteArray, QByteArray>>& headers,
                              const QByteArray& body)
{
    QNetworkRequest req(QUrl(m_base + pathAndQuery));
    for (const auto& header : headers)
        req.setRawHeader(header.first, header.second);
    std::unique_ptr<QNetworkReply> reply(m_network.sendCustomRequest(req, method, body));
    // Attached after sending but before the event loop runs again, so the signal is not missed.
    QSignalSpy finished(reply.get(), &QNetworkReply::finished);
    Answer answer;
    if (!finished.wait(10000))
        return answer;
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.body = QJsonDocument::fromJson(reply->readAll()).object();
    return answer;
}

void tst_DevServer::refusesToStart_data()
{
    // Which part of the copied content to damage; left empty, the content stays whole and the
    // arguments cause the refusal.
    QTest::addColumn<QString>("spoil");
    QTest::addColumn<QStringList>("extraArguments");
    // 1 goes with faulty content, 2 with a malformed option, 3 with a port already in use.
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");

    // The empty argument is a placeholder: refusesToStart fills in the shared server's port, which
    // is taken while that server runs.
    QTest::newRow("busy port") << QString() << QStringList {QStringLiteral("--port"), QString()}
                               << 3 << QStringLiteral("the port is busy");
    QTest::newRow("patterns not JSON") << QStringLiteral("patterns.json={\"patterns\": [")
                                       << QStringList() << 1 << QStringLiteral("is not valid JSON");
    // The only entry has the other members and lacks just desc, so nothing else in it can cause
    // the refusal. The message counts entries from 1.
    QTest::newRow("pattern without desc")
        << QStringLiteral("patterns.json={\"patterns\": [{\"patternId\": \"A\", "
                          "\"patternVersion\": \"1\", \"value\": \"v\", \"touchChannel\": 1}]}")
        << QStringList() << 1 << QStringLiteral("entry 1 has no text \"desc\"");
    QTest::newRow("patterns not a list") << QStringLiteral("patterns.json=[]") << QStringList() << 1
                                         << QStringLiteral("has no \"patterns\" array");
    QTest::newRow("settings without secret")
        << QStringLiteral("devserver.ini=[General]\nClientId=a\nReadReportCode=1\n")
        << QStringList() << 1 << QStringLiteral("has no ClientSecret");
    QTest::newRow("settings missing") << QStringLiteral("devserver.ini") << QStringList() << 1
                                      << QStringLiteral("cannot read the configuration");
    QTest::newRow("no files folder")
        << QStringLiteral("files") << QStringList() << 1 << QStringLiteral("has no files/ folder");
    QTest::newRow("port not a number")
        << QString() << QStringList {QStringLiteral("--port"), QStringLiteral("x")} << 2
        << QStringLiteral("invalid port");
}

void tst_DevServer::refusesToStart()
{
    QFETCH(QString, spoil);
    QFETCH(QStringList, extraArguments);
    QFETCH(int, exitCode);
    QFETCH(QString, message);

    // Named after the row, so each row spoils a folder of its own.
    const QString content = makeContent(QString::fromLatin1(QTest::currentDataTag()));
    // "name=content" rewrites a file; a bare name removes the file or folder.
    if (!spoil.isEmpty()) {
        // For patterns.json=[] the name is patterns.json and the content is []. The content is
        // everything after the first equals sign, so the settings row keeps those in its own
        // lines, as in ClientId=a.
        const QString name = spoil.section(QLatin1Char('='), 0, 0);
        // QFile::remove does not delete folders. For the bare name files it fails, and the folder
        // is then removed with its contents.
        if (spoil.contains(QLatin1Char('=')))
            writeFile(content + QLatin1Char('/') + name,
                      spoil.section(QLatin1Char('='), 1).toUtf8());
        else if (!QFile::remove(content + QLatin1Char('/') + name))
            QVERIFY(QDir(content + QLatin1Char('/') + name).removeRecursively());
    }
    for (QString& argument : extraArguments) {
        // The part after the last colon of m_base is the port alone.
        if (argument.isEmpty())
            argument = m_base.section(QLatin1Char(':'), -1);
    }

    QProcess server;
    server.start(QStringLiteral(TARN_DEVSERVER_PATH),
                 QStringList {QStringLiteral("--content"), content} + extraArguments);
    QVERIFY(server.waitForFinished(10000));
    QCOMPARE(server.exitStatus(), QProcess::NormalExit);
    QCOMPARE(server.exitCode(), exitCode);
    // A server that refuses must leave stdout empty, because that is where a caller waits for the
    // address line. The reason goes to stderr as a single line, hence exactly one newline.
    QCOMPARE(server.readAllStandardOutput(), QByteArray());
    const QString error = QString::fromLocal8Bit(server.readAllStandardError());
    QCOMPARE(error.count(QLatin1Char('\n')), 1);
    QVERIFY2(error.startsWith(QLatin1String("tarn-devserver: ")) && error.contains(message),
             qPrintable(error));
}

void tst_DevServer::answers_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("authorization"); // "TOKEN" stands for the live bearer token
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    // An object of {} asks for nothing beyond the status and the usual error members. An empty
    // value is different: it makes answers() take the branch for the HTML page.
    QTest::addColumn<QByteArray>("expected"); // members the JSON answer must hold

    const QByteArray basic = "Basic "
        + QByteArray("demo0client0id0000000000000000a1:demo0client0secret00000000000b2").toBase64();
    // The client field is raw JSON, not percent-encoded. It has no ampersand or equals sign
    // inside, so it stays one form field.
    const QByteArray readBody = "id=m1&gid=10001&type=open&client={\"clientVer\":\"6.2\","
                                "\"cloudVer\":\"\",\"location\":\"Dublin\"}&loch=true";
    const QString pattern = QStringLiteral(
        "/pattern/solution?patternId=EXPORT-LAYOUT-002&patternVersion=1&deviceId=D");
    const QString usage
        = QStringLiteral("/pattern/usage?patternId=EXPORT-LAYOUT-002&patternVersion=1&deviceId=D");

    QTest::newRow("token, right client")
        << QByteArray("POST") << QStringLiteral("/oauth2/token") << basic
        << QByteArray("grant_type=client_credentials") << 200
        << QByteArray(R"({"code":0,"data":{"token_type":"bearer","expires_in":7200}})");
    QTest::newRow("token, wrong secret")
        << QByteArray("POST") << QStringLiteral("/oauth2/token")
        << "Basic " + QByteArray("demo0client0id0000000000000000a1:nope").toBase64()
        << QByteArray("grant_type=client_credentials") << 401
        << QByteArray(R"({"error":"invalid_client"})");
    QTest::newRow("token, no client") << QByteArray("POST") << QStringLiteral("/oauth2/token")
                                      << QByteArray() << QByteArray("grant_type=client_credentials")
                                      << 401 << QByteArray(R"({"error":"invalid_client"})");
    QTest::newRow("token, other grant") << QByteArray("POST") << QStringLiteral("/oauth2/token")
                                        << basic << QByteArray("grant_type=password") << 400
                                        << QByteArray(R"({"error":"unsupported_grant_type"})");
    QTest::newRow("read, right code")
        << QByteArray("POST") << QStringLiteral("/message/read") << QByteArray("NTI3MTk=")
        << readBody << 200 << QByteArray(R"({"code":0,"msg":"ok","data":{"result":true}})");
    QTest::newRow("read, no code") << QByteArray("POST") << QStringLiteral("/message/read")
                                   << QByteArray() << readBody << 401 << QByteArray("{}");
    QTest::newRow("read, wrong code")
        << QByteArray("POST") << QStringLiteral("/message/read") << QByteArray("MTIzNDU=")
        << readBody << 403 << QByteArray("{}");
    // The code is the one accepted above, so the 400 is due to the type: opened instead of open.
    QTest::newRow("read, unknown type")
        << QByteArray("POST") << QStringLiteral("/message/read") << QByteArray("NTI3MTk=")
        << QByteArray("id=m1&type=opened") << 400 << QByteArray("{}");
    // Here data is an array and is compared whole, so its single entry must have exactly these
    // three members. SERVER gives way to the running server's address before the comparison.
    QTest::newRow("pattern, live token")
        << QByteArray("GET") << pattern << QByteArray("Bearer TOKEN") << QByteArray() << 200
        << QByteArray(R"({"code":200,"data":[{"touchChannel":2,
                      "value":"SERVER/files/guide.html#export",
                      "desc":"Exports can keep your page layout. See how."}]})");
    QTest::newRow("pattern, no token")
        << QByteArray("GET") << pattern << QByteArray() << QByteArray() << 401 << QByteArray("{}");
    // A scheme with nothing after it must count as no token at all.
    QTest::newRow("pattern, empty bearer") << QByteArray("GET") << pattern << QByteArray("Bearer ")
                                           << QByteArray() << 401 << QByteArray("{}");
    QTest::newRow("pattern, unknown token")
        << QByteArray("GET") << pattern << QByteArray("Bearer 0123abcd") << QByteArray() << 401
        << QByteArray("{}");
    // The token is live, so the 404 concerns the id; the answer still carries data, as an empty
    // array.
    QTest::newRow("pattern, unknown id")
        << QByteArray("GET")
        << QStringLiteral("/pattern/solution?patternId=NONE&patternVersion=1&deviceId=D")
        << QByteArray("Bearer TOKEN") << QByteArray() << 404
        << QByteArray(R"({"code":404,"data":[]})");
    QTest::newRow("usage, live token") << QByteArray("PUT") << usage << QByteArray("Bearer TOKEN")
                                       << QByteArray() << 200 << QByteArray(R"({"code":200})");
    QTest::newRow("usage, no token")
        << QByteArray("PUT") << usage << QByteArray() << QByteArray() << 401 << QByteArray("{}");
    QTest::newRow("page with the server's address")
        << QByteArray("GET") << QStringLiteral("/files/reports-tip.html") << QByteArray()
        << QByteArray() << 200 << QByteArray();
    QTest::newRow("unknown path") << QByteArray("GET") << QStringLiteral("/nothing/here")
                                  << QByteArray() << QByteArray() << 404
                                  << QByteArray(R"({"code":404})");
}

void tst_DevServer::answers()
{
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(QByteArray, authorization);
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(QByteArray, expected);

    QList<QPair<QByteArray, QByteArray>> headers;
    // Bearer TOKEN becomes the token fetched in initTestCase; values without that word go out
    // unchanged.
    if (!authorization.isEmpty())
        headers.append(qMakePair(QByteArray("Authorization"),
                                 authorization.replace("TOKEN", m_token.toUtf8())));
    if (method == "POST")
        headers.append(
            qMakePair(QByteArray("Content-Type"), QByteArray("application/x-www-form-urlencoded")));

    // The page is HTML, which request() would drop, so it is fetched directly. The placeholder in
    // the page must have given way to the address this server really has, including its port.
    if (expected.isEmpty()) {
        QNetworkRequest req(QUrl(m_base + path));
        std::unique_ptr<QNetworkReply> reply(m_network.get(req));
        QSignalSpy finished(reply.get(), &QNetworkReply::finished);
        QVERIFY(finished.wait(10000));
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), status);
        const QByteArray page = reply->readAll();
        QVERIFY(page.contains("href=\"" + m_base.toUtf8() + "/files/guide.html#reports\""));
        QVERIFY(!page.contains("{{SERVER}}"));
        return;
    }

    const Answer answer = request(method, path, headers, body);
    QCOMPARE(answer.status, status);
    const QJsonObject want
        = QJsonDocument::fromJson(QByteArray(expected).replace("SERVER", m_base.toUtf8())).object();
    // Walks the wanted members, not the received ones, so extra members are allowed. In the token
    // row, data also holds access_token, which the row does not list and which is therefore not
    // compared. A missing member reads as undefined and fails the comparison.
    for (auto it = want.begin(); it != want.end(); ++it) {
        QJsonValue got = answer.body.value(it.key());
        QJsonValue wanted = it.value();
        if (wanted.isObject()) {
            // Nested objects: only the listed members count.
            const QJsonObject gotObject = got.toObject();
            const QJsonObject wantObject = wanted.toObject();
            for (auto inner = wantObject.begin(); inner != wantObject.end(); ++inner)
                QCOMPARE(gotObject.value(inner.key()), inner.value());
        } else {
            QCOMPARE(got, wanted);
        }
    }
    // Whatever a row lists, an error answer must repeat its status as code and explain itself in
    // msg. Rows with {} thus still check the form of the answer.
    if (status >= 400) {
        QCOMPARE(answer.body.value(QStringLiteral("code")).toInt(), status);
        QVERIFY(!answer.body.value(QStringLiteral("msg")).toString().isEmpty());
    }
}

// devserver.ini does exist one level above files/, so a server that followed the dots would find
// it. The 404 is therefore a refusal and not the result of a missing file.
void tst_DevServer::filesStayInsideTheirFolder()
{
    // Sent raw, since Qt would resolve the dots before sending.
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(m_base.section(':', -1).toInt()));
    QVERIFY(socket.waitForConnected(10000));
    socket.write(
        "GET /files/../devserver.ini HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    QByteArray answer;
    // Connection: close makes the server hang up after its answer, which ends the loop. The
    // readAll() after it collects bytes that arrived together with the hang-up.
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(10000))
        answer += socket.readAll();
    answer += socket.readAll();
    QVERIFY2(answer.startsWith("HTTP/1.1 404"), answer.constData());
    QVERIFY(!answer.contains("ClientSecret"));
}

// Sends one known request and reads the log while the server is still running. The entry must be
// in the file by the time the answer arrives, since nothing here waits for it, and no other
// request may come in between, since the last entry is taken to be this one.
void tst_DevServer::logHoldsEveryRequestWithoutSecrets()
{
    const Answer answer
        = request("GET",
                  QStringLiteral("/pattern/solution?patternId=WALL-HEIGHT-001&patternVersion=3"
                                 "&deviceId=DEV%201"),
                  {{"Authorization", "Bearer " + m_token.toUtf8()}}, QByteArray());
    QCOMPARE(answer.status, 200);

    QFile file(m_log);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray content = file.readAll();
    // Searches the raw text of the whole file, so a secret is found in whatever member or entry it
    // turns up.
    QVERIFY(!content.contains(m_token.toUtf8()));
    QVERIFY(!content.contains(m_clientSecret.toUtf8()));
    QVERIFY(!content.contains(QByteArray("NTI3MTk=")));

    QList<QJsonObject> entries;
    for (const QByteArray& line : content.split('\n')) {
        // The newline at the end of the log leaves an empty last piece, which is no entry.
        if (line.isEmpty())
            continue;
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(line, &error);
        QVERIFY2(document.isObject(), line.constData());
        entries.append(document.object());
    }
    // Two is the least when this slot runs alone: the token request of initTestCase and the one
    // above. In a full run the earlier tests add theirs.
    QVERIFY(entries.size() >= 2);
    const QJsonObject last = entries.last();
    QCOMPARE(last.value(QStringLiteral("event")).toString(), QStringLiteral("pattern"));
    QCOMPARE(last.value(QStringLiteral("method")).toString(), QStringLiteral("GET"));
    QCOMPARE(last.value(QStringLiteral("path")).toString(), QStringLiteral("/pattern/solution"));
    // The query is logged as sent, while params holds decoded values: DEV%201 here is DEV 1 there.
    QCOMPARE(last.value(QStringLiteral("query")).toString(),
             QStringLiteral("patternId=WALL-HEIGHT-001&patternVersion=3&deviceId=DEV%201"));
    QCOMPARE(last.value(QStringLiteral("params")).toObject().value(QStringLiteral("deviceId")),
             QJsonValue(QStringLiteral("DEV 1")));
    QCOMPARE(last.value(QStringLiteral("status")).toInt(), 200);
    // The scheme stays readable and only the token behind it is masked.
    QCOMPARE(last.value(QStringLiteral("headers"))
                 .toObject()
                 .value(QStringLiteral("Authorization"))
                 .toString(),
             QStringLiteral("Bearer [redacted]"));
    // The token request of initTestCase is the first entry.
    QCOMPARE(entries.first().value(QStringLiteral("event")).toString(), QStringLiteral("token"));
    QCOMPARE(entries.first().value(QStringLiteral("body")).toString(),
             QStringLiteral("grant_type=client_credentials"));
}

// Sends a few reports, lets headless Chromium render the server's page and looks for the matching
// rows in the resulting DOM, then compares the counts in /stats. The ids are used by no other
// test, so the totals are exact even though the shared server has counted other reports before.
void tst_DevServer::reportViewInBrowser()
{
    const QString chromium = QStringLiteral(TARN_CHROMIUM_PATH);
    if (chromium.isEmpty())
        QSKIP("chromium is not installed (scripts/ensure-deps.sh installs it)");

    const QByteArray code = m_readCode.toUtf8().toBase64();
    // Contains an equals sign of its own and goes out unencoded, so the server has to split the
    // field at the first one for the whole id to arrive.
    const QByteArray hostileId = R"(<b id="injected">x</b>)";
    const QList<QPair<QByteArray, QByteArray>> reports {{"view-a", "open"},
                                                        {"view-a", "open"},
                                                        {"view-a", "click"},
                                                        {"view-b", "close"},
                                                        {hostileId, "open"}};
    for (const auto& report : reports) {
        const Answer answer = request(
            "POST", QStringLiteral("/message/read"),
            {{"Authorization", code}, {"Content-Type", "application/x-www-form-urlencoded"}},
            "id=" + report.first + "&type=" + report.second + "&loch=true");
        QCOMPARE(answer.status, 200);
    }
    // A refused report shows among the latest requests but is not counted.
    QCOMPARE(request("POST", QStringLiteral("/message/read"), {{"Authorization", "MTIzNDU="}},
                     "id=view-c&type=open")
                 .status,
             403);

    // A throwaway profile keeps the run apart from the user's own browser data.
    QTemporaryDir profile;
    QVERIFY(profile.isValid());
    QProcess browser;
    // --dump-dom prints the document as it stands after scripts have run, and the virtual time
    // budget first gives them up to 5000 ms of page time. --no-sandbox lets Chromium start as
    // root.
    browser.start(chromium,
                  {QStringLiteral("--headless"), QStringLiteral("--no-sandbox"),
                   QStringLiteral("--disable-gpu"),
                   QStringLiteral("--user-data-dir=") + profile.path(),
                   QStringLiteral("--virtual-time-budget=5000"), QStringLiteral("--dump-dom"),
                   m_base + QLatin1Char('/')});
    QVERIFY(browser.waitForFinished(60000));
    QCOMPARE(browser.exitCode(), 0);
    const QString dom = QString::fromUtf8(browser.readAllStandardOutput());

    const QString n = QStringLiteral("</td><td class=\"n\">");
    // Builds a table row as the DOM dump shows it: the id, then the open, click and close counts.
    // %2 is the cell border repeated between the values, and the three later arg() calls fill %3,
    // %4 and %5 in turn. For view-a, with two opens and one click, the counts read 2, 1, 0.
    auto row = [&n](const QString& id, int open, int click, int close) {
        return QStringLiteral("<tr><td>%1%2%3%2%4%2%5</td></tr>")
            .arg(id, n)
            .arg(open)
            .arg(click)
            .arg(close);
    };
    QVERIFY2(dom.contains(row(QStringLiteral("view-a"), 2, 1, 0)), qPrintable(dom));
    QVERIFY(dom.contains(row(QStringLiteral("view-b"), 0, 0, 1)));
    QVERIFY(!dom.contains(QLatin1String("<td>view-c</td>")));
    QVERIFY(dom.contains(QLatin1String("POST /message/read</td><td class=\"n bad\">403")));
    // Client text is shown as text, never as markup.
    QVERIFY(dom.contains(row(QStringLiteral("&lt;b id=\"injected\"&gt;x&lt;/b&gt;"), 1, 0, 0)));
    // Had the id been taken as markup, the dump would show a real b element with this attribute.
    QVERIFY(!dom.contains(QLatin1String("<b id=\"injected\"")));
    QVERIFY(dom.contains(QLatin1String("refreshes every 2 s")));

    // The same in JSON; the view's own requests are left out of it.
    QNetworkRequest statsRequest(QUrl(m_base + QStringLiteral("/stats")));
    std::unique_ptr<QNetworkReply> reply(m_network.get(statsRequest));
    QSignalSpy finished(reply.get(), &QNetworkReply::finished);
    QVERIFY(finished.wait(10000));
    const QJsonObject stats = QJsonDocument::fromJson(reply->readAll()).object();
    const QJsonArray messages = stats.value(QStringLiteral("messages")).toArray();
    // Gives open/click/close for an id, such as 2/1/0 for view-a, or a null string when the id has
    // no entry.
    const auto counts = [&messages](const QString& id) {
        for (const QJsonValue& message : messages) {
            if (message[QStringLiteral("id")] == id)
                return QStringLiteral("%1/%2/%3")
                    .arg(message[QStringLiteral("open")].toInt())
                    .arg(message[QStringLiteral("click")].toInt())
                    .arg(message[QStringLiteral("close")].toInt());
        }
        return QString();
    };
    QCOMPARE(counts(QStringLiteral("view-a")), QStringLiteral("2/1/0"));
    QCOMPARE(counts(QStringLiteral("view-c")), QString());
    QVERIFY(stats.value(QStringLiteral("requests"))[QStringLiteral("token")].toInt() >= 1);
    const QJsonArray latest = stats.value(QStringLiteral("latest")).toArray();
    // Starts as false, so a missing view-c entry fails the test just like one with another status.
    bool refusedSeen = false;
    for (const QJsonValue& entry : latest) {
        const QString target = entry[QStringLiteral("target")].toString();
        QVERIFY2(target != QLatin1String("/") && target != QLatin1String("/stats"),
                 qPrintable(target));
        if (entry[QStringLiteral("id")] == QLatin1String("view-c"))
            refusedSeen = entry[QStringLiteral("status")].toInt() == 403;
    }
    QVERIFY(refusedSeen);
}

// Sends 202 reports without waiting in between: flood-0 to flood-200, then one id of 5000
// characters. Afterwards the view must hold exactly 201 rows: 200 ids by name and one row,
// (further ids), that adds up the rest.
void tst_DevServer::reportViewBoundsWhatClientsSend()
{
    // Any client can send reports: a flood of ids and a huge one stay bounded.
    const QByteArray code = m_readCode.toUtf8().toBase64();
    // Owns the replies until the test ends; destroying one before it has finished would abort its
    // request.
    std::vector<std::unique_ptr<QNetworkReply>> replies;
    int finished = 0;
    for (int i = 0; i <= 201; ++i) {
        const QByteArray id = i == 201 ? QByteArray(5000, 'x') : "flood-" + QByteArray::number(i);
        QNetworkRequest req(QUrl(m_base + QStringLiteral("/message/read")));
        req.setRawHeader("Authorization", code);
        req.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
        replies.emplace_back(m_network.post(req, "id=" + id + "&type=open"));
        connect(replies.back().get(), &QNetworkReply::finished, this, [&finished] { ++finished; });
    }
    // Waits for the last reply, so that the statistics fetched below include the whole flood.
    QTRY_COMPARE_WITH_TIMEOUT(finished, int(replies.size()), 20000);

    std::unique_ptr<QNetworkReply> reply(
        m_network.get(QNetworkRequest(QUrl(m_base + QStringLiteral("/stats")))));
    QSignalSpy done(reply.get(), &QNetworkReply::finished);
    QVERIFY(done.wait(10000));
    const QJsonObject stats = QJsonDocument::fromJson(reply->readAll()).object();
    const QJsonArray messages = stats.value(QStringLiteral("messages")).toArray();
    QVERIFY2(messages.size() == 201, qPrintable(QString::number(messages.size())));
    int further = 0;
    for (const QJsonValue& message : messages) {
        // The two lists have different limits: an id may take 201 characters among the counts but
        // 200 among the latest requests. The id of 5000 characters may appear whole in neither.
        QVERIFY(message[QStringLiteral("id")].toString().size() <= 201);
        if (message[QStringLiteral("id")] == QLatin1String("(further ids)"))
            further = message[QStringLiteral("open")].toInt();
    }
    // 202 new ids for 200 places leave at least 2 over. Ids from earlier tests hold places too and
    // raise the number, so no exact value is expected.
    QVERIFY(further >= 2);
    for (const QJsonValue& entry : stats.value(QStringLiteral("latest")).toArray())
        QVERIFY(entry[QStringLiteral("id")].toString().size() <= 200);
}

void tst_DevServer::printsTheAddressItListensOn_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("firstLine"); // PORT stands for the port picked

    QTest::newRow("loopback") << QStringLiteral("127.0.0.1")
                              << QStringLiteral("listening on http://127.0.0.1:PORT");
    QTest::newRow("every address")
        << QStringLiteral("0.0.0.0")
        << QStringLiteral("listening on http://0.0.0.0:PORT (every address; from this machine "
                          "http://127.0.0.1:PORT)");
}

void tst_DevServer::printsTheAddressItListensOn()
{
    QFETCH(QString, host);
    QFETCH(QString, firstLine);

    QProcess server;
    server.start(QStringLiteral(TARN_DEVSERVER_PATH),
                 {QStringLiteral("--content"), makeContent(QStringLiteral("address")),
                  QStringLiteral("--host"), host});
    QVERIFY(server.waitForStarted(10000));
    QTRY_VERIFY_WITH_TIMEOUT(server.canReadLine() || server.state() == QProcess::NotRunning, 15000);
    const QString first = QString::fromUtf8(server.readLine()).trimmed();
    // Split at the colons, the line gives the words up to http, then the host, then the port. In
    // the second row that third part runs on with the remark in brackets, so it is cut at the
    // first space.
    const QString port = first.section(QLatin1Char(':'), 2, 2).section(QLatin1Char(' '), 0, 0);
    // The one port read from the line fills each PORT mark, so in the second row both addresses
    // must agree on it.
    QCOMPARE(first, QString(firstLine).replace(QStringLiteral("PORT"), port));

    // Reachable from this machine at the loopback address it names.
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(port.toInt()));
    QVERIFY(socket.waitForConnected(10000));
    // Drops the connection at once, so that no open client is left when the server is asked to
    // stop.
    socket.abort();
    server.terminate();
    QVERIFY(server.waitForFinished(10000));
}

// A fresh server's first requests arrive together, as a host's downloads do at its first load:
// each is answered and the server lives on. Two request threads formatting the server's first
// dates at once killed it now and then, so this takes many fresh servers.
void tst_DevServer::firstRequestsAtOnce()
{
    const QString content = makeContent(QStringLiteral("together"));
    constexpr int kServers = 30;
    constexpr int kRequests = 8;
    // A server has its first requests once in its life, so each round needs a new process: 30
    // rounds with 8 sockets make 240 requests.
    for (int round = 0; round < kServers; ++round) {
        QProcess server;
        server.start(QStringLiteral(TARN_DEVSERVER_PATH), {QStringLiteral("--content"), content});
        QVERIFY(server.waitForStarted(10000));
        QTRY_VERIFY_WITH_TIMEOUT(server.canReadLine() || server.state() == QProcess::NotRunning,
                                 15000);
        // The third word of the line is the address. A server that died early leaves an empty
        // line, and the host check below then fails.
        const QUrl base(
            QString::fromUtf8(server.readLine()).trimmed().section(QLatin1Char(' '), 2, 2));
        QCOMPARE(base.host(), QStringLiteral("127.0.0.1"));

        // Each request is written before its connection is up, so that all go out at once.
        std::vector<std::unique_ptr<QTcpSocket>> sockets;
        for (int i = 0; i < kRequests; ++i) {
            // Sockets are QObjects and can be neither copied nor moved, so the vector holds
            // pointers to them.
            sockets.push_back(std::make_unique<QTcpSocket>());
            sockets.back()->connectToHost(base.host(), quint16(base.port()));
            sockets.back()->write("GET /files/query-tip.png HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                  "Connection: close\r\n\r\n");
        }
        for (const auto& socket : sockets) {
            // The server closes each connection after its answer, so the unconnected state marks
            // the end of the exchange; bytes received before it stay readable. A connection that
            // was refused ends up in this state too but fails the next check for want of a 200.
            QTRY_VERIFY_WITH_TIMEOUT(socket->state() == QAbstractSocket::UnconnectedState, 15000);
            QVERIFY2(socket->readAll().startsWith("HTTP/1.1 200"),
                     server.readAllStandardError().constData());
        }
        // A server could answer all eight and still die afterwards, so its state is checked before
        // it is told to stop. The exit status below then tells an orderly end from a crash.
        QVERIFY2(server.state() == QProcess::Running, server.readAllStandardError().constData());
        server.terminate();
        QVERIFY(server.waitForFinished(10000));
        QCOMPARE(server.exitStatus(), QProcess::NormalExit);
    }
}

// Starts a core application, so the tests need no display, yet sockets and processes get their
// event loop. The include after it is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(tst_DevServer)
#include "tst_devserver.moc"
