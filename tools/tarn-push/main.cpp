// tarn-push: the outside writer of the pushed-message store, for previewing
// operation messages on one's own machine, and the author's view of them.

#include "PolicyCheck.h"
#include "StoreStatus.h"
#include "Templates.h"

#include "messages/MessageStore.h"
#include "messages/PolicyConversion.h"
#include "messages/PolicyFormat.h"
#include "service/LocalPaths.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QStandardPaths>
#include <QTextStream>

namespace {

// Exit codes, documented in --help and the README.
constexpr int ExitErrors = 1;
// Given by check when there are warnings but no errors, and by add when --strict refuses the
// files.
constexpr int ExitWarnings = 2;

// Returns the exit code so that a caller can report and leave in one statement, "return
// fail(...)". The text goes to stderr, which keeps stdout free for a command's results; the
// newline is added here.
int fail(const QString& message)
{
    QTextStream(stderr) << "tarn-push: " << message << '\n';
    return ExitErrors;
}

// Milliseconds since the epoch, the unit of the policies' times. A command reads it once and uses
// that value for all its files or entries, so they are judged at the same moment.
qint64 now() { return QDateTime::currentDateTime().toMSecsSinceEpoch(); }

// Where a command works, filled in once by main() from the options and then passed on as const.
struct Location
{
    // Holds the pushed store, whose path is derived from it. With --dir it ends in a slash, which
    // main() adds if needed.
    QString userDir;
    // The directory from which reset --device removes device entries, above the user's own
    // directory.
    QString messageRoot;
    QString description; // for messages: the account or the directory
};

// One file of the command line with its findings. checkFiles() keeps these in argument order, and
// add stores them in that order.
struct CheckedFile
{
    // As typed by the user, because it opens each line printed about the file.
    QString path;
    PolicyCheck::Result result;
};

// The policies of the store other than those being checked, for the checks
// that look across messages.
QList<PolicyCheck::Other> storedPolicies(const QString& userDir)
{
    QList<PolicyCheck::Other> others;
    for (const MessageStore::PushedEntry& entry : MessageStore::pushedEntries(userDir)) {
        // Entries that are not JSON objects are left out: they have no members to compare.
        if (entry.document.isObject())
            others.append({entry.key, entry.document.object()});
    }
    return others;
}

// Reads and checks every file, each against the store and the other files.
bool checkFiles(const QStringList& files, const QString& userDir, QList<CheckedFile>& checked,
                QString& readError)
{
    const qint64 time = now();
    for (const QString& path : files) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            // An unreadable file ends the whole run, and the callers then print no findings for
            // the files before it. Bad content is treated differently: it becomes an error in that
            // file's result and the loop goes on.
            readError = QStringLiteral("%1: cannot read: %2").arg(path, file.errorString());
            return false;
        }
        // The host parses every stored policy at each load: a huge one is a mistake.
        const QByteArray bytes = file.read(PolicyCheck::MaxPolicyBytes + 1);
        // The read asks for one byte more than the limit, so size is judged without loading a huge
        // file. A file of exactly MaxPolicyBytes passes; one byte more gives MaxPolicyBytes + 1
        // and is refused.
        if (bytes.size() > PolicyCheck::MaxPolicyBytes) {
            PolicyCheck::Result tooLarge;
            tooLarge.errors << QStringLiteral("larger than %1 bytes: not a policy")
                                   .arg(PolicyCheck::MaxPolicyBytes);
            checked.append({path, tooLarge});
            continue;
        }
        checked.append({path, PolicyCheck::checkBytes(bytes, time)});
    }
    // Gathers what the files are compared with: the stored policies, then the files from this run
    // that have no errors so far.
    QList<PolicyCheck::Other> others = storedPolicies(userDir);
    for (const CheckedFile& file : qAsConst(checked)) {
        if (file.result.errors.isEmpty())
            others.append({file.result.id, file.result.policy});
    }
    // A second pass, because a file must also be compared with files that come after it on the
    // command line, and those are known only once the first loop has ended.
    for (CheckedFile& file : checked) {
        // A later file with the same id replaces this one: compare with the last of each id.
        QList<PolicyCheck::Other> rest;
        // Skipping the file's own id leaves out both the file itself and the stored entry it would
        // replace. With "a" and "b" stored and files "a" and "c" given, file "a" is compared with
        // "b" and "c".
        for (const PolicyCheck::Other& other : qAsConst(others)) {
            if (other.id != file.result.id)
                rest.append(other);
        }
        PolicyCheck::checkAgainst(file.result, rest);
    }
    return true;
}

// Reports on every file and never opens the store for writing. The findings are this command's
// result, so they go to stdout, whereas add sends its warnings to stderr.
int checkCommand(const QStringList& files, const Location& location)
{
    if (files.isEmpty())
        return fail(QStringLiteral("check: no policy file given"));
    QList<CheckedFile> checked;
    QString error;
    if (!checkFiles(files, location.userDir, checked, error))
        return fail(error);
    QTextStream out(stdout);
    bool errors = false;
    bool warnings = false;
    for (const CheckedFile& file : qAsConst(checked)) {
        for (const QString& line : file.result.errors)
            out << file.path << ": error: " << line << '\n';
        for (const QString& line : file.result.warnings)
            out << file.path << ": warning: " << line << '\n';
        if (file.result.errors.isEmpty() && file.result.warnings.isEmpty())
            out << file.path << ": ok\n";
        // Collected over all files, so a clean last file does not hide earlier findings.
        errors = errors || !file.result.errors.isEmpty();
        warnings = warnings || !file.result.warnings.isEmpty();
    }
    // Errors outrank warnings: one file with a warning and another with an error give 1, not 2.
    return errors ? ExitErrors : warnings ? ExitWarnings : 0;
}

// Works as a series of gates: readable files, no errors, no warnings under --strict, a directory
// to write to. Only then does the first setValue() run, so a refusal at a gate leaves the store as
// it was. A return of 0 means the values were handed to QSettings; main() still has to sync and
// look at the status.
int addCommand(QSettings& store, const QStringList& files, const Location& location, bool strict)
{
    if (files.isEmpty())
        return fail(QStringLiteral("add: no policy file given"));
    // Every file is checked before the store is touched.
    QList<CheckedFile> checked;
    QString error;
    if (!checkFiles(files, location.userDir, checked, error))
        return fail(error);
    for (const CheckedFile& file : qAsConst(checked)) {
        // Stops at the first error of the first faulty file; check lists them all.
        if (!file.result.errors.isEmpty())
            return fail(file.path + QStringLiteral(": ") + file.result.errors.first());
    }
    QTextStream err(stderr);
    bool warnings = false;
    for (const CheckedFile& file : qAsConst(checked)) {
        for (const QString& line : file.result.warnings)
            err << "tarn-push: " << file.path << ": warning: " << line << '\n';
        warnings = warnings || !file.result.warnings.isEmpty();
    }
    // Tested after the loop, so that the user sees the warnings of every file before the refusal.
    if (strict && warnings) {
        err << "tarn-push: --strict: nothing added\n";
        return ExitWarnings;
    }
    // mkpath() also succeeds when the directory is already there, so a repeated add passes.
    if (!QDir().mkpath(location.userDir))
        return fail(QStringLiteral("cannot create %1").arg(location.userDir));
    QTextStream out(stdout);
    for (const CheckedFile& file : qAsConst(checked)) {
        // Has to be asked before setValue(), after which the key would exist in any case. Two
        // files with the same new id print "added" and then "replaced", and the later file's
        // policy stays.
        const bool replaced = store.contains(file.result.id);
        store.setValue(file.result.id, PolicyFormat::encodeStoredPolicy(file.result.policy));
        out << (replaced ? "replaced " : "added ") << file.result.id << '\n';
    }
    return 0;
}

// Names the side of the window on which the time lies. isInsideWindow() decides first; outside the
// window only "from" is compared. With a window from 1000 to 2000, time 500 gives "not yet valid",
// while 3000 is not below 1000 and gives "expired".
QString windowState(const QJsonObject& policy, qint64 time)
{
    if (MessageStore::isInsideWindow(policy, time))
        return QStringLiteral("valid");
    return time < PolicyFormat::timeValue(policy.value(QLatin1String("from")))
        ? QStringLiteral("not yet valid")
        : QStringLiteral("expired");
}

// Lets list and status tell a missing store from an empty one. QSettings would not: it reads a
// missing file as a store without keys and reports no error.
bool hasStore(const Location& location, QString& error)
{
    const QString path = MessageStore::pushedStorePath(location.userDir);
    // isFile() is false for a directory of that name as well as for a missing path.
    if (QFileInfo(path).isFile())
        return true;
    error = QStringLiteral("%1 has no store (no %2)").arg(location.description, path);
    return false;
}

// Prints a tab-separated table with a heading line. Each key gets a row, even if its value cannot
// be parsed.
int listCommand(QSettings& store, const Location& location)
{
    QString error;
    if (!hasStore(location, error))
        return fail(error);
    const qint64 time = now();
    QTextStream out(stdout);
    out << "id\tvalidity\tcontrol url\n";
    // allKeys() includes keys inside groups, so an id containing a slash is listed under its full
    // name.
    const QStringList keys = store.allKeys();
    for (const QString& key : keys) {
        const QJsonDocument document = PolicyFormat::decodeStoredPolicy(store.value(key));
        // Only a null document counts as "not JSON". An array is valid JSON, but object() yields
        // an empty object for it, and windowState() then judges that.
        const QString state
            = document.isNull() ? QStringLiteral("not JSON") : windowState(document.object(), time);
        // The control url the module binds the message to.
        const ConvertedPolicy converted = convertPolicy(document.object());
        out << key << '\t' << state << '\t' << converted.binding.describe << '\n';
    }
    return 0;
}

// QSettings drops the slashes at either end of a key, so an id of slashes
// alone names the empty key: removing it would clear the whole store.
bool isStoreKey(const QString& id)
{
    // One character other than a slash is enough: "/a" passes and "//" does not. An empty id never
    // enters the loop and is refused too.
    for (const QChar c : id) {
        if (c != QLatin1Char('/'))
            return true;
    }
    return false;
}

// Takes two passes over the ids, so that a mistyped last id is noticed before the first entry is
// removed.
int removeCommand(QSettings& store, const QStringList& ids)
{
    if (ids.isEmpty())
        return fail(QStringLiteral("remove: no id given"));
    for (const QString& id : ids) {
        // The key test comes first, and || stops there, so an id of slashes alone never reaches
        // the store.
        if (!isStoreKey(id) || !store.contains(id))
            return fail(QStringLiteral("remove: no entry \"%1\"").arg(id));
    }
    QTextStream out(stdout);
    for (const QString& id : ids) {
        // Changes the QSettings object; main() syncs it and reports a failed write.
        store.remove(id);
        out << "removed " << id << '\n';
    }
    return 0;
}

// Prints the whole store, or a single entry if an id is given. It only reads, through
// StoreStatus::read(), and needs no QSettings object from main().
int statusCommand(const QStringList& ids, const Location& location, bool json)
{
    if (ids.size() > 1)
        return fail(QStringLiteral("status takes at most one id"));
    QString error;
    if (!hasStore(location, error))
        return fail(error);
    // The whole store is read even for one id, and the selection follows below by exact comparison
    // with the store key.
    QList<StoreStatus::Entry> entries
        = StoreStatus::read(location.userDir, location.messageRoot, now());
    if (!ids.isEmpty()) {
        QList<StoreStatus::Entry> chosen;
        for (const StoreStatus::Entry& entry : qAsConst(entries)) {
            if (entry.id == ids.first())
                chosen.append(entry);
        }
        if (chosen.isEmpty())
            return fail(QStringLiteral("status: no entry \"%1\"").arg(ids.first()));
        entries = chosen;
    }
    QTextStream out(stdout);
    // The output is an array even for a single id, so a script can parse one shape in both cases.
    if (json) {
        QJsonArray array;
        for (const StoreStatus::Entry& entry : qAsConst(entries))
            array.append(entry.toJson());
        out << QJsonDocument(array).toJson(QJsonDocument::Indented);
        return 0;
    }
    for (const StoreStatus::Entry& entry : qAsConst(entries))
        out << entry.toText();
    return 0;
}

// Removes up to two records of a message: its state in the user's directory and, with --device,
// its device entry under the message root. The pushed policy itself stays in the store.
int resetCommand(const QStringList& ids, const Location& location, bool device)
{
    if (ids.size() != 1 || !isStoreKey(ids.first()))
        return fail(QStringLiteral("reset takes one id"));
    const QString id = ids.first();
    QString messageHash;
    // The id typed may be the store key or the id the message has after conversion. An entry
    // stored under "a" that converts to id "b" is found by either. If several entries match, the
    // hash of the last one is used.
    for (const MessageStore::PushedEntry& entry : MessageStore::pushedEntries(location.userDir)) {
        const ConvertedPolicy converted = convertPolicy(entry.document.object());
        if (entry.key == id || converted.message.id == id)
            messageHash = converted.message.messageHash;
    }
    // Device entries are removed by hash, so without one there is nothing to look for. Refusing
    // here, before removeState(), keeps the state intact when the device part cannot be done.
    if (device && messageHash.isEmpty())
        return fail(
            QStringLiteral("reset: no message \"%1\" with a \"messageHash\" in the store").arg(id));

    bool stateRemoved = false;
    {
        // The braces end this object's life before the device entry is removed and the outcome is
        // printed.
        MessageStore store(location.userDir);
        stateRemoved = store.removeState(id);
    }
    // Without --device the && stops here and the device entry is not touched.
    const bool deviceRemoved
        = device && MessageStore::removeDeviceEntry(location.messageRoot, messageHash);
    // One removal is enough for success, and the lines below name what was removed. It is a
    // failure only when nothing was.
    if (!stateRemoved && !deviceRemoved)
        return fail(QStringLiteral("reset: \"%1\" has no state%2")
                        .arg(id, device ? QStringLiteral(" and no device entry") : QString()));
    QTextStream out(stdout);
    if (stateRemoved)
        out << "reset " << id << ": state removed\n";
    if (deviceRemoved)
        out << "reset " << id << ": device entry " << messageHash << " removed\n";
    out << "the host counts it anew from its next loadMessages\n";
    return 0;
}

// Prints the policy to stdout, where it can be redirected to a file for check and add. Without
// --template the name is empty, matches no template and leads to the message listing the choices.
int newCommand(const QString& name)
{
    QJsonObject policy;
    if (!Templates::policy(name, now(), policy))
        return fail(QStringLiteral("new: --template is one of %1")
                        .arg(Templates::names().join(QStringLiteral(", "))));
    QTextStream(stdout) << QJsonDocument(policy).toJson(QJsonDocument::Indented);
    return 0;
}

} // namespace

// Parses the options, refuses combinations that make no sense, works out the Location and then
// runs one command. The order matters: new runs before a Location exists because it needs none;
// check, status and reset run without the QSettings object; add, list and remove share one that is
// synced at the end.
int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tarn-push"));

    QCommandLineParser parser;
    // The command list, the exit codes and the template names are repeated here by hand, so a
    // change to any of them has to be made in this text too.
    parser.setApplicationDescription(
        QStringLiteral(
            "Writes, checks and explains operation message policies in a user's\n"
            "pushed-message store (%1), in the format the module reads.\n"
            "The policy format: docs/policy-format.md (%2).\n"
            "\n"
            "Commands:\n"
            "  check <policy.json>...  errors (not JSON, not an object, no \"id\") and a warning\n"
            "                          for every member the module would read as something\n"
            "                          else; exit code 0 clean, 1 errors, 2 warnings only\n"
            "  add <policy.json>...    the same checks, then store each JSON object under its\n"
            "                          \"id\", replacing an entry with the same id; nothing is\n"
            "                          written if a file has errors (or, with --strict,\n"
            "                          warnings: exit code 2)\n"
            "  list                    one line per entry: id, validity now, control url\n"
            "  remove <id>...          remove the entries; nothing is removed if one is missing\n"
            "  status [<id>]           per message: window, state, device entry, file, bound\n"
            "                          urls and a verdict on what it waits for (--json)\n"
            "  reset <id>              remove the message's state (--device: and its device\n"
            "                          entry), so that it shows again after the next load\n"
            "  new --template <name>   print a starting policy: image, web, broadcast, wildcard\n"
            "\n"
            "The store lives in the user message directory: <root><account>/, or\n"
            "<root>local/user/ without an account, where <root> is the parent of the host's\n"
            "application-data location followed by /Harrow/Quill6/OperationMessage/.\n"
            "Without --data-location the host is taken to set no organization name, so its\n"
            "data location sits directly in the generic data location (on Linux\n"
            "$XDG_DATA_HOME, else ~/.local/share). With --dir the message root (of the\n"
            "device entries) is the directory above it, two above for local/user/.")
            .arg(PolicyFormat::pushedStoreFileName(), QStringLiteral(TARN_POLICY_FORMAT_DOC)));
    parser.addHelpOption();
    // Positional arguments are declared for the help text only. The parser does not enforce them,
    // so the command and the number of its arguments are checked below.
    parser.addPositionalArgument(QStringLiteral("command"),
                                 QStringLiteral("check, add, list, remove, status, reset or new"));
    parser.addPositionalArgument(QStringLiteral("arguments"),
                                 QStringLiteral("policy files (check, add) or ids"),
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
    const QCommandLineOption strictOption(QStringLiteral("strict"),
                                          QStringLiteral("add: refuse policies with warnings"));
    const QCommandLineOption jsonOption(QStringLiteral("json"),
                                        QStringLiteral("status: the same as JSON, for scripts"));
    const QCommandLineOption deviceOption(
        QStringLiteral("device"), QStringLiteral("reset: also the device entry of a broadcast"));
    const QCommandLineOption templateOption(
        QStringLiteral("template"), QStringLiteral("new: image, web, broadcast or wildcard"),
        QStringLiteral("name"));
    parser.addOptions({accountOption, dirOption, dataLocationOption, strictOption, jsonOption,
                       deviceOption, templateOption});
    // Does not return for --help or an unknown option: it prints its text and ends the process.
    parser.process(app);

    QStringList arguments = parser.positionalArguments();
    if (arguments.isEmpty())
        return fail(QStringLiteral("no command given; see --help"));
    // takeFirst() also removes the command from the list, leaving just the files or ids.
    const QString command = arguments.takeFirst();
    const QStringList commands {QStringLiteral("check"),  QStringLiteral("add"),
                                QStringLiteral("list"),   QStringLiteral("remove"),
                                QStringLiteral("status"), QStringLiteral("reset"),
                                QStringLiteral("new")};
    if (!commands.contains(command))
        return fail(QStringLiteral("unknown command \"%1\"; see --help").arg(command));
    // The other commands check their own arguments; these two functions are not passed any.
    if ((command == QLatin1String("list") || command == QLatin1String("new"))
        && !arguments.isEmpty())
        return fail(QStringLiteral("%1 takes no arguments").arg(command));
    // Options that make sense for one command only, each with that command. The pointers refer to
    // the local options above, which outlive the list. --dir, --account and --data-location are
    // absent because several commands use them.
    const QList<QPair<const QCommandLineOption*, QString>> commandOptions {
        {&strictOption, QStringLiteral("add")},
        {&jsonOption, QStringLiteral("status")},
        {&deviceOption, QStringLiteral("reset")},
        {&templateOption, QStringLiteral("new")}};
    for (const auto& option : commandOptions) {
        // Refuses a misplaced option instead of ignoring it: "list --strict" ends with "--strict
        // belongs to add".
        if (parser.isSet(*option.first) && command != option.second)
            return fail(QStringLiteral("--%1 belongs to %2")
                            .arg(option.first->names().first(), option.second));
    }
    if (command == QLatin1String("new"))
        return newCommand(parser.value(templateOption));

    // --dir names the final directory, while the other two are parts from which it would be
    // derived, so there is no sensible way to combine them.
    if (parser.isSet(dirOption)
        && (parser.isSet(accountOption) || parser.isSet(dataLocationOption)))
        return fail(QStringLiteral("--dir excludes --account and --data-location"));
    // An empty directory would put the store at the file-system root.
    if (parser.isSet(dirOption) && parser.value(dirOption).isEmpty())
        return fail(QStringLiteral("--dir needs a directory"));

    Location location;
    if (parser.isSet(dirOption)) {
        location.userDir = QDir::fromNativeSeparators(parser.value(dirOption));
        // The test for "/local/user/" below relies on the closing slash, which users often leave
        // out.
        if (!location.userDir.endsWith(QLatin1Char('/')))
            location.userDir += QLatin1Char('/');
        // The shared directory lies two levels below the root and an account's directory one. Both
        // "/data/m/local/user/" and "/data/m/ann/" therefore lead to "/data/m/".
        const bool shared = location.userDir.endsWith(QLatin1String("/local/user/"));
        // cleanPath() resolves the ".." parts in the text alone, so the directory need not exist
        // yet. It also drops the closing slash, which is added back.
        location.messageRoot
            = QDir::cleanPath(location.userDir
                              + (shared ? QStringLiteral("../..") : QStringLiteral("..")))
            + QLatin1Char('/');
        location.description = QStringLiteral("the directory %1").arg(location.userDir);
    } else {
        // The default ends in this tool's own application name, for example
        // ~/.local/share/tarn-push on Linux. As the help text says, the root is built from the
        // parent of this location, so that last part does not matter.
        const QString dataLocation = parser.isSet(dataLocationOption)
            ? QDir::fromNativeSeparators(parser.value(dataLocationOption))
            : QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        // Empty when --account is not given, which selects the shared directory.
        const QString account = parser.value(accountOption);
        location.userDir = LocalPaths::userMessageDirFor(dataLocation, account);
        location.messageRoot = LocalPaths::messageRootFor(dataLocation);
        // Must be caught before a store path is built from it.
        if (location.userDir.isEmpty())
            return fail(QStringLiteral("cannot derive a user message directory from \"%1\"")
                            .arg(dataLocation));
        location.description = account.isEmpty() ? QStringLiteral("the shared local/user directory")
                                                 : QStringLiteral("account \"%1\"").arg(account);
    }

    // Reads the stored policies through MessageStore, so no QSettings object is opened for it.
    if (command == QLatin1String("check"))
        return checkCommand(arguments, location);
    if (command == QLatin1String("status"))
        return statusCommand(arguments, location, parser.isSet(jsonOption));
    if (command == QLatin1String("reset"))
        return resetCommand(arguments, location, parser.isSet(deviceOption));

    int result = 0;
    {
        // The block limits the life of the settings object, which is destroyed before main()
        // returns its result.
        QSettings store(MessageStore::pushedStorePath(location.userDir), QSettings::IniFormat);
        // The name was checked against the list and the other four commands have returned, so the
        // last branch can only be remove.
        if (command == QLatin1String("add"))
            result = addCommand(store, arguments, location, parser.isSet(strictOption));
        else if (command == QLatin1String("list"))
            result = listCommand(store, location);
        else
            result = removeCommand(store, arguments);
        // setValue() and remove() change the object in memory. sync() writes to the file, and only
        // after it does status() tell whether that worked.
        store.sync();
        // Looked at only after success, so a command that failed keeps its own message and exit
        // code.
        if (result == 0 && store.status() != QSettings::NoError)
            result = fail(QStringLiteral("cannot write %1").arg(store.fileName()));
    }
    return result;
}
