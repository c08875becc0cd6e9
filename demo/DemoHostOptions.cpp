/*
 * Builds the host's options in layers: the caller's DemoHostOptions supplies the defaults, the INI
 * file overwrites them, and command-line options overwrite both. Account lists from either source
 * go through parseAccounts(). The final account is checked with userIdOf() once all layers are
 * applied, so a list and a name may come from different sources. Failures come back as a Parse
 * value with a message.
 */
#include "DemoHostOptions.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

namespace {

// "ann:10001,ben:10002"
bool parseAccounts(const QString& text, QList<QPair<QString, QString>>& accounts)
{
    // Entries collect in a local list, so a malformed text leaves the caller's accounts as they
    // were.
    QList<QPair<QString, QString>> parsed;
    // Empty items are skipped, so a trailing comma as in "ann:10001," is harmless.
    for (const QString& item : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QStringList parts = item.trimmed().split(QLatin1Char(':'));
        // Exactly one colon with text on both sides is required: "ann", "ann:" and "ann:1:2" each
        // reject the whole list.
        if (parts.size() != 2 || parts.at(0).isEmpty() || parts.at(1).isEmpty())
            return false;
        parsed.append({parts.at(0), parts.at(1)});
    }
    // Text without entries, such as "" or ",", counts as invalid rather than as an empty list.
    if (parsed.isEmpty())
        return false;
    accounts = parsed;
    return true;
}

} // namespace

// The first entry with the name wins if it is listed twice. An empty result means unknown;
// parseAccounts() refuses empty ids, so the two cannot be confused.
QString DemoHostOptions::userIdOf(const QString& name) const
{
    for (const auto& entry : accounts) {
        if (entry.first == name)
            return entry.second;
    }
    return QString();
}

// Expects the program name as the first argument, as QCoreApplication::arguments() gives it. On
// Error, options may already hold values from the earlier layers, so use them only after Ok.
DemoHostOptions::Parse DemoHostOptions::fromCommandLine(const QStringList& arguments,
                                                        DemoHostOptions& options, QString& message)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Demo host of TarnOperationMessage64: loads the module, hands it the signed-in user and\n"
        "shows controls that operation messages and the inspection bubble can be bound to."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption settingsOption(
        QStringLiteral("settings"),
        QStringLiteral("Host settings (INI: Accounts, Account, Location, Version, ProjectId, "
                       "Module); default Config/DemoHost.ini beside the executable."),
        QStringLiteral("file"));
    const QCommandLineOption accountsOption(
        QStringLiteral("accounts"),
        QStringLiteral("Accounts of the account switch, as name:userid,name:userid."),
        QStringLiteral("list"));
    const QCommandLineOption accountOption(QStringLiteral("account"),
                                           QStringLiteral("Account signed in at start."),
                                           QStringLiteral("name"));
    const QCommandLineOption locationOption(
        QStringLiteral("location"), QStringLiteral("The user's location."), QStringLiteral("text"));
    const QCommandLineOption versionOption(
        QStringLiteral("version"), QStringLiteral("The host's version."), QStringLiteral("text"));
    const QCommandLineOption projectOption(QStringLiteral("project-id"),
                                           QStringLiteral("Id of the open project."),
                                           QStringLiteral("id"));
    const QCommandLineOption moduleOption(
        QStringLiteral("module"),
        QStringLiteral("The module to load (default: beside the executable, then the build "
                       "tree; or $TARN_MODULE_PATH)."),
        QStringLiteral("file"));
    const QCommandLineOption checkOption(
        QStringLiteral("check"), QStringLiteral("Start, show the window, print \"ready\", quit."));
    parser.addOptions({settingsOption, accountsOption, accountOption, locationOption, versionOption,
                       projectOption, moduleOption, checkOption});
    // parse() reports a bad option here instead of exiting the process as process() would, which
    // leaves the output and exit code to the caller.
    if (!parser.parse(arguments)) {
        message = parser.errorText();
        return Parse::Error;
    }
    // Help is answered before any settings are read, so a broken INI file cannot block it.
    if (parser.isSet(help)) {
        message = parser.helpText();
        return Parse::Help;
    }
    if (!parser.positionalArguments().isEmpty()) {
        message
            = QStringLiteral("unexpected argument %1").arg(parser.positionalArguments().first());
        return Parse::Error;
    }

    const QString defaultSettings
        = QCoreApplication::applicationDirPath() + QStringLiteral("/Config/DemoHost.ini");
    const QString settingsPath
        = parser.isSet(settingsOption) ? parser.value(settingsOption) : defaultSettings;
    // A missing default file is simply skipped, but a file named with --settings must exist.
    if (parser.isSet(settingsOption) || QFileInfo::exists(settingsPath)) {
        QFile file(settingsPath);
        // QSettings treats a missing file as empty settings without an error, so existence and
        // readability are tested first. isFile() also turns away directories.
        if (!QFileInfo(settingsPath).isFile() || !file.open(QIODevice::ReadOnly)) {
            message = QStringLiteral("cannot read the settings %1").arg(settingsPath);
            return Parse::Error;
        }
        QSettings ini(settingsPath, QSettings::IniFormat);
        if (ini.status() != QSettings::NoError) {
            message
                = QStringLiteral("the settings %1 are not a readable INI file").arg(settingsPath);
            return Parse::Error;
        }
        // QSettings splits an unquoted INI value at its commas, so ann:10001,ben:10002 arrives as
        // two strings; joining them restores the text parseAccounts() expects. A quoted value
        // arrives whole and passes through unchanged.
        if (ini.contains(QStringLiteral("Accounts"))
            && !parseAccounts(ini.value(QStringLiteral("Accounts")).toStringList().join(','),
                              options.accounts)) {
            message
                = QStringLiteral("the settings %1 have an invalid Accounts list").arg(settingsPath);
            return Parse::Error;
        }
        // The current value serves as the fallback, so a key absent from the file keeps its
        // default.
        options.account = ini.value(QStringLiteral("Account"), options.account).toString();
        options.location = ini.value(QStringLiteral("Location"), options.location).toString();
        options.version = ini.value(QStringLiteral("Version"), options.version).toString();
        options.projectId = ini.value(QStringLiteral("ProjectId"), options.projectId).toString();
        options.modulePath = ini.value(QStringLiteral("Module"), options.modulePath).toString();
    }

    // The given list replaces the earlier one entirely; the two are not merged.
    if (parser.isSet(accountsOption)
        && !parseAccounts(parser.value(accountsOption), options.accounts)) {
        message = QStringLiteral("invalid --accounts \"%1\" (expected name:userid,...)")
                      .arg(parser.value(accountsOption));
        return Parse::Error;
    }
    if (parser.isSet(accountOption))
        options.account = parser.value(accountOption);
    if (parser.isSet(locationOption))
        options.location = parser.value(locationOption);
    if (parser.isSet(versionOption))
        options.version = parser.value(versionOption);
    if (parser.isSet(projectOption))
        options.projectId = parser.value(projectOption);
    // The environment variable comes last: it is read only if --module is not given and the INI
    // file left the path empty.
    if (parser.isSet(moduleOption))
        options.modulePath = parser.value(moduleOption);
    else if (options.modulePath.isEmpty())
        options.modulePath = qEnvironmentVariable("TARN_MODULE_PATH");
    options.check = parser.isSet(checkOption);

    // Runs after all layers because either half may have changed: --accounts cid:7 alone fails
    // while the account is still the default ann, and needs --account cid with it.
    if (options.userIdOf(options.account).isEmpty()) {
        message
            = QStringLiteral("the account \"%1\" is not among the accounts").arg(options.account);
        return Parse::Error;
    }
    return Parse::Ok;
}
