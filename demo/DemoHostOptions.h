#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// The demo host's settings: from an INI file (Config/DemoHost.ini beside the
// executable, or --settings), each value overridable on the command line.
struct DemoHostOptions
{
    // Signed-in accounts offered by the account switch: name and user id.
    QList<QPair<QString, QString>> accounts {{QStringLiteral("ann"), QStringLiteral("10001")},
                                             {QStringLiteral("ben"), QStringLiteral("10002")}};
    QString account = QStringLiteral("ann");
    QString location = QStringLiteral("Dublin");
    QString version = QStringLiteral("6.2.0");
    // The open project, as the host keeps it; the inspection request carries it bare.
    QString projectId = QStringLiteral("{5D3A-91C0-4E7B}");
    QString modulePath;
    // Start, show the window, report readiness and quit: for scripts.
    bool check = false;

    QString userIdOf(const QString& account) const;

    enum class Parse { Ok, Help, Error };
    // On Help, `message` holds the help text; on Error, one line.
    static Parse fromCommandLine(const QStringList& arguments, DemoHostOptions& options,
                                 QString& message);
};
