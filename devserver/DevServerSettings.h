#pragma once

#include <QString>

// The development server's own settings: the OAuth2 client it accepts, the
// access code of the read report and the lifetime of the tokens it issues.
// Read from an INI file (keys in the General section).
struct DevServerSettings
{
    QString clientId;
    QString clientSecret;
    QString readReportCode;
    int tokenLifetimeSeconds = 7200;

    // Fills `settings` from the file; on failure returns false with one line in `error`.
    static bool load(const QString& path, DevServerSettings& settings, QString& error);
};
