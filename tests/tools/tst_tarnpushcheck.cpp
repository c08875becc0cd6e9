// tarn-push check, add and new: one warning per silent conversion of the
// policy format, the errors that keep a file out, and the starting policies,
// which are the examples of docs/policy-format.md.

#include "messages/PolicyConversion.h"

#include "MessageTestSupport.h"
#include "TarnPushRun.h"
#include "TestDataLocation.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace MessageTestSupport;

namespace {

// A policy that passes the check: the image template.
QJsonObject cleanPolicy()
{
    // The policy comes from the tool itself, so a failed run gives an empty object. warnings()
    // tests for that before it changes a member.
    const TarnPushRun run = TarnPushRun::run({"new", "--template", "image"});
    return QJsonDocument::fromJson(run.out).object();
}

// "a.b" sets member b of object a; a null value removes the member.
void setMember(QJsonObject& policy, const QString& path, const QJsonValue& value)
{
    // For "window.border" the outer name is "window" and the recursive call gets "border". The
    // inner object is a copy, so it has to be inserted again or the change would be lost. A
    // missing outer object starts out empty and is created by the insert.
    const QString outer = path.section('.', 0, 0);
    if (path.contains('.')) {
        QJsonObject inner = policy.value(outer).toObject();
        setMember(inner, path.section('.', 1), value);
        policy.insert(outer, inner);
    } else if (value.isNull()) {
        policy.remove(path);
    } else {
        policy.insert(path, value);
    }
}

QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    // The path is returned even when the file could not be written; the test then fails on what
    // the tool says about that path.
    const QString path = dir.filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    return path;
}

QStringList warningsOf(const QByteArray& out)
{
    QStringList warnings;
    for (const QString& line : QString::fromUtf8(out).split('\n')) {
        // The marker is 11 characters long, so "p.json: warning: no \"end\"" becomes "no \"end\"".
        // Lines without it, such as "p.json: ok", are dropped. Cutting off the path lets the rows
        // name just the warning itself.
        const int at = line.indexOf(QLatin1String(": warning: "));
        if (at >= 0)
            warnings << line.mid(at + 11);
    }
    return warnings;
}

} // namespace

class tst_TarnPushCheck : public QObject
{
    Q_OBJECT

private slots:
    void warnings_data()
    {
        QTest::addColumn<QString>("member");
        QTest::addColumn<QString>("value"); // JSON text; "null" removes the member
        QTest::addColumn<QStringList>("expected"); // the warnings, by their beginnings

        // One hour ahead of the clock, for the row whose validity window has not begun.
        const double future = double(nowMs() + 3600000);
        const auto row = [](const char* name, const QString& member, const QString& value,
                            const QStringList& expected) {
            // A row changes one member of the clean template, so the expected warnings are the
            // full result of that single change, in the order in which the tool prints them.
            QTest::newRow(name) << member << value << expected;
        };
        // The template has no such member, so removing it changes nothing and the row stands for
        // the unchanged policy.
        row("clean", "name-unused", "null", {});
        row("messageHash a number", "messageHash", "7",
            {"\"messageHash\" is a number, not a string: reads as \"\""});
        row("matchCount a text", "matchCount", "\"2\"",
            {"\"matchCount\" is a string, not a number: reads as 0"});
        row("matchCount a fraction", "matchCount", "2.5",
            {"\"matchCount\" 2.5 is not a whole number: reads as 0"});
        row("negative matchCount", "matchCount", "-1",
            {"\"matchCount\" is -1: a negative match count never shows"});
        row("from a text", "from", "\"1735689600000\"",
            {"\"from\" is a string, not a number: reads as 0"});
        // One wrong type gives two warnings here: the text reads as 0, and a window that ends at 0
        // ended in 1970. The row below, with no "end" at all, gets a single warning instead.
        row("end a text", "end", "\"4102444800000\"",
            {"\"end\" is a string, not a number: reads as 0",
             "the validity window ended at 1970-01-01T00:00:00Z"});
        row("no end", "end", "null", {"no \"end\": the window ends at 0"});
        // The value is the first moment of 2026 in UTC, in milliseconds, so the row relies on a
        // clock that is past it.
        row("window ended", "end", "1767225600000",
            {"the validity window ended at 2026-01-01T00:00:00Z"});
        // Format 'f' with no decimals writes the full number. The default of six significant
        // digits would round it by up to 5000000 ms, which is more than the hour it lies ahead.
        // The expected text stops before the time, since that differs from run to run.
        row("window not begun", "from", QString::number(future, 'f', 0),
            {"the validity window begins at"});
        row("no createdAt", "createdAt", "null", {"no \"createdAt\": never shows"});
        row("createdAt 0", "createdAt", "0", {"\"createdAt\" is 0: never shows"});
        row("createdAt a text", "createdAt", "\"1767225600000\"",
            {"\"createdAt\" is a string, not a number: reads as 0", "\"createdAt\" is 0"});
        row("no fncodeList", "fncodeList", "null", {"no \"fncodeList\": not bound"});
        row("fncodeList an array", "fncodeList", "[{\"describe\": \"A-B-C-D\"}]",
            {"\"fncodeList\" is an array, not an object: no binding"});
        row("fncodeList without fncode", "fncodeList.fncode", "null",
            {"\"fncodeList\" needs both \"describe\" and \"fncode\""});
        row("describe a number", "fncodeList.describe", "5",
            {"\"describe\" is a number, not a string: reads as \"\""});
        row("fncode 1001", "fncodeList.fncode", "\"1001\"",
            {"\"fncode\" \"1001\" marks a document that is not an operation message"});
        // The template has a picture, so taking the window away also leaves "image" without a use,
        // and a second warning says so.
        row("no window", "window", "null",
            {"no \"window\": the message has no popup", "\"image\" is ignored without \"window\""});
        row("unknown pushType", "window.pushType", "\"Broadcast\"",
            {"unknown \"pushType\" \"Broadcast\": reads as \"broadcast\""});
        row("no pushType", "window.pushType", "null", {"no \"pushType\": reads as \"broadcast\""});
        row("border a text", "window.border", "\"true\"",
            {"\"border\" is a string, not true or false: reads as false"});
        row("name a number", "window.name", "1", {"\"name\" is a number, not a string"});
        row("target not a web or mail link", "window.target", "\"file:///tmp/guide.html\"",
            {"\"target\" \"file:///tmp/guide.html\" is not an http, https or mailto link"});
        row("no image", "image", "null", {"no \"image\" (an image message)"});
        row("not an http URL", "image", "\"file:///tmp/tip.png\"",
            {"\"image\" \"file:///tmp/tip.png\" is not an http or https URL"});
        row("reserved file name", "image", "\"https://example.com/files/aux.png\"",
            {"file name \"aux.png\" is unsafe or reserved"});
        row("no file name", "image", "\"https://example.com/files/\"",
            {"\"image\" ends with \"/\": no file name"});
        // A true "border" turns the image template into a web page message, which then lacks its
        // "url". The "image" it still has brings no warning of its own.
        row("web page without url", "window.border", "true", {"no \"url\" (a web page message)"});
    }

    void warnings()
    {
        QFETCH(QString, member);
        QFETCH(QString, value);
        QFETCH(QStringList, expected);
        // check also compares a policy with the messages in the store, so a fresh and empty
        // location is needed for the warnings to come from the policy alone.
        TestDataLocation location;
        QTemporaryDir dir;

        QJsonObject policy = cleanPolicy();
        QVERIFY(!policy.isEmpty());
        // The value is wrapped in an array because a JSON document of Qt 5 has to be an array or
        // an object: "7" is parsed as "[7]" and taken out again. The text "null" becomes a null
        // value, which makes setMember() remove the member.
        const QJsonValue parsed = QJsonDocument::fromJson("[" + value.toUtf8() + "]").array().at(0);
        setMember(policy, member, parsed);
        const QString path = writeFile(dir, "policy.json", QJsonDocument(policy).toJson());

        const TarnPushRun run = TarnPushRun::run({"check", path});
        const QStringList warnings = warningsOf(run.out);
        // The counts are compared first, so that an unexpected extra warning fails the test and
        // the index below stays in range of both lists.
        QCOMPARE(warnings.size(), expected.size());
        for (int i = 0; i < expected.size(); ++i)
            QVERIFY2(warnings.at(i).startsWith(expected.at(i)), qPrintable(warnings.at(i)));
        // Exit code 0 means clean and 2 means warnings only; 1 is kept for errors, which none of
        // these rows has.
        QCOMPARE(run.exitCode, expected.isEmpty() ? 0 : 2);
        if (expected.isEmpty())
            QCOMPARE(run.out, (path + ": ok\n").toUtf8());
    }

    void warningsAcrossTheStore_data()
    {
        QTest::addColumn<QString>("otherId");
        QTest::addColumn<QString>("otherDescribe");
        QTest::addColumn<QString>("otherFncode");
        QTest::addColumn<QString>("otherImage");
        QTest::addColumn<QString>("expected"); // empty: no warning

        // The same control as in the image template, so that a stored message with it competes for
        // the template's control url. The id "a-older" sorts before "tip-run-query", which makes
        // the checked policy the later one, the one that takes the url.
        const QString describe = QStringLiteral("DemoMain-TarnQueryForm-QPushButton-Run query");
        QTest::newRow("binding held by another message") << "a-older" << describe << "F9"
                                                         << "https://example.com/files/other.png"
                                                         << "control url \"" + describe
                + "\" is also bound by \"a-older\", to function code \"F9\": one url holds one "
                  "function code, the later id in the store (\"tip-run-query\") takes it, so "
                  "\"a-older\" never shows through it";
        // Two messages may share a control url as long as they bind it to the same function code,
        // so there is nothing to warn about. The picture has another name, to keep the file check
        // out of this row.
        QTest::newRow("same control, same function code")
            << "a-older" << describe << "F3001"
            << "https://example.com/files/other.png" << QString();
        // The hosts differ and only the last part of the two picture URLs is equal, which is
        // enough for a clash. The other control avoids a second warning about the binding.
        QTest::newRow("file name shared")
            << "z-other"
            << "A-B-C-D"
            << "F9"
            << "https://elsewhere.example/tip-run-query.png"
            << "file name \"tip-run-query.png\" is also the file of \"z-other\"";
        // Both the function code and the file name would clash with another message, but this
        // entry has the id of the checked policy. Adding the policy would replace it, so it is not
        // compared.
        QTest::newRow("the entry it replaces")
            << "tip-run-query" << describe << "F9"
            << "https://example.com/files/tip-run-query.png" << QString();
    }

    void warningsAcrossTheStore()
    {
        QFETCH(QString, otherId);
        QFETCH(QString, otherDescribe);
        QFETCH(QString, otherFncode);
        QFETCH(QString, otherImage);
        QFETCH(QString, expected);
        TestDataLocation location;
        QTemporaryDir dir;
        // The other message has to be in the store before check runs, as the tool reads the store
        // during that run.
        push(location.userDir(), imagePolicy(otherId, otherImage, otherDescribe, otherFncode));

        const QString path = writeFile(dir, "policy.json", QJsonDocument(cleanPolicy()).toJson());
        const TarnPushRun run = TarnPushRun::run({"check", path});
        const QStringList warnings = warningsOf(run.out);
        QCOMPARE(warnings.size(), expected.isEmpty() ? 0 : 1);
        if (!expected.isEmpty())
            QVERIFY2(warnings.first().startsWith(expected), qPrintable(warnings.first()));
    }

    void errors_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("error");

        // The position is a line and a column: "3:4" lies in the third line, where the stray word
        // stands. The parser's own message follows it and is left out of the comparison.
        QTest::newRow("not JSON") << QByteArray("{\n  \"id\": \"a\",\n  oops\n}")
                                  << "error: 3:4: not JSON: ";
        QTest::newRow("not an object")
            << QByteArray("[{\"id\": \"a\"}]") << "error: not a JSON object";
        QTest::newRow("no id") << QByteArray("{\"end\": 4102444800000}") << "error: no \"id\"";
        QTest::newRow("id a number")
            << QByteArray("{\"id\": 9}") << "error: \"id\" is a number, not a text";
        QTest::newRow("empty id") << QByteArray("{\"id\": \"\"}") << "error: \"id\" is empty";
        // The spaces alone fill the limit of 1048576 bytes and the object goes beyond it. It would
        // be valid JSON with an id, so nothing but the size can refuse it.
        QTest::newRow("huge") << QByteArray(1024 * 1024, ' ') + "{\"id\": \"a\"}"
                              << "error: larger than 1048576 bytes: not a policy";
        QTest::newRow("id of slashes")
            << QByteArray("{\"id\": \"//\"}") << "error: \"id\" \"//\" cannot be a store key";
    }

    void errors()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, error);
        TestDataLocation location;
        QTemporaryDir dir;
        const QString bad = writeFile(dir, "bad.json", content);
        const QString good = writeFile(dir, "good.json", QJsonDocument(cleanPolicy()).toJson());

        // The good file comes first and still gets its "ok" line, while the bad one alone decides
        // the exit code of the whole run.
        const TarnPushRun run = TarnPushRun::run({"check", good, bad});
        QCOMPARE(run.exitCode, 1);
        const QString out = QString::fromUtf8(run.out);
        QVERIFY2(out.startsWith(good + ": ok\n" + bad + ": " + error), qPrintable(out));

        // add refuses the same, and writes nothing.
        const TarnPushRun add = TarnPushRun::run({"add", good, bad});
        QCOMPARE(add.exitCode, 1);
        // add puts its own prefix before the path and has no "error: " there, so those 7
        // characters are cut from the expected text: "error: no \"id\"" becomes "no \"id\"".
        QVERIFY2(add.err.startsWith(("tarn-push: " + bad + ": " + error.mid(7)).toUtf8()),
                 add.err.constData());
        // The good file is not stored either: one bad file refuses the whole command, although the
        // good one stands before it.
        QCOMPARE(pushedKeys(location.userDir()), QStringList());
    }

    void addPrintsWarningsAndStrictRefusesThem()
    {
        TestDataLocation location;
        QTemporaryDir dir;
        QJsonObject policy = cleanPolicy();
        // Without "createdAt" the policy is still valid but has exactly one warning, which is what
        // separates a plain add from a strict one.
        policy.remove("createdAt");
        const QString path = writeFile(dir, "policy.json", QJsonDocument(policy).toJson());

        const TarnPushRun strict = TarnPushRun::run({"add", path, "--strict"});
        // The strict run comes first, while the store is still empty, so the empty key list below
        // proves that it wrote nothing.
        QCOMPARE(strict.exitCode, 2);
        QVERIFY(strict.err.contains(": warning: no \"createdAt\""));
        QCOMPARE(pushedKeys(location.userDir()), QStringList());

        // Without the option the same file is stored. The warning goes to the error output, and
        // the normal output holds just the line for the added id.
        const TarnPushRun add = TarnPushRun::run({"add", path});
        QCOMPARE(add.exitCode, 0);
        QCOMPARE(add.out, QByteArray("added tip-run-query\n"));
        QVERIFY(add.err.startsWith(
            ("tarn-push: " + path + ": warning: no \"createdAt\": never shows").toUtf8()));
        QCOMPARE(pushedKeys(location.userDir()), QStringList {"tip-run-query"});
        // For check, the option raises the exit code for warnings from 2 to 1, whereas add gave 2
        // above.
        QCOMPARE(TarnPushRun::run({"check", path, "--strict"}).exitCode, 1);
    }

    // The starting policies are the document's examples, created now; both
    // pass the check and the module reads them as what the document says.
    void templatesAreTheDocumentedExamples()
    {
        QFile doc(QStringLiteral(TARN_POLICY_FORMAT_DOC));
        QVERIFY(doc.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(doc.readAll());
        QList<QJsonObject> examples;
        // The lazy ".*?" ends a block at its first closing fence; a greedy one would run from the
        // first block to the last. The option lets the dot match line breaks, which the examples
        // contain.
        const QRegularExpression block(QStringLiteral("```json\\n(.*?)```"),
                                       QRegularExpression::DotMatchesEverythingOption);
        for (auto it = block.globalMatch(text); it.hasNext();)
            examples << QJsonDocument::fromJson(it.next().captured(1).toUtf8()).object();
        // Also guards the index into the examples in the loop below, which runs over four names.
        QCOMPARE(examples.size(), 4);

        TestDataLocation location;
        QTemporaryDir dir;
        // These three lists run in parallel with the examples, so their order must be the order of
        // the JSON blocks in the document. A new example there needs an entry in each list here.
        const QStringList names {"image", "web", "broadcast", "wildcard"};
        const QList<bool> border {false, true, false, false};
        const QList<PushType> audience {LoginUser, Specify, Broadcast, LoginUser};
        QStringList files;
        for (int i = 0; i < names.size(); ++i) {
            const TarnPushRun run = TarnPushRun::run({"new", "--template", names.at(i)});
            QCOMPARE(run.exitCode, 0);
            QJsonObject made = QJsonDocument::fromJson(run.out).object();
            QVERIFY(made.value("createdAt").toDouble() > 0);
            // The tool stamps the current time, which cannot equal the document's. Once it is
            // known to be above 0 it is replaced by the documented value, so that the comparison
            // covers the other members exactly.
            made.insert("createdAt", examples.at(i).value("createdAt"));
            QCOMPARE(made, examples.at(i));

            const OperationMessage message = convertPolicy(examples.at(i)).message;
            QCOMPARE(message.border, border.at(i));
            QCOMPARE(message.pushType, audience.at(i));
            QVERIFY(!message.fileName().isEmpty());
            // The tool's own output is written, not the changed copy, so the check below sees the
            // policies as a user would get them.
            files << writeFile(dir, names.at(i) + ".json", run.out);
        }
        // The fifth file equals the image template but for "createdAt", including its id, so it is
        // checked by itself and not together with the four templates.
        files << writeFile(dir, "example.json", QJsonDocument(examples.first()).toJson());
        // Together, too: no two of them share a control url or a file.
        const TarnPushRun check = TarnPushRun::run(QStringList {"check"} + files.mid(0, 4));
        QCOMPARE(check.exitCode, 0);
        QCOMPARE(TarnPushRun::run({"check", files.last()}).exitCode, 0);
        QCOMPARE(TarnPushRun::run({"new", "--template", "poster"}).exitCode, 1);
    }

    void listNamesAnAccountWithoutAStore()
    {
        // The account's directory must not be asked for through userDir(), since that would create
        // it and the case would be gone.
        TestDataLocation location;
        const TarnPushRun run = TarnPushRun::run({"list", "--account", "nosuchuser"});
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.startsWith("tarn-push: account \"nosuchuser\" has no store (no "),
                 run.err.constData());
        QCOMPARE(run.out, QByteArray());
    }

    void helpLinksTheFormat()
    {
        const TarnPushRun run = TarnPushRun::run({"--help"});
        QCOMPARE(run.exitCode, 0);
        QVERIFY(run.out.contains("docs/policy-format.md"));
        // The last text is the list of exit codes, not a command; scripts that call check depend
        // on those numbers.
        for (const char* command : {"check <policy.json>", "status [<id>]", "reset <id>",
                                    "new --template <name>", "0 clean, 1 errors, 2 warnings only"})
            QVERIFY2(run.out.contains(command), command);
    }
};

// Runs without a GUI application object, since these tests open no windows.
QTEST_GUILESS_MAIN(tst_TarnPushCheck)
#include "tst_tarnpushcheck.moc"
