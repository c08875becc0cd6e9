/*
 * Checks what the message service writes to messageLog.txt in the message root and when it does
 * so. A test sets LogEnable through ScopedServerConfig before it creates the service, because the
 * log is already open once the constructor returns. It then calls writeLog() or setContext() and
 * reads the file back with readLog(). An entry is a time of eight characters, a space, the text
 * and two line ends, so tests cut off the first nine characters, which they cannot predict.
 */
#include "service/TarnOperationMessageService.h"

#include "ServiceInternals.h"

#include "ScopedServerConfig.h"
#include "TestDataLocation.h"

#include <QFile>
#include <QRegularExpression>
#include <QtTest>

class tst_MessageLog : public QObject
{
    Q_OBJECT

private:
    // A missing file gives "<missing>" and an empty one gives nothing, so comparing with an empty
    // array also proves that the file exists.
    static QByteArray readLog(const TestDataLocation& location)
    {
        QFile file(location.messageRoot() + QStringLiteral("messageLog.txt"));
        if (!file.open(QIODevice::ReadOnly))
            return QByteArray("<missing>");
        return file.readAll();
    }

    static const QVariantMap logOn() { return {{"LogEnable", "true"}}; }

private slots:
    void firstContextLogsWhereTheModuleLooks_data()
    {
        QTest::addColumn<bool>("logOn");
        QTest::newRow("log on") << true;
        QTest::newRow("log off") << false;
    }

    void firstContextLogsWhereTheModuleLooks()
    {
        QFETCH(bool, logOn);
        TestDataLocation location;
        // The fetched bool hides the static function of the same name, hence the class name in
        // front of the call.
        ScopedServerConfig config(logOn ? tst_MessageLog::logOn() : QVariantMap());
        {
            TarnOperationMessageService service;
            service.setContext(QVariantMap {{"Account", "ann"}});
            // The expected text names just the directory of "ann", so this second context must add
            // no entry.
            service.setContext(QVariantMap {{"Account", "bob"}});
        }
        const QByteArray expected = logOn ? "MessageRoot: " + location.messageRoot().toUtf8()
                + "    UserMessageDir: " + location.messageRoot().toUtf8() + "ann/\n\n"
                                          : QByteArray();
        // With the log on, the nine characters of "hh:mm:ss " are skipped. With it off nothing is
        // skipped, so the file must be there and empty.
        QCOMPARE(readLog(location).mid(logOn ? 9 : 0), expected);
    }

    void entryFormat_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("stored");
        QTest::newRow("ascii") << QStringLiteral("MessagePolicyReply: {}")
                               << QByteArray("MessagePolicyReply: {}");
        QTest::newRow("empty") << QString() << QByteArray();
        QTest::newRow("utf-8") << QStringLiteral("action = 确定 ü")
                               << QString::fromUtf8("action = 确定 ü").toUtf8();
        // The stored entry stops at the NUL, so "after" is lost along with both line ends.
        QTest::newRow("cut at NUL")
            << (QStringLiteral("before") + QChar(0) + QStringLiteral("after"))
            << QByteArray("before");
    }

    void entryFormat()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, stored);
        TestDataLocation location;
        ScopedServerConfig config(logOn());
        {
            TarnOperationMessageService service;
            // No context has been set yet: the constructor alone opens the log.
            QVERIFY(ServiceInternals::logOpen(service));
            service.writeLog(text);
        }
        const QByteArray log = readLog(location);
        // Time, one space, the text and two line ends (the line ends go with
        // the rest of the entry when a NUL cuts it).
        const bool cut = text.contains(QChar(0));
        const QByteArray tail = cut ? QByteArray() : QByteArray("\n\n");
        // Hours run from 00 to 23, and the pattern covers all nine characters including the space.
        const QRegularExpression time(QStringLiteral("^([01]\\d|2[0-3]):[0-5]\\d:[0-5]\\d $"));
        QVERIFY2(time.match(QString::fromLatin1(log.left(9))).hasMatch(), log.constData());
        QCOMPARE(log.mid(9), stored + tail);
    }

    void appendsAcrossRestarts()
    {
        TestDataLocation location;
        ScopedServerConfig config(logOn());
        {
            // The inner scope destroys this service, so the second one has to open a file that
            // already has content and add to it.
            TarnOperationMessageService first;
            first.writeLog(QStringLiteral("one"));
        }
        {
            TarnOperationMessageService second;
            second.writeLog(QStringLiteral("two"));
            second.writeLog(QStringLiteral("three"));
        }
        // Three entries with two line ends each hold six separators, and split() returns one piece
        // more than that.
        const QList<QByteArray> entries = readLog(location).split('\n');
        // "hh:mm:ss one", "", "hh:mm:ss two", "", "hh:mm:ss three", "", ""
        QCOMPARE(entries.size(), 7);
        QVERIFY(entries.at(0).endsWith(" one"));
        QVERIFY(entries.at(2).endsWith(" two"));
        QVERIFY(entries.at(4).endsWith(" three"));
    }

    void eachEntryIsOnDiskAtOnce()
    {
        TestDataLocation location;
        ScopedServerConfig config(logOn());
        TarnOperationMessageService service;
        service.writeLog(QStringLiteral("flushed"));
        // The service is still alive here, so the entry cannot have reached the file through
        // closing it.
        QVERIFY(readLog(location).endsWith("flushed\n\n"));
    }

    void logOffCreatesTheFileButWritesNothing_data()
    {
        QTest::addColumn<QVariantMap>("values");
        QTest::newRow("no key") << QVariantMap();
        QTest::newRow("false") << QVariantMap {{"LogEnable", "false"}};
        QTest::newRow("0") << QVariantMap {{"LogEnable", "0"}};
    }

    void logOffCreatesTheFileButWritesNothing()
    {
        QFETCH(QVariantMap, values);
        TestDataLocation location;
        ScopedServerConfig config(values);
        {
            TarnOperationMessageService service;
            service.writeLog(QStringLiteral("not written"));
        }
        // Even with logging off the file is created; otherwise readLog() would return "<missing>".
        QCOMPARE(readLog(location), QByteArray());
    }

    void noMessageRootWritesNothing()
    {
        TestDataLocation location;
        ScopedServerConfig config(logOn());
        // Has to happen before the service is created, as its constructor opens the log.
        QVERIFY(QDir(location.messageRoot()).removeRecursively());
        TarnOperationMessageService service;
        QVERIFY(!ServiceInternals::logOpen(service));
        // Writing without an open log must do nothing: the text is dropped, and neither the file
        // nor its directory is created.
        service.writeLog(QStringLiteral("lost"));
        QVERIFY(!QFile::exists(location.messageRoot() + QStringLiteral("messageLog.txt")));
        QVERIFY(!QDir(location.messageRoot()).exists());
    }
};

QTEST_GUILESS_MAIN(tst_MessageLog)
#include "tst_messagelog.moc"
