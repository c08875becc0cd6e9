/*
 * Loads the server's settings from an INI file in fixed steps: the file can be opened, it parses
 * as INI, the required texts are there, the lifetime is a positive number. The first step that
 * fails ends the load, so `settings` may already hold new values when the result is false.
 */
#include "DevServerSettings.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>

bool DevServerSettings::load(const QString& path, DevServerSettings& settings, QString& error)
{
    // QSettings reports no error for a file that does not exist and simply yields no values, so a
    // wrong path is caught here by opening the file once.
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("cannot read the configuration %1").arg(path);
        return false;
    }
    file.close();

    QSettings ini(path, QSettings::IniFormat);
    if (ini.status() != QSettings::NoError) {
        error = QStringLiteral("the configuration %1 is not a readable INI file").arg(path);
        return false;
    }
    settings.clientId = ini.value(QStringLiteral("ClientId")).toString();
    settings.clientSecret = ini.value(QStringLiteral("ClientSecret")).toString();
    settings.readReportCode = ini.value(QStringLiteral("ReadReportCode")).toString();
    bool ok = true;
    // An absent key gives 7200. "2h" clears `ok`, while "0" parses well and is refused further
    // down for not being positive.
    const QVariant lifetime = ini.value(QStringLiteral("TokenLifetime"), 7200);
    settings.tokenLifetimeSeconds = lifetime.toString().toInt(&ok);

    for (const auto& required :
         {qMakePair(QStringLiteral("ClientId"), settings.clientId),
          qMakePair(QStringLiteral("ClientSecret"), settings.clientSecret),
          qMakePair(QStringLiteral("ReadReportCode"), settings.readReportCode)}) {
        if (required.second.isEmpty()) {
            error = QStringLiteral("the configuration %1 has no %2").arg(path, required.first);
            return false;
        }
    }
    if (!ok || settings.tokenLifetimeSeconds <= 0) {
        error = QStringLiteral("the configuration %1 has an invalid TokenLifetime \"%2\"")
                    .arg(path, lifetime.toString());
        return false;
    }
    return true;
}
