/*
 * Follows a policy document from JSON to message record, through the service's handling of a whole
 * reply, and into the bytes in which a policy is stored. The first two tests call convertPolicy
 * directly and compare the record, the binding and the ignored flag. The service test feeds a list
 * of documents to parseMessagePolicyReply and looks at the message list, the function code table
 * and the log. The last two switch the process-wide locale codec, so each puts the former one back
 * however it ends.
 */
#include "messages/PolicyFormat.h"
#include "service/TarnOperationMessageService.h"

#include "messages/PolicyConversion.h"

#include "ServiceInternals.h"

#include "MessageTestSupport.h"
#include "ScopedServerConfig.h"
#include "TestDataLocation.h"

#include <QTextCodec>
#include <QtTest>

#include <limits>

using namespace MessageTestSupport;

// A slot ending in _data fills the rows for the slot of the same name. QFETCH finds a column by
// its name, so the two must be renamed together.
class tst_MessagePolicy : public QObject
{
    Q_OBJECT

private:
    // JSON written with single quotes, which keeps the rows readable.
    static QByteArray json(const char* text) { return QByteArray(text).replace('\'', '"'); }

    // Flattens a record into a map so that one QCOMPARE covers the fields listed here. A field
    // added to OperationMessage goes unchecked until it is listed too. The casts give the 64-bit
    // times and the enum the same plain types that the rows write.
    static QVariantMap fields(const OperationMessage& m)
    {
        return {{"matchCount", m.matchCount},
                {"from", qlonglong(m.from)},
                {"end", qlonglong(m.end)},
                {"createdAt", qlonglong(m.createdAt)},
                {"fncode", m.fncode},
                {"id", m.id},
                {"messageHash", m.messageHash},
                {"pushType", int(m.pushType)},
                {"border", m.border},
                {"name", m.name},
                {"target", m.target},
                {"url", m.url},
                {"urlFileName", m.urlFileName},
                {"urlLocalPath", m.urlLocalPath},
                {"image", m.image},
                {"imageFileName", m.imageFileName},
                {"imageLocalPath", m.imageLocalPath}};
    }

    // The fields of a new record with the given ones changed.
    static QVariantMap expected(const QVariantMap& changed)
    {
        // Starting from a default record makes a row check the untouched fields as well:
        // expected({}) demands that the conversion changed nothing. A misspelt key adds an entry
        // that fields() does not yield, so the row fails.
        QVariantMap all = fields(OperationMessage());
        for (auto it = changed.cbegin(); it != changed.cend(); ++it)
            all.insert(it.key(), it.value());
        return all;
    }

private slots:
    void conversions_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QVariantMap>("record");

        // The file names are what follows the last slash of url and image. The two local paths are
        // not listed, so they must stay as in a new record.
        QTest::newRow("complete document")
            << json("{'id':'m1','messageHash':'h1','matchCount':2,'from':10,'end':20,"
                    "'createdAt':15,'fncodeList':{'describe':'%-W-C-T','fncode':'F7'},"
                    "'window':{'pushType':'specify','name':'Hello','border':true,"
                    "'target':'https://t.invalid/',"
                    "'url':'https://s.invalid/a/b/page.html'},"
                    "'image':'https://s.invalid/img/pic.png','ignored':[1,2]}")
            << expected({{"id", "m1"},
                         {"messageHash", "h1"},
                         {"matchCount", 2},
                         {"from", qlonglong(10)},
                         {"end", qlonglong(20)},
                         {"createdAt", qlonglong(15)},
                         {"fncode", "F7"},
                         {"pushType", int(Specify)},
                         {"name", "Hello"},
                         {"border", true},
                         {"target", "https://t.invalid/"},
                         {"url", "https://s.invalid/a/b/page.html"},
                         {"urlFileName", "page.html"},
                         {"image", "https://s.invalid/img/pic.png"},
                         {"imageFileName", "pic.png"}});
        QTest::newRow("texts of other types read empty")
            << json("{'id':5,'messageHash':true,'window':{'name':1,'target':[],"
                    "'url':{}},'image':3}")
            << expected({});
        QTest::newRow("border as text") << json("{'window':{'border':'true'}}") << expected({});
        QTest::newRow("matchCount as text") << json("{'matchCount':'2'}") << expected({});
        // 2.5 is not cut to 2: a count that is no whole int leaves the default, unlike the times
        // below, which are truncated.
        QTest::newRow("matchCount with a fraction") << json("{'matchCount':2.5}") << expected({});
        QTest::newRow("matchCount whole in decimal form")
            << json("{'matchCount':3.0}") << expected({{"matchCount", 3}});
        QTest::newRow("matchCount negative")
            << json("{'matchCount':-2}") << expected({{"matchCount", -2}});
        QTest::newRow("matchCount beyond int") << json("{'matchCount':1e20}") << expected({});
        QTest::newRow("pushType compared exactly")
            << json("{'window':{'pushType':'Login_User'}}") << expected({});
        QTest::newRow("pushType login_user") << json("{'window':{'pushType':'login_user'}}")
                                             << expected({{"pushType", int(LoginUser)}});
        QTest::newRow("times truncate toward zero")
            << json("{'from':1.9,'end':-1.9,'createdAt':1712345678901.75}")
            << expected({{"from", qlonglong(1)},
                         {"end", qlonglong(-1)},
                         {"createdAt", qlonglong(1712345678901)}});
        // Converting a double outside the qint64 range is undefined in C++, so the limits have to
        // be applied before the cast.
        QTest::newRow("times beyond 64 bits clamp")
            << json("{'from':-1e300,'end':1e300}")
            << expected({{"from", qlonglong(std::numeric_limits<qint64>::min())},
                         {"end", qlonglong(std::numeric_limits<qint64>::max())}});
        QTest::newRow("time as text") << json("{'from':'5','end':'6'}") << expected({});
        QTest::newRow("url without slash")
            << json("{'window':{'url':'page.html'}}")
            << expected({{"url", "page.html"}, {"urlFileName", "page.html"}});
        QTest::newRow("url ending in slash") << json("{'window':{'url':'https://s.invalid/dir/'}}")
                                             << expected({{"url", "https://s.invalid/dir/"}});
        // An empty window object is enough for image to be read; the next row shows that without
        // one image is dropped. The name is cut at the last slash only, so ?v=2#top remains part
        // of it.
        QTest::newRow("query and fragment stay in the name")
            << json("{'window':{},'image':'https://s.invalid/p.png?v=2#top'}")
            << expected({{"image", "https://s.invalid/p.png?v=2#top"},
                         {"imageFileName", "p.png?v=2#top"}});
        QTest::newRow("image needs a window")
            << json("{'image':'https://s.invalid/p.png'}") << expected({});
        QTest::newRow("fncodeList without describe")
            << json("{'id':'x','fncodeList':{'fncode':'F1'}}") << expected({{"id", "x"}});
        QTest::newRow("fncodeList not an object")
            << json("{'fncodeList':['describe','fncode']}") << expected({});
        // object() of an array document is an empty object, so the id inside it is not reached.
        QTest::newRow("top level not an object") << json("[{'id':'m1'}]") << expected({});
    }

    void conversions()
    {
        QFETCH(QByteArray, json);
        QFETCH(QVariantMap, record);
        const QJsonDocument document = QJsonDocument::fromJson(json);
        // Guards the rows themselves: a mistyped one would parse to null, give an empty object and
        // pass wherever the default record is expected.
        QVERIFY(!document.isNull());
        const ConvertedPolicy converted = convertPolicy(document.object());
        QVERIFY(!converted.ignored);
        QCOMPARE(fields(converted.message), record);
    }

    void binding_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("hasBinding");
        QTest::addColumn<QString>("describe");
        QTest::addColumn<QString>("fncode");
        QTest::addColumn<bool>("ignored");

        QTest::newRow("both members")
            << json("{'fncodeList':{'describe':'%-W-C-T','fncode':'F1'}}") << true << "%-W-C-T"
            << "F1" << false;
        // The presence of both members makes a binding, not their content: an empty code or, in
        // the next row, a describe that is a number still counts.
        QTest::newRow("empty function code")
            << json("{'fncodeList':{'describe':'A-W-C-T','fncode':''}}") << true << "A-W-C-T"
            << "" << false;
        QTest::newRow("describe of another type")
            << json("{'fncodeList':{'describe':7,'fncode':'F1'}}") << true << ""
            << "F1" << false;
        // With one of the two missing, neither text is handed over, not even the one that is
        // there.
        QTest::newRow("only fncode") << json("{'fncodeList':{'fncode':'F1'}}") << false << ""
                                     << "" << false;
        QTest::newRow("only describe")
            << json("{'fncodeList':{'describe':'A-W-C-T'}}") << false << ""
            << "" << false;
        // An ignored document still reports its binding, so a caller has to look at ignored as
        // well as hasBinding.
        QTest::newRow("not a message") << json("{'id':'x','fncodeList':{'describe':'A-W-C-T',"
                                               "'fncode':'1001'}}")
                                       << true << "A-W-C-T"
                                       << "1001" << true;
    }

    void binding()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, hasBinding);
        QFETCH(QString, describe);
        QFETCH(QString, fncode);
        QFETCH(bool, ignored);
        const ConvertedPolicy converted = convertPolicy(QJsonDocument::fromJson(json).object());
        QCOMPARE(converted.hasBinding, hasBinding);
        QCOMPARE(converted.binding.describe, describe);
        QCOMPARE(converted.binding.fncode, fncode);
        QCOMPARE(converted.ignored, ignored);
        // A dropped document yields the new record; a kept one carries its code.
        QCOMPARE(converted.message.fncode, ignored ? QString() : fncode);
        // The one row with an id is the ignored one, where the id must be gone too. The search is
        // for double quotes because json() has already replaced the single ones.
        QCOMPARE(converted.message.id.isEmpty(), ignored || !json.contains("\"id\""));
    }

    void actionTableAndLog()
    {
        TestDataLocation location;
        ScopedServerConfig config({{"LogEnable", true}});
        TarnOperationMessageService service;

        const auto doc = [](const char* text) { return QJsonDocument::fromJson(json(text)); };
        // Two documents share a describe, one is dropped for its code, one is null and one has a
        // code without describe.
        const QList<QJsonDocument> documents = {
            doc("{'id':'a','fncodeList':{'describe':'%-W-C-T','fncode':'A'}}"),
            doc("{'id':'b','fncodeList':{'describe':'%-W-C-T','fncode':'B'}}"),
            doc("{'id':'skip','fncodeList':{'describe':'X-W-C-T','fncode':'1001'}}"),
            QJsonDocument(),
            doc("{'id':'bare','fncodeList':{'fncode':'C'}}"),
        };
        service.parseMessagePolicyReply(documents);

        QStringList ids;
        QStringList fncodes;
        for (const OperationMessage& m : ServiceInternals::messageList(service)) {
            ids << m.id;
            fncodes << m.fncode;
        }
        // The dropped and the null document leave no message, and the rest keep their order. The
        // first keeps its own code A even though the second takes over the table entry; the last
        // has an empty code because C came without describe.
        QCOMPARE(ids, QStringList({"a", "b", "bare"}));
        QCOMPARE(fncodes, QStringList({"A", "B", ""}));
        // Both % documents write the same key, so B replaces A. The dropped document adds nothing
        // here, although convertPolicy reports a binding for such a one.
        QCOMPARE(ServiceInternals::fncodeHash(service),
                 (QHash<QString, QString> {{"%-W-C-T", "B"}}));

        // One entry per document, the dropped and the null one included.
        const QStringList log = logEntries(location.messageRoot());
        QCOMPARE(log.size(), documents.size());
        for (int i = 0; i < documents.size(); ++i) {
            // A null document serialises to nothing, so its entry is the bare prefix. Comparing by
            // index also fixes the order of the log.
            QCOMPARE(log.at(i),
                     QStringLiteral("MessagePolicyReply: ")
                         + QString::fromUtf8(documents.at(i).toJson(QJsonDocument::Compact)));
        }

        // The list is rebuilt, the table only grows.
        service.parseMessagePolicyReply(
            {doc("{'id':'c','fncodeList':{'describe':'Y-W-C-T','fncode':'D'}}")});
        QCOMPARE(ServiceInternals::messageList(service).size(), 1);
        QCOMPARE(ServiceInternals::fncodeHash(service),
                 (QHash<QString, QString> {{"%-W-C-T", "B"}, {"Y-W-C-T", "D"}}));
    }
    // Stores are shared by hosts built on either Qt major: the bytes follow the local codec in
    // both directions, never a codec the Qt major picks on its own.
    void storedPolicyFollowsTheLocalCodec_data()
    {
        QTest::addColumn<QByteArray>("codec");
        QTest::addColumn<bool>("escaped");

        QTest::newRow("code page holds the text") << QByteArray("GBK") << false;
        QTest::newRow("code page lacks the text") << QByteArray("ISO-8859-1") << true;
        QTest::newRow("UTF-8") << QByteArray("UTF-8") << false;
    }

    void storedPolicyFollowsTheLocalCodec()
    {
        QFETCH(QByteArray, codec);
        QFETCH(bool, escaped);
        QTextCodec* local = QTextCodec::codecForName(codec);
        // codecForName gives null for a codec this Qt lacks, and setting null would select the
        // system's own codec instead of the one under test.
        QVERIFY(local);
        QTextCodec* previous = QTextCodec::codecForLocale();
        QTextCodec::setCodecForLocale(local);
        // A failing QVERIFY or QCOMPARE returns from the slot at once; the guard still runs, so no
        // later row inherits the codec.
        const auto restore = qScopeGuard([previous] { QTextCodec::setCodecForLocale(previous); });

        const QString desc = QStringLiteral("\u6d88\u606f \u00e9");
        const QJsonObject policy {{"id", "m1"}, {"desc", desc}};
        const QByteArray stored = PolicyFormat::encodeStoredPolicy(policy);
        const QByteArray compact = QJsonDocument(policy).toJson(QJsonDocument::Compact);
        if (escaped) {
            for (const char c : stored)
                QVERIFY(uchar(c) < 0x80);
        } else {
            QCOMPARE(stored, local->fromUnicode(QString::fromUtf8(compact)));
        }
        QCOMPARE(PolicyFormat::decodeStoredPolicy(stored).object(), policy);
    }

    // Whatever bytes the outside writer left, a document reads exactly as the way through the
    // local code page's text gives it: the same document, or null for the same entries.
    void storedBytesReadAsTheirText_data()
    {
        QTest::addColumn<QByteArray>("codec");
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray utf8("UTF-8");
        auto doc = [](const char* inner) {
            return QByteArray("{\"id\":\"m1\",\"desc\":\"") + inner + "\"}";
        };
        QTest::newRow("ASCII") << utf8 << doc("plain");
        QTest::newRow("two, three and four bytes")
            << utf8 << doc("\xC3\xA9 \xE6\xB6\x88 \xF0\x9F\x98\x80");
        QTest::newRow("byte that starts nothing") << utf8 << doc("a\xFFz");
        QTest::newRow("cut sequence at the end") << utf8 << QByteArray("{\"id\":\"m1\"}\xE6\xB6");
        QTest::newRow("cut sequence inside") << utf8 << doc("\xE6\xB6z");
        // C0 A2 is a two-byte spelling of 0x22, the double quote; a lax decoder would end the
        // string at this point.
        QTest::newRow("overlong quote") << utf8 << doc("\xC0\xA2");
        // ED A0 80 would be U+D800, EF BF BE in the next row is U+FFFE, and F4 90 80 80 would be
        // U+110000, one past the last code point.
        QTest::newRow("surrogate") << utf8 << doc("\xED\xA0\x80");
        QTest::newRow("noncharacter") << utf8 << doc("\xEF\xBF\xBE");
        QTest::newRow("beyond the last code point") << utf8 << doc("\xF4\x90\x80\x80");
        QTest::newRow("byte order mark first") << utf8 << ("\xEF\xBB\xBF" + doc("x"));
        QTest::newRow("byte order mark inside") << utf8 << doc("\xEF\xBB\xBF");
        QTest::newRow("NUL inside") << utf8 << QByteArray("{\"id\":\"m\0\"}", 10);
        QTest::newRow("not JSON") << utf8 << QByteArray("\xE6\xB6\x88");
        // Neither this row nor the next is well-formed UTF-8, so both depend on the local codec
        // being honoured.
        QTest::newRow("GBK text") << QByteArray("GBK") << doc("\xCF\xFB\xCF\xA2");
        QTest::newRow("Latin-1 text") << QByteArray("ISO-8859-1") << doc("\xE9");
    }

    void storedBytesReadAsTheirText()
    {
        QFETCH(QByteArray, codec);
        QFETCH(QByteArray, bytes);
        QTextCodec* local = QTextCodec::codecForName(codec);
        QVERIFY(local);
        QTextCodec* previous = QTextCodec::codecForLocale();
        QTextCodec::setCodecForLocale(local);
        const auto restore = qScopeGuard([previous] { QTextCodec::setCodecForLocale(previous); });

        const QJsonDocument throughText = QJsonDocument::fromJson(local->toUnicode(bytes).toUtf8());
        const QJsonDocument read = PolicyFormat::decodeStoredPolicy(bytes);
        // A null document also yields an empty object, so comparing objects alone could not tell
        // unreadable bytes from {}.
        QCOMPARE(read.isNull(), throughText.isNull());
        QCOMPARE(read.object(), throughText.object());
    }
};

QTEST_GUILESS_MAIN(tst_MessagePolicy)
#include "tst_messagepolicy.moc"
