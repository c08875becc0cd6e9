// showPrecisePush: request checks, token request, pattern fetch, bubble and
// usage report, against a real local HTTP server and real widgets.

#include "service/TarnOperationMessageService.h"

#include "ServiceInternals.h"

#include "popups/TarnBubbleContext.h"

#include "ServiceFixture.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QLabel>
#include <QTimer>
#include <QWidget>
#include <QtTest>

#include <memory>

namespace {

// The host's form of the project id, with braces and dash. Without them it reads 12AB34CD, which
// is what freshParams sends as prjId.
const QString kProject = QStringLiteral("{12AB-34CD}");
// The service hands "value" to the form callback and shows "desc" in the bubble; a numeric
// "touchChannel" becomes the entry "type".
const QByteArray kPatternAnswer
    = R"({"code":200,"data":[{"value":"form-7","touchChannel":1,"desc":"Check the beam"}]})";

// Negative seconds give a time in the past. The format drops the fraction of a second, so the
// result can lie up to one second earlier than asked for.
QString timeFromNow(int seconds)
{
    return QDateTime::currentDateTime().addSecs(seconds).toString(
        QStringLiteral("yyyy/MM/dd hh:mm:ss"));
}

// Parameters that pass the entry checks. The ids hold blanks and the characters &, #, / and =, so
// that a query built without encoding would fall apart.
QHash<QString, QString> freshParams()
{
    return {{QStringLiteral("prjId"), QStringLiteral("12AB34CD")},
            {QStringLiteral("createTime"), timeFromNow(0)},
            {QStringLiteral("patternID"), QStringLiteral("P 1&#2")},
            {QStringLiteral("patternVersion"), QStringLiteral("v/2")},
            {QStringLiteral("deviceId"), QStringLiteral("D&x=1")}};
}

// A bubble is a window of its own even with a parent, so it is found among the top-level widgets.
// Returns null when none is showing.
QWidget* visibleBubble()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QLatin1String("TarnBubbleChildrenPopup") && widget->isVisible())
            return widget;
    }
    return nullptr;
}

// Counts hidden bubbles too: zero means that none exists, not merely that none can be seen.
int bubbleCount()
{
    int count = 0;
    for (QWidget* widget : QApplication::topLevelWidgets())
        count += widget->objectName() == QLatin1String("TarnBubbleChildrenPopup") ? 1 : 0;
    return count;
}

} // namespace

// Each row gets a new server, service and window, so the held token, the bubble context and the
// request counts start from nothing. showPrecisePush waits for the token and the pattern in an
// event loop of its own and returns afterwards, which is why most tests compare right after
// push(), while the usage report, sent without waiting, is polled.
class tst_PrecisePush : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ServiceFixture> m_fixture;
    std::unique_ptr<QWidget> m_window;

    // What the two host callbacks received, in order. The callbacks write here through this
    // object, which outlives the service and the bubble.
    QStringList m_formCalls;
    QStringList m_logCalls;

    std::function<void(const QString&)> formCallback()
    {
        return [this](const QString& value) { m_formCalls << value; };
    }
    std::function<void(const QString&, const QString&)> logCallback()
    {
        return [this](const QString& action, const QString& value) {
            m_logCalls << action + QLatin1Char(' ') + value;
        };
    }

    // Scripts the answer for one method and path. A later call for the same pair takes the place
    // of the earlier one, which lets a test change a server's answer between two pushes.
    void reply(const QString& method, const QString& path, const QByteArray& body, int status = 200,
               int delayMs = 0)
    {
        ScriptedReply scripted;
        scripted.status = status;
        scripted.body = body;
        scripted.delayMs = delayMs;
        m_fixture->server.setReply(method, path, scripted);
    }

    // The default argument is evaluated on each call, so createTime is always the moment of this
    // push and does not grow old between two of them.
    void push(const QHash<QString, QString>& params = freshParams(),
              const QString& project = kProject)
    {
        m_fixture->service->showPrecisePush(params, project, formCallback(), logCallback(),
                                            m_window.get());
    }

    // A closed bubble may leave no window active; the host's window is again.
    bool reactivate()
    {
        // Needed before a second push: without an active window the service skips the pattern
        // fetch, as noActiveWindowSkipsTheFetch shows.
        m_window->activateWindow();
        return QTest::qWaitForWindowActive(m_window.get());
    }

private slots:
    // Runs before each row. The addresses are configured before the service starts, and the
    // default replies lead to a visible bubble, so a test only scripts what it wants to differ.
    void init()
    {
        m_fixture.reset(new ServiceFixture);
        QVERIFY(m_fixture->server.isListening());
        m_fixture->configure({
            {QStringLiteral("OAuth2TokenServer"), m_fixture->server.url(QStringLiteral("/token"))},
            {QStringLiteral("PrecisePushServer"),
             m_fixture->server.url(QStringLiteral("/pattern"))},
            {QStringLiteral("PrecisePushLogServer"),
             m_fixture->server.url(QStringLiteral("/usage"))},
        });
        reply(QStringLiteral("POST"), QStringLiteral("/token"),
              R"({"code":0,"data":{"access_token":"TOKEN-1"}})");
        reply(QStringLiteral("GET"), QStringLiteral("/pattern"), kPatternAnswer);
        reply(QStringLiteral("PUT"), QStringLiteral("/usage"), R"({"code":200})");

        m_fixture->startService();
        m_window.reset(new QWidget);
        // The bubble's place is worked out from this geometry.
        m_window->setGeometry(100, 80, 900, 600);
        m_window->show();
        m_window->activateWindow();
        // The pattern is fetched only while a window is active.
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        m_formCalls.clear();
        m_logCalls.clear();
    }

    // The window is destroyed first and takes with it a bubble that is its child; the service
    // follows.
    void cleanup()
    {
        m_window.reset();
        m_fixture.reset();
    }

    // Each row spoils one condition of an otherwise valid request, so a refusal can have only that
    // cause.
    void entryChecksSendNothing_data()
    {
        QTest::addColumn<bool>("withWindow");
        QTest::addColumn<QString>("prjId");
        QTest::addColumn<QString>("createTime");

        QTest::newRow("no main window") << false << "12AB34CD" << timeFromNow(0);
        QTest::newRow("empty prjId") << true << "" << timeFromNow(0);
        // Two seconds past the limit, since the times are in whole seconds.
        QTest::newRow("older than 20 s") << true << "12AB34CD" << timeFromNow(-22);
        // The times of all rows are taken before the first row runs and lose their fraction; three
        // seconds keep this one in the future when its turn comes.
        QTest::newRow("dated in the future") << true << "12AB34CD" << timeFromNow(3);
        // Braces and dashes are dropped from the host's project id only. The prjId of the request
        // has to match the bare form exactly, including its case.
        QTest::newRow("prjId keeps the braces") << true << "{12AB-34CD}" << timeFromNow(0);
        QTest::newRow("prjId keeps a dash") << true << "12AB-34CD" << timeFromNow(0);
        QTest::newRow("prjId in another case") << true << "12ab34cd" << timeFromNow(0);
    }

    // Refused requests must leave nothing behind: no context, no request and no hold on the host's
    // callbacks.
    void entryChecksSendNothing()
    {
        QFETCH(bool, withWindow);
        QFETCH(QString, prjId);
        QFETCH(QString, createTime);
        QHash<QString, QString> params = freshParams();
        params.insert(QStringLiteral("prjId"), prjId);
        params.insert(QStringLiteral("createTime"), createTime);

        // Both callbacks are released on the way out.
        auto held = std::make_shared<int>(0);
        // Each lambda holds a copy of the shared pointer, so the count is three while both exist
        // and back to one once both are destroyed.
        m_fixture->service->showPrecisePush(
            params, kProject, [held](const QString&) {}, [held](const QString&, const QString&) {},
            withWindow ? m_window.get() : nullptr);

        QCOMPARE(held.use_count(), 1L);
        // The refusal comes before a bubble context is created at all.
        QVERIFY(!ServiceInternals::bubbleContext(*m_fixture->service));
        // The token request would have blocked until it was answered.
        QCOMPARE(m_fixture->server.requestCount(), 0);
    }

    // The counterpart of the refusals: requests that look doubtful but must go through.
    void acceptedRequestsReachTheTokenRequest_data()
    {
        QTest::addColumn<QString>("createTime");
        QTest::addColumn<QString>("project");

        // Well inside the 20 s: "createTime" has whole seconds, and the row
        // runs a moment after its time was taken.
        QTest::newRow("15 s old") << timeFromNow(-15) << kProject;
        // A createTime that is missing or does not have the expected form is not taken as too old.
        QTest::newRow("no createTime") << QString() << kProject;
        QTest::newRow("malformed createTime") << QStringLiteral("2024-01-01 10:00") << kProject;
        // A project id that has no braces or dashes to begin with matches just as well.
        QTest::newRow("bare project id") << timeFromNow(0) << QStringLiteral("12AB34CD");
    }

    void acceptedRequestsReachTheTokenRequest()
    {
        QFETCH(QString, createTime);
        QFETCH(QString, project);
        QHash<QString, QString> params = freshParams();
        params.insert(QStringLiteral("createTime"), createTime);
        push(params, project);

        // No polling is needed: by the time push() returns, token and pattern have been answered
        // and the bubble is up.
        QVERIFY(ServiceInternals::bubbleContext(*m_fixture->service));
        QCOMPARE(m_fixture->server.requestCount(QStringLiteral("/token")), 1);
        QCOMPARE(m_fixture->server.requestCount(QStringLiteral("/pattern")), 1);
        QVERIFY(visibleBubble());
    }

    // The whole way once: token, pattern, bubble, click, callbacks, usage report, and then a
    // second push that uses the same token.
    void bubbleRunsTheSolutionAndReportsItsUse()
    {
        push();

        const QList<RecordedRequest> patterns
            = m_fixture->server.requests(QStringLiteral("/pattern"));
        QCOMPARE(patterns.size(), 1);
        QCOMPARE(patterns[0].method, QStringLiteral("GET"));
        // Encoded piece by piece: "P 1&#2" becomes P%201%26%232, "v/2" becomes v%2F2 and "D&x=1"
        // becomes D%26x%3D1. The only bare & characters are those between the three fields.
        QCOMPARE(patterns[0].rawQuery,
                 QByteArray("patternId=P%201%26%232&patternVersion=v%2F2&deviceId=D%26x%3D1"));
        // The token scripted in init() has to travel from the first answer to this header.
        QCOMPARE(patterns[0].header("Authorization"), QByteArray("Bearer TOKEN-1"));
        QCOMPARE(patterns[0].header("Content-Type"), QByteArray("application/json; charset=UTF-8"));
        QVERIFY(patterns[0].body.isEmpty());

        QWidget* bubble = visibleBubble();
        QVERIFY(bubble);
        QCOMPARE(bubble->parentWidget(), m_window.get());
        // The left edge lies 252 pixels before the window's right edge and the top 189 below the
        // window's top. With the window at 100, 80 and 900 wide that is 748, 269.
        QCOMPARE(bubble->pos(),
                 QPoint(m_window->x() + m_window->width() - 252, m_window->y() + 189));
        // While the bubble is open the context is taken, which is what turns away a second push.
        QVERIFY(!ServiceInternals::bubbleContext(*m_fixture->service)->available);

        auto* label = bubble->findChild<QLabel*>(QStringLiteral("m_pMessageLabel"));
        QVERIFY(label);
        // Only the text is looked for, so the label may wrap it in formatting.
        QVERIFY(label->text().contains(QStringLiteral("Check the beam")));
        QTest::mouseClick(label, Qt::LeftButton);

        // One click calls the form callback once, with the "value" of the pattern answer.
        QCOMPARE(m_formCalls, QStringList {QStringLiteral("form-7")});
        // The order counts: the entry for onShowSolution comes before the one for ShowWispForm.
        QCOMPARE(m_logCalls,
                 (QStringList {QStringLiteral("TarnBubbleChildrenPopup|onShowSolution form-7"),
                               QStringLiteral(
                                   "TarnBubbleChildrenPopup|onShowSolution|ShowWispForm form-7")}));
        // The usage report does not block the click, so its arrival is polled.
        QTRY_COMPARE(m_fixture->server.requestCount(QStringLiteral("/usage")), 1);
        const RecordedRequest usage = m_fixture->server.requests(QStringLiteral("/usage")).first();
        QCOMPARE(usage.method, QStringLiteral("PUT"));
        // The report names the same pattern, version and device as the fetch, encoded in the same
        // way.
        QCOMPARE(usage.rawQuery, patterns[0].rawQuery);
        QCOMPARE(usage.header("Authorization"), QByteArray("Bearer TOKEN-1"));
        QCOMPARE(usage.header("Content-Type"), QByteArray("application/json; charset=UTF-8"));
        QVERIFY(usage.body.isEmpty());
        // Once the bubble is gone the context has to be available again, or the next push would be
        // turned away.
        QTRY_VERIFY(!visibleBubble());
        QVERIFY(ServiceInternals::bubbleContext(*m_fixture->service)->available);

        // The held token is reused: the next push requests none.
        QVERIFY(reactivate());
        push();
        QCOMPARE(m_fixture->server.requestCount(QStringLiteral("/token")), 1);
        QCOMPARE(m_fixture->server.requestCount(QStringLiteral("/pattern")), 2);
        QVERIFY(visibleBubble());
    }

    void secondCallWhileABubbleIsOpenReturnsAtOnce()
    {
        // With code 1 no token is held, so a second push that got past the open bubble would have
        // to ask for one again. With a held token the count would stay at 1 in either case and
        // prove nothing.
        reply(QStringLiteral("POST"), QStringLiteral("/token"), R"({"code":1})");
        push();
        QVERIFY(visibleBubble());
        QCOMPARE(m_fixture->server.requestCount(QStringLiteral("/token")), 1);

        push();
        QCOMPARE(m_fixture->server.requestCount(QStringLiteral("/token")), 1);
        QCOMPARE(m_fixture->server.requestCount(QStringLiteral("/pattern")), 1);
        // Hidden bubbles are counted too, so a second one made but not shown would fail.
        QCOMPARE(bubbleCount(), 1);
    }

    void callInsideAWaitReturnsAtOnce_data()
    {
        QTest::addColumn<QString>("slowPath");
        QTest::newRow("token wait") << QStringLiteral("/token");
        QTest::newRow("pattern wait") << QStringLiteral("/pattern");
    }

    // The wait runs an event loop, so a host timer can call the service again in the middle of it.
    // That nested call must neither send a request nor open a bubble.
    void callInsideAWaitReturnsAtOnce()
    {
        QFETCH(QString, slowPath);
        // Only the path under test is slowed down, by 300 ms; the other answers at once, so the
        // nested call falls into the chosen wait.
        const bool slowToken = slowPath == QLatin1String("/token");
        if (slowToken)
            reply(QStringLiteral("POST"), QStringLiteral("/token"),
                  R"({"code":0,"data":{"access_token":"TOKEN-1"}})", 200, 300);
        else
            reply(QStringLiteral("GET"), QStringLiteral("/pattern"), kPatternAnswer, 200, 300);
        bool nestedRan = false;
        // After 50 ms the outer push is still inside its 300 ms wait. Capturing the local by
        // reference works because the timer fires before push() returns.
        QTimer::singleShot(50, this, [this, &nestedRan] {
            push();
            nestedRan = true;
        });
        push();

        // Without this check the counts below would also hold if the timer had never fired inside
        // the wait.
        QVERIFY(nestedRan);
        QCOMPARE(m_fixture->server.requestCount(QStringLiteral("/token")), 1);
        QCOMPARE(m_fixture->server.requestCount(QStringLiteral("/pattern")), 1);
        QCOMPARE(bubbleCount(), 1);
        QVERIFY(visibleBubble());
    }

    // The two waits of one push follow each other, and calls made meanwhile must not add waits of
    // their own.
    void hangingServersBlockForTwoWaitsAtMost()
    {
        // Neither server answers within its wait; the host calls again every
        // second meanwhile, as a timer of its own would.
        reply(QStringLiteral("POST"), QStringLiteral("/token"), "{}", 200, 20000);
        reply(QStringLiteral("GET"), QStringLiteral("/pattern"), kPatternAnswer, 200, 20000);
        QTimer again;
        int nestedCalls = 0;
        connect(&again, &QTimer::timeout, this, [this, &nestedCalls] {
            ++nestedCalls;
            push();
        });
        // About ten calls fall into the ten seconds; asking for five below leaves room on a busy
        // machine.
        again.start(1000);
        QElapsedTimer blocked;
        blocked.start();
        push();
        const qint64 elapsed = blocked.elapsed();
        again.stop();

        QVERIFY(nestedCalls >= 5);
        QCOMPARE(m_fixture->server.requestCount(QStringLiteral("/token")), 1);
        // A token wait that runs out does not end the push: the pattern is still requested.
        QCOMPARE(m_fixture->server.requestCount(QStringLiteral("/pattern")), 1);
        // Two waits of 5000 ms each; one nested wait more would be 15 s.
        QVERIFY2(elapsed >= 9900 && elapsed < 14000, qPrintable(QString::number(elapsed)));
        // The context is released after the waits have run out, so a later push can succeed.
        QVERIFY(ServiceInternals::bubbleContext(*m_fixture->service)->available);
    }

    void serviceDeletedDuringAWaitIsNotTouched_data()
    {
        QTest::addColumn<QString>("slowPath");
        QTest::newRow("token wait") << QStringLiteral("/token");
        QTest::newRow("pattern wait") << QStringLiteral("/pattern");
    }

    // The host may delete the service while a push is waiting. The push then has to return without
    // touching the object and without opening a bubble.
    void serviceDeletedDuringAWaitIsNotTouched()
    {
        QFETCH(QString, slowPath);
        if (slowPath == QLatin1String("/token"))
            reply(QStringLiteral("POST"), QStringLiteral("/token"),
                  R"({"code":0,"data":{"access_token":"TOKEN-1"}})", 200, 300);
        else
            reply(QStringLiteral("GET"), QStringLiteral("/pattern"), kPatternAnswer, 200, 300);
        // A deferred delete posted inside the wait runs inside it.
        QPointer<TarnOperationMessageService> service(m_fixture->service.release());
        // The fixture has given up ownership, so this delete is the only one. The lambda holds its
        // own QPointer, which turns null when the service is destroyed.
        QTimer::singleShot(50, this, [service] {
            if (service)
                service->deleteLater();
        });
        // Called on an object that is gone by the time the call returns.
        service->showPrecisePush(freshParams(), kProject, formCallback(), logCallback(),
                                 m_window.get());
        QVERIFY(!service);
        QCOMPARE(bubbleCount(), 0);
        // Deleted during the token wait, the service never reaches the fetch; during the pattern
        // wait that one request is already out.
        QCOMPARE(m_fixture->server.requestCount(QStringLiteral("/pattern")),
                 slowPath == QLatin1String("/token") ? 0 : 1);
    }

    void oversizedRepliesAreRefused_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("token") << QStringLiteral("/token");
        QTest::newRow("pattern") << QStringLiteral("/pattern");
    }

    void oversizedRepliesAreRefused()
    {
        QFETCH(QString, path);
        // Blanks after the JSON keep it valid, so only its size can be the reason to refuse it.
        // The limit's worth of blanks plus the JSON itself is over the limit by the length of the
        // JSON.
        const QByteArray padding(int(TarnOperationMessageService::MaxReplyBytes), ' ');
        if (path == QLatin1String("/token"))
            reply(QStringLiteral("POST"), path,
                  R"({"code":0,"data":{"access_token":"BIG"}})" + padding);
        else
            reply(QStringLiteral("GET"), path, kPatternAnswer + padding);
        push();
        if (path == QLatin1String("/token")) {
            // No token, so the fetch goes out with an empty one.
            QVERIFY(ServiceInternals::accessToken(*m_fixture->service).isEmpty());
            // The empty token leaves a blank at the end of the header, which is trimmed before
            // comparing.
            QCOMPARE(m_fixture->server.requests(QStringLiteral("/pattern"))
                         .first()
                         .header("Authorization")
                         .trimmed(),
                     QByteArray("Bearer"));
        } else {
            // An oversized pattern answer counts as no pattern, so no bubble is made.
            QCOMPARE(bubbleCount(), 0);
        }
        // Just under the limit is fine.
        const QByteArray fits(int(TarnOperationMessageService::MaxReplyBytes) - 200, ' ');
        // Both JSON texts are shorter than the 200 bytes left free, so these replies stay below
        // the limit.
        reply(QStringLiteral("POST"), QStringLiteral("/token"),
              R"({"code":0,"data":{"access_token":"TOKEN-1"}})" + fits);
        reply(QStringLiteral("GET"), QStringLiteral("/pattern"), kPatternAnswer + fits);
        // This call also waits for the answer, so the token can be read on the next line.
        m_fixture->service->requestAccessToken();
        QCOMPARE(ServiceInternals::accessToken(*m_fixture->service), QStringLiteral("TOKEN-1"));
        QCOMPARE(
            m_fixture->service
                ->fetchPatternData(QStringLiteral("p"), QStringLiteral("1"), QStringLiteral("d"))
                .value(QStringLiteral("desc")),
            QStringLiteral("Check the beam"));
    }

    // Each row is a way for the fetch to come back without a usable description.
    void answersWithoutABubbleReleaseTheContext_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");

        // The HTTP status is fine here; it is the code within the body that refuses.
        QTest::newRow("code not 200") << 200 << QByteArray(R"({"code":500,"data":[{"desc":"x"}]})");
        QTest::newRow("empty desc")
            << 200 << QByteArray(R"({"code":200,"data":[{"value":"v","desc":""}]})");
        QTest::newRow("empty data") << 200 << QByteArray(R"({"code":200,"data":[]})");
        // The reverse case: the body is valid and only the status says no.
        QTest::newRow("error status") << 503 << kPatternAnswer;
        QTest::newRow("garbage") << 200 << QByteArray("\x01\x02<html>");
    }

    void answersWithoutABubbleReleaseTheContext()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        reply(QStringLiteral("GET"), QStringLiteral("/pattern"), body, status);
        push();
        // Not even a hidden one that would delete itself later, holding the
        // host's callbacks meanwhile.
        QCOMPARE(bubbleCount(), 0);
        QVERIFY(ServiceInternals::bubbleContext(*m_fixture->service)->available);

        // The second push is the real proof: had the first kept the context, no second fetch would
        // go out.
        reply(QStringLiteral("GET"), QStringLiteral("/pattern"), kPatternAnswer);
        push();
        QCOMPARE(m_fixture->server.requestCount(QStringLiteral("/pattern")), 2);
        QVERIFY(visibleBubble());
    }

    // The window is hidden but still passed, so the entry checks are met. The token is requested,
    // then the missing active window ends the push and the context is released.
    void noActiveWindowSkipsTheFetch()
    {
        m_window->hide();
        // The active window changes only after the event loop has handled the hiding.
        QTRY_VERIFY(!QApplication::activeWindow());
        push();
        QCOMPARE(m_fixture->server.requestCount(QStringLiteral("/token")), 1);
        QCOMPARE(m_fixture->server.requestCount(QStringLiteral("/pattern")), 0);
        QVERIFY(ServiceInternals::bubbleContext(*m_fixture->service)->available);
    }

    // The service remembers the window of the first push. Another window given later does not move
    // the bubble.
    void firstMainWindowStaysThePlacementReference()
    {
        push();
        QWidget* first = visibleBubble();
        QVERIFY(first);
        // Called by name, so onClose has to stay a slot or an invokable method of the bubble.
        QMetaObject::invokeMethod(first, "onClose");
        // Both the context and the screen must be clear before the second push, or it would be
        // turned away.
        QTRY_VERIFY(ServiceInternals::bubbleContext(*m_fixture->service)->available);
        QTRY_VERIFY(!visibleBubble());
        QVERIFY(reactivate());

        QWidget other;
        // Placed well away from the first window, so that a bubble placed by this one would fail
        // the comparison. It is never shown, which leaves the first window the active one.
        other.setGeometry(400, 300, 500, 400);
        m_fixture->service->showPrecisePush(freshParams(), kProject, formCallback(), logCallback(),
                                            &other);
        QWidget* second = visibleBubble();
        QVERIFY(second);
        QCOMPARE(second->pos(),
                 QPoint(m_window->x() + m_window->width() - 252, m_window->y() + 189));
    }

    // Covers how an answer turns into the hash of texts. An empty list stands for an answer that
    // was refused as a whole.
    void fetchPatternDataReadsTheFirstElement_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QStringList>("expected"); // key=value, sorted

        QTest::newRow("two elements: the first")
            << QByteArray(R"({"code":200,"data":[{"value":"u","touchChannel":2,"desc":"d"},)"
                          R"({"value":"w","touchChannel":1,"desc":"e"}]})")
            << QStringList {"desc=d", "type=2", "value=u"};
        // Only a JSON number counts as touchChannel; the text "2" gives 0.
        QTest::newRow("touchChannel as text")
            << QByteArray(R"({"code":200,"data":[{"touchChannel":"2","desc":"d"}]})")
            << QStringList {"desc=d", "type=0"};
        QTest::newRow("absent members stay out")
            << QByteArray(R"({"code":200,"data":[{"desc":"only"}]})") << QStringList {"desc=only"};
        // A member of the wrong type keeps its key with an empty text, unlike an absent one, which
        // leaves no key.
        QTest::newRow("value not a string")
            << QByteArray(R"({"code":200,"data":[{"value":5,"desc":"d"}]})")
            << QStringList {"desc=d", "value="};
        // The code must be the number 200. The text "200" refuses the answer.
        QTest::newRow("code as text")
            << QByteArray(R"({"code":"200","data":[{"desc":"d"}]})") << QStringList();
        QTest::newRow("no code") << QByteArray(R"({"data":[{"desc":"d"}]})") << QStringList();
        QTest::newRow("data not an array")
            << QByteArray(R"({"code":200,"data":{"desc":"d"}})") << QStringList();
        QTest::newRow("not JSON") << QByteArray("{\"code\":200,") << QStringList();
        // Four mebibytes of opening brackets nest far deeper than a JSON parser accepts; the
        // result must be an empty hash.
        QTest::newRow("huge garbage") << QByteArray(4 * 1024 * 1024, '[') << QStringList();
    }

    void fetchPatternDataReadsTheFirstElement()
    {
        QFETCH(QByteArray, body);
        QFETCH(QStringList, expected);
        reply(QStringLiteral("GET"), QStringLiteral("/pattern"), body);

        const QHash<QString, QString> data = m_fixture->service->fetchPatternData(
            QStringLiteral("p"), QStringLiteral("1"), QStringLiteral("d"));
        QStringList actual;
        for (auto it = data.cbegin(); it != data.cend(); ++it)
            actual << it.key() + QLatin1Char('=') + it.value();
        // QHash has no fixed order, so both lists are compared sorted.
        actual.sort();
        QCOMPARE(actual, expected);
    }

    // The report may take as long as its server likes, here two seconds, without holding up the
    // caller.
    void usageReportDoesNotWait()
    {
        reply(QStringLiteral("PUT"), QStringLiteral("/usage"), "{}", 200, 2000);
        m_fixture->service->sendPrecisePushLog(QStringLiteral("P 1"), QStringLiteral("v/2"),
                                               QStringLiteral("D&x=1"));
        // Back before the event loop has even sent the request.
        QCOMPARE(m_fixture->server.requestCount(), 0);
        QTRY_COMPARE(m_fixture->server.requestCount(QStringLiteral("/usage")), 1);
        const RecordedRequest usage = m_fixture->server.requests().first();
        QCOMPARE(usage.method, QStringLiteral("PUT"));
        // Encoded in the same way as the query of the pattern fetch.
        QCOMPARE(usage.rawQuery,
                 QByteArray("patternId=P%201&patternVersion=v%2F2&deviceId=D%26x%3D1"));
        // No token held yet: the header still goes out (the server trims the
        // blank that ends it).
        QVERIFY(usage.hasHeader("Authorization"));
        QCOMPARE(usage.header("Authorization").trimmed(), QByteArray("Bearer"));
        QVERIFY(usage.body.isEmpty());
    }

    // The bubble belongs to the window and not to the service, so it can outlive the service, here
    // with a usage report still unanswered.
    void serviceGoesWhileTheBubbleAndAReportAreAlive()
    {
        reply(QStringLiteral("PUT"), QStringLiteral("/usage"), "{}", 200, 300);
        push();
        QWidget* bubble = visibleBubble();
        QVERIFY(bubble);
        m_fixture->service->sendPrecisePushLog(QStringLiteral("a"), QStringLiteral("b"),
                                               QStringLiteral("c"));
        // Tells whether the bubble still exists without touching it.
        QPointer<QWidget> guard(bubble);

        m_fixture->stopService();
        // Stopping the service must leave the open bubble in place.
        QVERIFY(guard);
        // The bubble is used after its owner is gone: it must not reach back.
        auto* label = bubble->findChild<QLabel*>(QStringLiteral("m_pMessageLabel"));
        QVERIFY(label);
        QTest::mouseClick(label, Qt::LeftButton);
        // The form callback still runs, so the bubble cannot depend on the service for it.
        QCOMPARE(m_formCalls, QStringList {QStringLiteral("form-7")});
        // After the click the bubble deletes itself, with no service left to do it.
        QTRY_VERIFY(!guard);
    }
};

QTEST_MAIN(tst_PrecisePush)
#include "tst_precisepush.moc"
