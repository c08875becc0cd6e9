/*
 * Readies the process for QtWebEngine and composes a shell command line for tarn-push. prepare()
 * must run before the application object is constructed, while tarnPushCommand() needs that object
 * for the executable's directory. shellWord() makes each word of the command survive a POSIX
 * shell.
 */
#include "DemoHostEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

void DemoHostEnvironment::prepare()
{
#ifdef Q_OS_UNIX
    // A variable that is already set wins, whatever its value.
    if (geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
#endif
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

namespace {

QString shellWord(const QString& word)
{
    static const QString plain = QStringLiteral(
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-./:=@%+,");
    // An empty word must become '' or the shell would drop it.
    bool quoted = word.isEmpty();
    for (const QChar c : word)
        quoted = quoted || !plain.contains(c);
    if (!quoted)
        return word;
    QString escaped = word;
    // A single quote cannot be escaped inside single quotes, so it closes, escapes and reopens
    // them: it's becomes 'it'\''s'.
    escaped.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + escaped + QLatin1Char('\'');
}

} // namespace

QString DemoHostEnvironment::tarnPushCommand(const QString& account)
{
    const QFileInfo built(QCoreApplication::applicationDirPath()
                          + QStringLiteral("/../tools/tarn-push/tarn-push"));
    const QString tarnPush = built.isExecutable() ? QDir::cleanPath(built.absoluteFilePath())
                                                  : QStringLiteral("tarn-push");
    QStringList words {tarnPush, QStringLiteral("add"), QStringLiteral("POLICY.json"),
                       QStringLiteral("--data-location"),
                       QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)};
    if (!account.isEmpty())
        words << QStringLiteral("--account") << account;
    for (QString& word : words)
        word = shellWord(word);
    return words.join(QLatin1Char(' '));
}
