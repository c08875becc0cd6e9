/*
 * Runs the tarn-push command line tool through TarnPushRun and checks its exit code, its output
 * and the message store it leaves on disk. Policies are written as JSON files into a temporary
 * directory and passed as arguments, while the store lies below the data home of a
 * TestDataLocation. Results are read back through MessageStore, the module's own reader, or
 * compared as bytes. The refusal tests compare the store and the directory tree before and after,
 * so a failed command must leave no trace in either.
 */
#include "messages/MessageStore.h"

#include "MessageTestSupport.h"
#include "ScopedServerConfig.h"
#include "TarnPushRun.h"
#include "TestDataLocation.h"

#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace MessageTestSupport;

class tst_TarnPush : public QObject
{
    Q_OBJECT

private:
    using Run = TarnPushRun;

    static Run tarnPush(const QStringList& arguments) { return TarnPushRun::run(arguments); }

    static QString writePolicyFile(const QTemporaryDir& dir, const QString& name,
                                   const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(bytes);
        return path;
    }

    // Hidden entries count too, so a leftover lock or temporary file would be noticed.
    // QDirIterator promises no order, hence the sort before two listings are compared.
    static QStringList entriesUnder(const QString& dir)
    {
        QStringList entries;
        QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            entries << it.next();
        entries.sort();
        return entries;
    }

    // The file is named after the policy's id, so two policies with the same id in one directory
    // would overwrite each other. It is written indented, whereas the store is expected to hold
    // the compact form, so the tool can't just copy the bytes.
    static QString writePolicyFile(const QTemporaryDir& dir, const QJsonObject& policy)
    {
        return writePolicyFile(dir, policy.value("id").toString() + ".json",
                               QJsonDocument(policy).toJson(QJsonDocument::Indented));
    }

private slots:
    void addListRemoveRoundTrip()
    {
        TestDataLocation location;
        ScopedServerConfig config;
        QTemporaryDir files;
        QJsonObject first = imagePolicy("m1", "http://127.0.0.1:9/a.png");
        // Chinese text, a dash and an umlaut take the policy through every step with characters
        // outside ASCII.
        first.insert(
            "window",
            QJsonObject {{"name", QString::fromUtf8("确定 — ü")}, {"pushType", "broadcast"}});
        const QJsonObject second = imagePolicy("m2", "http://127.0.0.1:9/b.png", "X-W-C-T");

        const Run add = tarnPush({"add", writePolicyFile(files, first),
                                  writePolicyFile(files, second), "--account", "ann"});
        QCOMPARE(add.exitCode, 0);
        QVERIFY2(add.err.isEmpty(), add.err.constData());

        // The module reads back exactly the documents that were pushed.
        const QString annDir = location.userDir("ann");
        QList<QJsonDocument> documents;
        MessageStore::readPushedMessages(annDir, documents);
        QCOMPARE(documents.size(), 2);
        QCOMPARE(documents.at(0).object(), first);
        QCOMPARE(documents.at(1).object(), second);

        // Byte for byte what Qt writes for the documents as byte arrays.
        QTemporaryDir reference;
        const QString referencePath = reference.filePath("reference.ini");
        {
            // QSettings writes its file at the latest when it is destroyed, so the inner block has
            // to end before the reference is read.
            QSettings settings(referencePath, QSettings::IniFormat);
            settings.setValue("m1", QJsonDocument(first).toJson(QJsonDocument::Compact));
            settings.setValue("m2", QJsonDocument(second).toJson(QJsonDocument::Compact));
        }
        QCOMPARE(readFile(MessageStore::pushedStorePath(annDir)), readFile(referencePath));

        const Run list = tarnPush({"list", "--account", "ann"});
        QCOMPARE(list.exitCode, 0);
        // Columns are separated by tabs. The first policy was made without a control url and so
        // shows the helper's default, the second shows the one it was given.
        QCOMPARE(list.out,
                 QByteArray("id\tvalidity\tcontrol "
                            "url\nm1\tvalid\t%-Main-QPushButton-OK\nm2\tvalid\tX-W-C-T\n"));

        const Run remove = tarnPush({"remove", "m1", "--account", "ann"});
        QCOMPARE(remove.exitCode, 0);
        QCOMPARE(pushedKeys(location.userDir("ann")), QStringList({"m2"}));
    }

    // An "@" in the options stands for the data home, which is known only once the test runs.
    void findsTheUserDirectory_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("relativeDir"); // below the data home
        // Without an account the messages go to local/user, two levels deep; an account name takes
        // the place of both.
        QTest::newRow("generic data location, no account")
            << QStringList() << "Harrow/Quill6/OperationMessage/local/user/";
        QTest::newRow("account") << QStringList({"--account", "bob"})
                                 << "Harrow/Quill6/OperationMessage/bob/";
        // The last part of the host's data location is dropped: from Org/Host only Org stays, and
        // the fixed Harrow path is put below it.
        QTest::newRow("host data location")
            << QStringList({"--data-location", "@/Org/Host", "--account", "cy"})
            << "Org/Harrow/Quill6/OperationMessage/cy/";
        // A directory given outright is used as it is, with nothing appended.
        QTest::newRow("directory outright")
            << QStringList({"--dir", "@/elsewhere"}) << "elsewhere/";
    }

    void findsTheUserDirectory()
    {
        QFETCH(QStringList, options);
        QFETCH(QString, relativeDir);
        TestDataLocation location;
        QTemporaryDir files;
        for (QString& option : options)
            option.replace("@", location.dataHome());

        const Run add = tarnPush(
            QStringList({"add", writePolicyFile(files, imagePolicy("m1", "a"))}) + options);
        QCOMPARE(add.exitCode, 0);
        QCOMPARE(pushedKeys(location.dataHome() + "/" + relativeDir), QStringList({"m1"}));
    }

    // Where a row has both files, the valid one comes first. A tool that stored each policy as
    // soon as it was read would leave "new" behind before it met the bad one, and the byte
    // comparison would show it.
    void refusesBadInput_data()
    {
        QTest::addColumn<QStringList>("arguments"); // "@" is the bad file, "+" a valid one
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("not JSON") << QStringList({"add", "+", "@"}) << QByteArray("{\"id\":");
        QTest::newRow("array") << QStringList({"add", "@"}) << QByteArray("[{\"id\":\"m9\"}]");
        QTest::newRow("no id") << QStringList({"add", "+", "@"}) << QByteArray("{\"from\":0}");
        QTest::newRow("empty id") << QStringList({"add", "@"}) << QByteArray("{\"id\":\"\"}");
        QTest::newRow("id not a text") << QStringList({"add", "@"}) << QByteArray("{\"id\":9}");
        // The length is given because the data holds a zero byte; without it QByteArray would stop
        // after the first two bytes.
        QTest::newRow("garbage") << QStringList({"add", "@"}) << QByteArray("\xff\xfe\x00\x01", 4);
        QTest::newRow("missing file")
            << QStringList({"add", "+", "/nonexistent/p.json"}) << QByteArray();
        // "kept" exists and "ghost" doesn't, so the refusal must come before anything is removed.
        QTest::newRow("remove unknown id")
            << QStringList({"remove", "kept", "ghost"}) << QByteArray();
        QTest::newRow("unknown command") << QStringList({"push", "+"}) << QByteArray();
        QTest::newRow("no command") << QStringList() << QByteArray();
        // QSettings drops slashes at the ends of a key, so nothing would be left of this id, and
        // the entry would collide with the keyless line that the test puts into the store.
        QTest::newRow("id of slashes only")
            << QStringList({"add", "+", "@"}) << QByteArray("{\"id\":\"//\"}");
        QTest::newRow("remove an id of slashes only")
            << QStringList({"remove", "/"}) << QByteArray();
        QTest::newRow("list with arguments") << QStringList({"list", "kept"}) << QByteArray();
        QTest::newRow("empty directory") << QStringList({"add", "+", "--dir", ""}) << QByteArray();
        // The account has no directory yet, so this row also shows that a refused command doesn't
        // create one.
        QTest::newRow("not JSON, new account")
            << QStringList({"add", "+", "@", "--account", "fresh"}) << QByteArray("{");
        QTest::newRow("remove in a new account")
            << QStringList({"remove", "kept", "--account", "fresh"}) << QByteArray();
    }

    void refusesBadInput()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, content);
        TestDataLocation location;
        QTemporaryDir files;
        const QString dir = location.userDir();
        push(dir, imagePolicy("kept", "a"));
        {
            // A hand-written line without a key sits beside it.
            QFile store(dir + "operationMessage_LOCHMSG.ini");
            QVERIFY(store.open(QIODevice::Append));
            store.write("=@ByteArray(keyless)\n");
        }
        const QByteArray before = readFile(dir + "operationMessage_LOCHMSG.ini");
        // A wrong file name would make both reads empty and the comparison below meaningless, so
        // the store must have content first.
        QVERIFY(!before.isEmpty());

        const QString bad = writePolicyFile(files, "bad.json", content);
        const QString good = writePolicyFile(files, imagePolicy("new", "b"));
        for (QString& argument : arguments) {
            if (argument == "@")
                argument = bad;
            else if (argument == "+")
                argument = good;
        }
        // Listed after the store has been prepared, so that the tool alone can account for a
        // difference. The policy files lie in a temporary directory of their own and don't count.
        const QStringList entriesBefore = entriesUnder(location.dataHome());
        const Run run = tarnPush(arguments);
        QVERIFY(run.exitCode > 0);
        // Exactly one line is allowed on the error output, starting with the tool's name.
        QVERIFY2(run.err.startsWith("tarn-push: ") && run.err.count('\n') == 1,
                 run.err.constData());
        QCOMPARE(readFile(dir + "operationMessage_LOCHMSG.ini"), before);
        // Not even a directory is created.
        QCOMPARE(entriesUnder(location.dataHome()), entriesBefore);
    }

    void help()
    {
        const Run run = tarnPush({"--help"});
        QCOMPARE(run.exitCode, 0);
        QVERIFY(run.out.contains("add <policy.json>"));
        QVERIFY(run.out.contains("--data-location"));
    }
};

QTEST_GUILESS_MAIN(tst_TarnPush)
#include "tst_tarnpush.moc"
