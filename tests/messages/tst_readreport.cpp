/*
 * Checks the read report that the message service posts to /read: its form body, its Authorization
 * header, its log entries and how odd replies end. Each test sets up a ServiceFixture, configures
 * it and only then starts the service, because the service object comes from startService(). A
 * report is watched from two ends, through the service's own QNetworkReply and through the request
 * the test server recorded. Once the reply object has been released the answer has been dealt
 * with, so tests wait for that before they compare the logged reply.
 */
#include "service/TarnOperationMessageService.h"

#include "ServiceInternals.h"

#include "MessageTestSupport.h"
#include "ServiceFixture.h"
#include "TestDataLocation.h"
#include "TestHttpServer.h"

#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QtTest>

using namespace MessageTestSupport;

class tst_ReadReport : public QObject
{
    Q_OBJECT

private:
    // The default code 12345 encodes to MTIzNDU= in Base64, the value the wireFormat rows expect
    // in the header. LogEnable has to be on, since the tests read the service's log entries.
    static QVariantMap serverConfig(const TestHttpServer& server, const QString& code = "12345")
    {
        return {{"LogEnable", true},
                {"OperationMessageServer", server.baseUrl()},
                {"ReadReportCode", code}};
    }

    // Supplies the version that the report sends as cloudVer, so it has to run before the service
    // is asked to send. A failing QVERIFY returns only from this helper: the test is marked as
    // failed, but its caller runs on.
    static void writePackage(const TestDataLocation& location, const QString& version)
    {
        const QString dir = location.packageDir() + QStringLiteral("Quill/");
        QDir().mkpath(dir);
        QFile desc(dir + QStringLiteral("App.desc"));
        QVERIFY(desc.open(QIODevice::WriteOnly));
        desc.write("<App><Version>" + version.toUtf8() + "</Version></App>");
    }

    // The reply of the report just sent, watched until it is released.
    static QPointer<QNetworkReply> lastReply(TarnOperationMessageService& service)
    {
        // A QNetworkAccessManager is the parent of its replies and children are listed in the
        // order they were added, so the last one is the newest. Call it right after sending: once
        // the event loop runs, the reply may be finished and gone. Null means that no request was
        // started.
        const auto replies
            = ServiceInternals::networkManager(service)->findChildren<QNetworkReply*>();
        return replies.isEmpty() ? nullptr : replies.last();
    }

    static QStringList reportEntries(const TestDataLocation& location)
    {
        // The caret ties the match to the start of an entry, so an entry that merely mentions the
        // request further on isn't counted.
        return logEntries(location.messageRoot())
            .filter(QRegularExpression(QStringLiteral("^SendReadMessageRequest: ")));
    }

private slots:
    void wireFormat_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QVariantMap>("context");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("authorization");

        const QVariantMap context = {{"Account", "ann"},
                                     {"MossID", "u-7"},
                                     {"Version", "6.2.1"},
                                     {"Location", QString::fromUtf8("上海 & co")}};
        // Type 0 is sent as "open". The ampersand in the location has to arrive as %26, or it
        // would end the client field early; the Chinese characters stay plain UTF-8.
        QTest::newRow("open with context")
            << "m1" << context << 0 << "12345"
            << QString::fromUtf8("id=m1&gid=u-7&type=open&client={\"clientVer\":\"6.2.1\","
                                 "\"cloudVer\":\"6.1\",\"location\":\"上海 %26 co\"}&loch=true")
                   .toUtf8()
            << QByteArray("MTIzNDU=");
        // Without a context the fields keep their names and carry empty values. Only cloudVer is
        // filled, as it comes from the package description and not from the context.
        QTest::newRow("close without context")
            << "m1" << QVariantMap() << 2 << "12345"
            << QByteArray("id=m1&gid=&type=close&client={\"clientVer\":\"\",\"cloudVer\":\"6.1\","
                          "\"location\":\"\"}&loch=true")
            << QByteArray("MTIzNDU=");
        // A type outside the known numbers leaves the field empty but still sends the report. Four
        // bytes of code leave one over after a group of three, so Base64 fills up with two equal
        // signs, where the five bytes of 12345 need one.
        QTest::newRow("unknown type, code needing fill")
            << "m1" << context << 7 << "1234"
            << QString::fromUtf8("id=m1&gid=u-7&type=&client={\"clientVer\":\"6.2.1\","
                                 "\"cloudVer\":\"6.1\",\"location\":\"上海 %26 co\"}&loch=true")
                   .toUtf8()
            << QByteArray("MTIzNA==");
        // An empty code encodes to an empty value, and the test still expects the header to be set
        // on the request.
        QTest::newRow("empty access code")
            << "m1" << QVariantMap() << 1 << ""
            << QByteArray("id=m1&gid=&type=click&client={\"clientVer\":\"\",\"cloudVer\":\"6.1\","
                          "\"location\":\"\"}&loch=true")
            << QByteArray();
        // Only what would break the form or the JSON is escaped; every other
        // character, "-", "/", ":", "?" and non-ASCII included, goes as it is.
        const QVariantMap hostile = {{"MossID", "u-7&type=click"},
                                     {"Version", "6.2\"},\"cloudVer\":\"9"},
                                     {"Location", QString::fromUtf8("50% + 1 = 2 \\ 上/海?\n")}};
        // Two kinds of escaping meet here. A quote in the version becomes \" and so stays inside
        // its JSON string, while & and = become %26 and %3D and so stay inside their form field.
        // The id "m1&id=m2" therefore arrives as one field, id=m1%26id%3Dm2.
        QTest::newRow("values that would forge fields")
            << "m1&id=m2" << hostile << 0 << "12345"
            << QString::fromUtf8("id=m1%26id%3Dm2&gid=u-7%26type%3Dclick&type=open&client={"
                                 "\"clientVer\":\"6.2\\\"},\\\"cloudVer\\\":\\\"9\","
                                 "\"cloudVer\":\"6.1\","
                                 "\"location\":\"50%25 %2B 1 %3D 2 \\\\ 上/海?\\n\"}&loch=true")
                   .toUtf8()
            << QByteArray("MTIzNDU=");
    }

    void wireFormat()
    {
        QFETCH(QString, id);
        QFETCH(QVariantMap, context);
        QFETCH(int, type);
        QFETCH(QString, code);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, authorization);
        ServiceFixture fixture;
        writePackage(fixture.location, "6.1");
        const QByteArray answer = "{\"code\":0,\"msg\":\"ok\",\"data\":{\"result\":true}}";
        ScriptedReply reply;
        reply.body = answer;
        fixture.server.setReply("POST", "/read", reply);
        fixture.configure(serverConfig(fixture.server, code));
        TarnOperationMessageService& service = fixture.startService();
        service.setContext(context);

        service.sendReadMessageRequest(id, type);
        // Fetched before the event loop gets a turn, while the reply is sure to exist still.
        const QPointer<QNetworkReply> pending = lastReply(service);
        QVERIFY(pending);
        // Qt sends a header that is set, even to the empty value, and drops an unset one.
        QVERIFY(pending->request().hasRawHeader("Authorization"));
        QCOMPARE(pending->request().rawHeader("Authorization"), authorization);

        QTRY_COMPARE(fixture.server.requestCount(), 1);
        const RecordedRequest request = fixture.server.requests().first();
        QCOMPARE(request.method, QStringLiteral("POST"));
        QCOMPARE(request.path, QStringLiteral("/read"));
        // The fields travel in the body alone. The log entry compared below joins address and body
        // with a "?", but that is only how it is written down.
        QVERIFY(request.rawQuery.isEmpty());
        QCOMPARE(request.body, body);
        // The test server drops headers with empty values, so only a set code can be seen.
        QCOMPARE(request.hasHeader("Authorization"), !authorization.isEmpty());
        QCOMPARE(request.header("Authorization"), authorization);
        QCOMPARE(request.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));

        QTRY_VERIFY(pending.isNull());
        // The whole log is compared, in order, so an additional entry fails the test as well.
        // Waiting for the release first makes sure that the reply entry has been written.
        QCOMPARE(logEntries(fixture.location.messageRoot()),
                 QStringList({"MessageRoot: " + fixture.location.messageRoot()
                                  + "    UserMessageDir: " + ServiceInternals::userDir(service),
                              "SendReadMessageRequest: " + fixture.server.url("/read") + "?"
                                  + QString::fromUtf8(body),
                              "ReadMessageReply: " + QString::fromUtf8(answer)}));
    }

    // An empty type means that no report may go out. Matching is by exact case, so "Click" sends
    // nothing, and "open" is refused here although sendReadMessageRequest knows it as a type.
    void popupActions_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("type");
        QTest::newRow("click") << "click"
                               << "click";
        QTest::newRow("close") << "close"
                               << "close";
        QTest::newRow("capital Click") << "Click"
                                       << "";
        QTest::newRow("open is no popup action") << "open"
                                                 << "";
        QTest::newRow("empty") << ""
                               << "";
    }

    void popupActions()
    {
        QFETCH(QString, action);
        QFETCH(QString, type);
        ServiceFixture fixture;
        fixture.configure(serverConfig(fixture.server));
        TarnOperationMessageService& service = fixture.startService();

        // The slot is called by name, and invokeMethod returns false when name or argument types
        // no longer fit. Within one thread the call is direct, so the log can be checked on the
        // next line.
        QVERIFY(QMetaObject::invokeMethod(&service, "slotHandlePopupAction", Q_ARG(QString, "m1"),
                                          Q_ARG(QString, action)));
        QCOMPARE(reportEntries(fixture.location).size(), type.isEmpty() ? 0 : 1);
        // A report sent afterwards shows that nothing went out before it.
        service.sendReadMessageRequest("after", 0);
        // At least the expected number is awaited, not exactly that number; a surplus request then
        // shows up in the list comparison below.
        QTRY_VERIFY(fixture.server.requests().size() >= (type.isEmpty() ? 1 : 2));
        QTRY_VERIFY(
            ServiceInternals::networkManager(service)->findChildren<QNetworkReply*>().isEmpty());

        QStringList sent;
        for (const RecordedRequest& r : fixture.server.requests()) {
            const QList<QByteArray> fields = r.body.split('&');
            // A body starts id=..&gid=..&type=.., so fields 0 and 2 are the id and the type.
            sent << QString::fromUtf8(fields.at(0) + "&" + fields.at(2));
        }
        // Two requests may reach the server over separate connections in either order, so both
        // lists are sorted before they are compared.
        sent.sort();
        QStringList expected = {"id=after&type=open"};
        if (!type.isEmpty())
            expected << "id=m1&type=" + type;
        expected.sort();
        QCOMPARE(sent, expected);
    }

    // The body is logged as it came, whatever the status and whether or not it parses; only an
    // empty body leaves no entry.
    void replies_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("logged");
        QTest::newRow("not JSON") << 200 << QByteArray("<html>busy</html>") << true;
        QTest::newRow("error status with a body") << 500 << QByteArray("{\"code\":5}") << true;
        QTest::newRow("no body") << 200 << QByteArray() << false;
        QTest::newRow("JSON of other types")
            << 200 << QByteArray("{\"code\":\"x\",\"msg\":1,\"data\":[true]}") << true;
    }

    void replies()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, logged);
        ServiceFixture fixture;
        ScriptedReply reply;
        reply.status = status;
        reply.body = body;
        fixture.server.setReply("POST", "/read", reply);
        fixture.configure(serverConfig(fixture.server));
        TarnOperationMessageService& service = fixture.startService();

        service.sendReadMessageRequest("m1", 0);
        const QPointer<QNetworkReply> pending = lastReply(service);
        QVERIFY(pending);
        QTRY_VERIFY(pending.isNull());
        const QStringList replies
            = logEntries(fixture.location.messageRoot())
                  .filter(QRegularExpression(QStringLiteral("^ReadMessageReply: ")));
        QCOMPARE(replies,
                 logged ? QStringList({"ReadMessageReply: " + QString::fromUtf8(body)})
                        : QStringList());
    }

    // With no server configured the address shrinks to "/read". The request can't reach a host,
    // yet it still yields a reply object, which has to be released like any other, and the attempt
    // is logged once.
    void emptyServerAddress()
    {
        ServiceFixture fixture;
        fixture.configure({{"LogEnable", true}});
        TarnOperationMessageService& service = fixture.startService();

        service.sendReadMessageRequest("m1", 0);
        const QPointer<QNetworkReply> pending = lastReply(service);
        QVERIFY(pending);
        QTRY_VERIFY(pending.isNull());
        const QStringList entries = reportEntries(fixture.location);
        QCOMPARE(entries.size(), 1);
        QVERIFY(entries.first().startsWith("SendReadMessageRequest: /read?id=m1&"));
    }
};

QTEST_GUILESS_MAIN(tst_ReadReport)
#include "tst_readreport.moc"
