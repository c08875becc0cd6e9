// tarn-push: the outside writer of the pushed-message store, for previewing
// operation messages on one's own machine.

#include "messages/PolicyConversion.h"
#include "messages/PolicyFormat.h"
#include "service/LocalPaths.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QStandardPaths>
#include <QTextStream>

#include <cstdio>

namespace {

int fail(const QString& message)
{
    QTextStream(stderr) << "tarn-push: " << message << '\n';
    return 1;
}

// QSettings drops the slashes at either end of a key, so an id of slashes
// alone names the empty key: it cannot be stored, and removing it clears the
// whole store.
bool isStoreKey(const QString& id)
{
    for (const QChar c : id) {
        if (c != QLatin1Char('/'))
            return true;
    }
    return false;
}

struct Policy
{
    QString id;
    QJsonObject document;
};

// Reads one policy file; on failure returns false with a one-line reason.
bool readPolicy(const QString& path, Policy& policy, QString& error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("%1: cannot read: %2").arg(path, file.errorString());
        return false;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (document.isNull()) {
        error = QStringLiteral("%1: not JSON: %2 at offset %3")
                    .arg(path, parseError.errorString())
                    .arg(parseError.offset);
        return false;
    }
    if (!document.isObject()) {
        error = QStringLiteral("%1: not a JSON object").arg(path);
        return false;
    }
    const QJsonValue id = document.object().value(QLatin1String("id"));
    if (!id.isString() || id.toString().isEmpty()) {
        error = QStringLiteral("%1: no \"id\" text").arg(path);
        return false;
    }
    if (!isStoreKey(id.toString())) {
        error = QStringLiteral("%1: \"id\" \"%2\" cannot be a store key").arg(path, id.toString());
        return false;
    }
    policy.id = id.toString();
    policy.document = document.object();
    return true;
}

QString windowState(const QJsonObject& policy, qint64 now)
{
    const qint64 from = PolicyFormat::timeValue(policy.value(QLatin1String("from")));
    const qint64 end = PolicyFormat::timeValue(policy.value(QLatin1String("end")));
    if (now < from)
        return QStringLiteral("not yet valid");
    if (now > end)
        return QStringLiteral("expired");
    return QStringLiteral("valid");
}

int addPolicies(QSettings& store, const QString& userDir, const QStringList& files)
{
    if (files.isEmpty())
        return fail(QStringLiteral("add: no policy file given"));
    // Every file is checked before the store is touched.
    QList<Policy> policies;
    for (const QString& path : files) {
        Policy policy;
        QString error;
        if (!readPolicy(path, policy, error))
            return fail(error);
        policies.append(policy);
    }
    if (!QDir().mkpath(userDir))
        return fail(QStringLiteral("cannot create %1").arg(userDir));
    const qint64 now = QDateTime::currentDateTime().toMSecsSinceEpoch();
    QTextStream out(stdout);
    for (const Policy& policy : qAsConst(policies)) {
        const bool replaced = store.contains(policy.id);
        store.setValue(policy.id, PolicyFormat::encodeStoredPolicy(policy.document));
        out << (replaced ? "replaced " : "added ") << policy.id << '\n';
        const QString state = windowState(policy.document, now);
        if (state != QLatin1String("valid")) {
            QTextStream(stderr) << "tarn-push: warning: " << policy.id << " is " << state
                                << "; the module drops it at its next load\n";
        }
    }
    return 0;
}

int listPolicies(QSettings& store)
{
    const qint64 now = QDateTime::currentDateTime().toMSecsSinceEpoch();
    QTextStream out(stdout);
    const QStringList keys = store.allKeys();
    for (const QString& key : keys) {
        const QJsonDocument document = PolicyFormat::decodeStoredPolicy(store.value(key));
        const QString state
            = document.isNull() ? QStringLiteral("not JSON") : windowState(document.object(), now);
        // The control url the module binds the message to.
        const ConvertedPolicy converted = convertPolicy(document.object());
        out << key << '\t' << state << '\t' << converted.binding.describe << '\n';
    }
    return 0;
}

int removePolicies(QSettings& store, const QStringList& ids)
{
    if (ids.isEmpty())
        return fail(QStringLiteral("remove: no id given"));
    for (const QString& id : ids) {
        if (!isStoreKey(id) || !store.contains(id))
            return fail(QStringLiteral("remove: no entry \"%1\"").arg(id));
    }
    QTextStream out(stdout);
    for (const QString& id : ids) {
        store.remove(id);
        out << "removed " << id << '\n';
    }
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tarn-push"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral(
            "Adds, lists and removes operation message policies in a user's pushed-message\n"
            "store (%1) in the format the module reads.\n"
            "\n"
            "Commands:\n"
            "  add <policy.json>...   store each JSON object under its \"id\", replacing an\n"
            "                         entry with the same id; nothing is written if any file\n"
            "                         is not a JSON object with an \"id\" text\n"
            "  list                   one line per entry: id, validity now, trigger control url\n"
            "  remove <id>...         remove the entries; nothing is removed if one is missing\n"
            "\n"
            "The store lives in the user message directory: <root><account>/, or\n"
            "<root>local/user/ without an account, where <root> is the parent of the host's\n"
            "application-data location followed by /Harrow/Quill6/OperationMessage/.\n"
            "Without --data-location the host is taken to set no organization name, so its\n"
            "data location sits directly in the generic data location (on Linux\n"
            "$XDG_DATA_HOME, else ~/.local/share).")
            .arg(PolicyFormat::pushedStoreFileName()));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("add, list or remove"));
    parser.addPositionalArgument(QStringLiteral("arguments"),
                                 QStringLiteral("policy files (add) or ids (remove)"),
                                 QStringLiteral("[arguments...]"));
    const QCommandLineOption accountOption(
        QStringLiteral("account"),
        QStringLiteral("the signed-in account (none: the shared local/user/ directory)"),
        QStringLiteral("name"));
    const QCommandLineOption dirOption(QStringLiteral("dir"),
                                       QStringLiteral("use this user message directory outright"),
                                       QStringLiteral("dir"));
    const QCommandLineOption dataLocationOption(
        QStringLiteral("data-location"),
        QStringLiteral("the host's application-data location (QStandardPaths::AppDataLocation)"),
        QStringLiteral("dir"));
    parser.addOption(accountOption);
    parser.addOption(dirOption);
    parser.addOption(dataLocationOption);
    parser.process(app);

    QStringList arguments = parser.positionalArguments();
    if (arguments.isEmpty())
        return fail(QStringLiteral("no command given; see --help"));
    const QString command = arguments.takeFirst();
    if (command != QLatin1String("add") && command != QLatin1String("list")
        && command != QLatin1String("remove"))
        return fail(QStringLiteral("unknown command \"%1\"; see --help").arg(command));
    if (command == QLatin1String("list") && !arguments.isEmpty())
        return fail(QStringLiteral("list takes no arguments"));
    if (parser.isSet(dirOption)
        && (parser.isSet(accountOption) || parser.isSet(dataLocationOption)))
        return fail(QStringLiteral("--dir excludes --account and --data-location"));
    // An empty directory would put the store at the file-system root.
    if (parser.isSet(dirOption) && parser.value(dirOption).isEmpty())
        return fail(QStringLiteral("--dir needs a directory"));

    QString userDir;
    if (parser.isSet(dirOption)) {
        userDir = QDir::fromNativeSeparators(parser.value(dirOption));
        if (!userDir.endsWith(QLatin1Char('/')))
            userDir += QLatin1Char('/');
    } else {
        const QString dataLocation = parser.isSet(dataLocationOption)
            ? QDir::fromNativeSeparators(parser.value(dataLocationOption))
            : QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        userDir = LocalPaths::userMessageDirFor(dataLocation, parser.value(accountOption));
        if (userDir.isEmpty())
            return fail(QStringLiteral("cannot derive a user message directory from \"%1\"")
                            .arg(dataLocation));
    }

    int result = 0;
    {
        QSettings store(userDir + PolicyFormat::pushedStoreFileName(), QSettings::IniFormat);
        if (command == QLatin1String("add"))
            result = addPolicies(store, userDir, arguments);
        else if (command == QLatin1String("list"))
            result = listPolicies(store);
        else
            result = removePolicies(store, arguments);
        store.sync();
        if (result == 0 && store.status() != QSettings::NoError)
            result = fail(QStringLiteral("cannot write %1").arg(store.fileName()));
    }
    return result;
}
