// End to end, as a host: showPrecisePush requests through the built module loaded
// with QLibrary, with a local HTTP server as token, pattern and usage-report
// service. The token is held for the life of the module, so the test functions
// run as one story, in order.

#include <TarnOperationMessage64/ITarnOperationMessageService.h>

#include "HostFixture.h"
#include "HostTestWidgets.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

// Plays a host that asks for precise pushes while a local server answers, or stays silent, as
// token, pattern and usage service. A request first gets a token, then fetches the pattern, and
// shows a bubble whose click calls the host's callbacks and reports the use. showPrecisePush()
// returns only after its waits, so requests and bubble can be checked right after push(). Timeouts
// are tested before a token is obtained; the later tests use the token that
// precisePushShowsTheBubbleAndItsClickReportsTheUse() leaves in the module.
const QByteArray kAnswer
    = R"({"code":200,"data":[{"value":"wisp:beam-check","touchChannel":1,"desc":"Beam B-12 lacks a stirrup check"}]})";
// Built from the parameters in push(): the space in "DEV 01" becomes %20, and prjId and createTime
// are not sent. The usage report carries the same query.
const QByteArray kExpectedQuery = "patternId=PAT-9&patternVersion=3&deviceId=DEV%2001";

// Negative seconds give a time in the past. The text has whole seconds, so up to a second is lost
// in the conversion.
QString timeFromNow(int seconds)
{
    return QDateTime::currentDateTime().addSecs(seconds).toString("yyyy/MM/dd hh:mm:ss");
}

} // namespace

class tst_E2ePrecisePush : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<HostFixture> m_host;
    std::unique_ptr<HostWindow> m_window;
    // What the two host callbacks received, in order; an action is kept as "action|value". init()
    // empties both lists.
    QStringList m_forms;
    QStringList m_actions;

    void script(const QString& method, const QString& path, const QByteArray& body, int delayMs = 0)
    {
        m_host->server.setReply(method, path, HostTest::answer(body, "application/json", delayMs));
    }

    // The default time is worked out anew at each call, so a plain push() is always fresh. The
    // project "{7F3A-00B1}" is accepted for the prjId "7F3A00B1": they differ only in braces and
    // dash.
    void push(const QString& createTime = timeFromNow(0),
              const QString& project = QStringLiteral("{7F3A-00B1}"))
    {
        const QHash<QString, QString> params {{"prjId", "7F3A00B1"},
                                              {"createTime", createTime},
                                              {"patternID", "PAT-9"},
                                              {"patternVersion", "3"},
                                              {"deviceId", "DEV 01"}};
        // The callbacks capture this and write into its lists, so the test object has to outlive
        // the bubble. cleanup() closes it after each test.
        m_host->service->showPrecisePush(
            params, project, [this](const QString& value) { m_forms << value; },
            [this](const QString& action, const QString& value) {
                m_actions << action + QLatin1Char('|') + value;
            },
            m_window.get());
    }

    // Uses the bubble's own close button and waits until it has gone. Without a bubble it returns
    // at once, so cleanup() can call it after any test.
    void closeBubble()
    {
        if (QWidget* open = HostTest::bubble()) {
            auto* close = open->findChild<QPushButton*>("pCloseButton");
            QVERIFY(close);
            QTest::mouseClick(close, Qt::LeftButton);
        }
        QTRY_VERIFY(!HostTest::bubble());
    }

private slots:
    void initTestCase()
    {
        m_host.reset(new HostFixture);
        QVERIFY(m_host->server.isListening());
        QString error;
        QVERIFY2(m_host->load({{"OAuth2TokenServer", m_host->server.url("/oauth2/token")},
                               {"OAuth2ClientId", "Qk7f2LmN8pR4sT6vW9xZ1aB3cD5eF7gH"},
                               {"OAuth2ClientSecret", "hJ8uM9rO8pJ7lA0tV1hT3yL6fX7uT5jP"},
                               {"PrecisePushServer", m_host->server.url("/pattern/solution")},
                               {"PrecisePushLogServer", m_host->server.url("/pattern/usage")}},
                              &error),
                 qPrintable(error));
        m_host->service->setContext(QVariantMap {{"Account", "pusher"}});

        m_window.reset(new HostWindow);
        m_window->setGeometry(120, 90, 1000, 700);
        m_window->show();
        QVERIFY(m_window->activate());
        // These replies stay in force until a test replaces them. The token reply is left to the
        // tests, since each stage needs a different one.
        script("GET", "/pattern/solution", kAnswer);
        script("PUT", "/pattern/usage", R"({"code":200})");
    }

    void init()
    {
        QVERIFY(m_window->activate());
        m_host->server.clearRequests();
        m_forms.clear();
        m_actions.clear();
    }

    void cleanup() { closeBubble(); }

    void staleOrForeignRequestsSendNothing_data()
    {
        QTest::addColumn<QString>("createTime");
        QTest::addColumn<QString>("project");
        // One thing is wrong in each row: a time 25 s back, a time 5 s ahead, or a project that
        // differs from prjId in its last digit.
        QTest::newRow("25 s old") << timeFromNow(-25) << "{7F3A-00B1}";
        QTest::newRow("from the future") << timeFromNow(5) << "{7F3A-00B1}";
        QTest::newRow("another project") << timeFromNow(0) << "{7F3A-00B2}";
    }

    // push() would return only after the token exchange, so a count of zero directly afterwards is
    // final and needs no waiting.
    void staleOrForeignRequestsSendNothing()
    {
        QFETCH(QString, createTime);
        QFETCH(QString, project);
        push(createTime, project);
        // The token request would have blocked for its answer.
        QCOMPARE(m_host->server.requestCount(), 0);
        QVERIFY(!HostTest::bubble());
    }

    void hostTimerInsideHangingWaitsAddsNoWait()
    {
        // Neither server answers within its wait, and a host timer asks again
        // every second meanwhile: the inner calls return at once, so the host
        // is held for the two bounded waits of the first call only.
        script("POST", "/oauth2/token", R"({"code":0,"data":{"access_token":"LATE"}})", 8000);
        // Both answers take 8 s, longer than the module waits for either.
        script("GET", "/pattern/solution", kAnswer, 8000);
        QTimer hostTimer;
        int innerCalls = 0;
        connect(&hostTimer, &QTimer::timeout, this, [this, &innerCalls] {
            ++innerCalls;
            push();
        });
        hostTimer.start(1000);
        QElapsedTimer held;
        held.start();
        push();
        const qint64 elapsed = held.elapsed();
        hostTimer.stop();

        // About nine ticks fit into 9.9 s. At least five inner calls show that the event loop kept
        // running during the waits; without them the counts below would prove nothing.
        QVERIFY(innerCalls >= 5);
        QCOMPARE(m_host->server.requestCount("/oauth2/token"), 1);
        QCOMPARE(m_host->server.requestCount("/pattern/solution"), 1);
        // The lower bound shows that both waits ran to their end, the upper one that the inner
        // calls did not add waits of their own.
        QVERIFY2(elapsed >= 9900 && elapsed < 14000, qPrintable(QString::number(elapsed)));
        QVERIFY(!HostTest::bubble());
        // Puts the prompt answer back, as the following tests need it and init() clears only the
        // requests.
        script("GET", "/pattern/solution", kAnswer);
    }

    void silentTokenServerStillLetsThePatternThrough()
    {
        script("POST", "/oauth2/token", R"({"code":0,"data":{"access_token":"LATE"}})", 8000);
        push();
        // The token wait gave up; the pattern went out with an empty bearer token.
        const QList<RecordedRequest> patterns = m_host->server.requests("/pattern/solution");
        QCOMPARE(patterns.size(), 1);
        // The empty token leaves nothing but the scheme, and trimming drops a space that may
        // follow it.
        QCOMPARE(patterns.first().header("Authorization").trimmed(), QByteArray("Bearer"));
        QVERIFY(HostTest::bubble());
    }

    void precisePushShowsTheBubbleAndItsClickReportsTheUse()
    {
        script(
            "POST", "/oauth2/token",
            R"({"code":0,"msg":"ok","data":{"access_token":"eyJ.e2e.TOKEN","expires_in":7200}})");
        push();

        const QList<RecordedRequest> tokens = m_host->server.requests("/oauth2/token");
        // One token request is expected here, so the late answers of the two tests before were not
        // kept as a token.
        QCOMPARE(tokens.size(), 1);
        QCOMPARE(tokens.first().body, QByteArray("grant_type=client_credentials"));
        // HTTP Basic authentication: client id and secret from the configuration, joined by a
        // colon and encoded in Base64.
        QCOMPARE(
            tokens.first().header("Authorization"),
            QByteArray("Basic ")
                + QByteArray("Qk7f2LmN8pR4sT6vW9xZ1aB3cD5eF7gH:hJ8uM9rO8pJ7lA0tV1hT3yL6fX7uT5jP")
                      .toBase64());
        const QList<RecordedRequest> patterns = m_host->server.requests("/pattern/solution");
        QCOMPARE(patterns.size(), 1);
        QCOMPARE(patterns.first().method, QStringLiteral("GET"));
        QCOMPARE(patterns.first().rawQuery, kExpectedQuery);
        QCOMPARE(patterns.first().header("Authorization"), QByteArray("Bearer eyJ.e2e.TOKEN"));

        QWidget* bubble = HostTest::bubble();
        QVERIFY(bubble);
        // The place is worked out from the window's actual position, which includes its frame.
        // With x() at 120 and a width of 1000 the bubble's left edge is at 120 + 1000 - 252 = 868.
        QCOMPARE(bubble->pos(),
                 QPoint(m_window->x() + m_window->width() - 252, m_window->y() + 189));
        auto* label = bubble->findChild<QLabel*>("m_pMessageLabel");
        QVERIFY(label);
        QVERIFY(label->text().contains("Beam B-12 lacks a stirrup check"));

        QTest::mouseClick(label, Qt::LeftButton);
        // The form callback gets the pattern's value unchanged. The action callback is called
        // twice, and the order of its two entries matters.
        QCOMPARE(m_forms, QStringList {"wisp:beam-check"});
        QCOMPARE(
            m_actions,
            (QStringList {"TarnBubbleChildrenPopup|onShowSolution|wisp:beam-check",
                          "TarnBubbleChildrenPopup|onShowSolution|ShowWispForm|wisp:beam-check"}));
        // Unlike the token and the pattern, the usage report is not waited for by the module, so
        // the test has to wait for it.
        QTRY_COMPARE(m_host->server.requestCount("/pattern/usage"), 1);
        const RecordedRequest usage = m_host->server.requests("/pattern/usage").first();
        QCOMPARE(usage.method, QStringLiteral("PUT"));
        QCOMPARE(usage.rawQuery, kExpectedQuery);
        QCOMPARE(usage.header("Authorization"), QByteArray("Bearer eyJ.e2e.TOKEN"));
        QVERIFY(usage.body.isEmpty());
        QTRY_VERIFY(!HostTest::bubble());
    }

    // Depends on the token obtained by the test before it and fails when run alone.
    void heldTokenIsReusedWithoutARequest()
    {
        push();
        QCOMPARE(m_host->server.requestCount("/oauth2/token"), 0);
        // value(0) gives a default record when no request came, so the comparison fails instead of
        // reading past the list.
        QCOMPARE(m_host->server.requests("/pattern/solution").value(0).header("Authorization"),
                 QByteArray("Bearer eyJ.e2e.TOKEN"));
        QVERIFY(HostTest::bubble());

        // A second request while the bubble is open returns at once.
        push();
        // The single request is the first call's pattern request; the second call adds none.
        QCOMPARE(m_host->server.requestCount(), 1);
    }

    // A wait that ran out must not block later requests: the same call with a prompt answer has to
    // show its bubble.
    void silentPatternServerShowsNothing()
    {
        script("GET", "/pattern/solution", kAnswer, 8000);
        push();
        QCOMPARE(m_host->server.requestCount("/pattern/solution"), 1);
        QVERIFY(!HostTest::bubble());

        // The bubble context was released: the next answer shows.
        script("GET", "/pattern/solution", kAnswer);
        QVERIFY(m_window->activate());
        push();
        QVERIFY(HostTest::bubble());
    }

    // Reports a use without a bubble, with the held token. The slash in "D/2" has to be encoded,
    // giving D%2F2.
    void hostReportsAUseItself()
    {
        m_host->service->sendPrecisePushLog("PAT-1", "1.0", "D/2");
        QTRY_COMPARE(m_host->server.requestCount("/pattern/usage"), 1);
        const RecordedRequest usage = m_host->server.requests("/pattern/usage").first();
        QCOMPARE(usage.rawQuery, QByteArray("patternId=PAT-1&patternVersion=1.0&deviceId=D%2F2"));
        QCOMPARE(usage.header("Authorization"), QByteArray("Bearer eyJ.e2e.TOKEN"));
    }
};

QTEST_MAIN(tst_E2ePrecisePush)
#include "tst_e2e_precisepush.moc"
