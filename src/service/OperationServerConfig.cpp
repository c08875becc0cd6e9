/*
 * Loads the settings from an INI file while the object is constructed; after that the members stay
 * as they are. The shared object is built from the default path on the first instance() call and
 * held in one static pointer, which replaceInstance() can swap.
 */
#include "service/OperationServerConfig.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSettings>

namespace {
OperationServerConfig* s_instance = nullptr;
}

OperationServerConfig::OperationServerConfig() { read(defaultPath()); }

OperationServerConfig::OperationServerConfig(const QString& iniPath) { read(iniPath); }

QString OperationServerConfig::defaultPath()
{
    // applicationDirPath() needs an existing QCoreApplication, so the first instance() call must
    // come after the host has created one.
    return QCoreApplication::applicationDirPath()
        + QStringLiteral("/Config/OperationServerConfig.ini");
}

OperationServerConfig* OperationServerConfig::instance()
{
    if (!s_instance)
        s_instance = new OperationServerConfig();
    return s_instance;
}

// Deletes neither object: the caller takes over the previous one, which may be null. After a null
// argument the next instance() call reads the default file again.
OperationServerConfig* OperationServerConfig::replaceInstance(OperationServerConfig* config)
{
    OperationServerConfig* previous = s_instance;
    s_instance = config;
    return previous;
}

void OperationServerConfig::read(const QString& iniPath)
{
    // A directory or a missing file leaves every default in place.
    if (!QFileInfo(iniPath).isFile())
        return;

    QSettings settings(iniPath, QSettings::IniFormat);
    const auto text = [&settings](const char* key) {
        return settings.value(QLatin1String(key), QString()).toString();
    };
    // QVariant takes an empty string, "0" and "false" in any case as false, and other text as
    // true, so "no" switches a flag on.
    const auto flag = [&settings](const char* key) {
        return settings.value(QLatin1String(key), false).toBool();
    };
    m_operationServer = text("OperationServer");
    m_operationMessageServer = text("OperationMessageServer");
    m_precisePushServer = text("PrecisePushServer");
    m_precisePushLogServer = text("PrecisePushLogServer");
    m_oauth2TokenServer = text("OAuth2TokenServer");
    m_inspectorEnable = flag("InspectorEnable");
    m_messageDisable = flag("MessageDisable");
    m_logEnable = flag("LogEnable");
    m_explorerEnable = flag("ExplorerEnable");
    m_oauth2ClientId = text("OAuth2ClientId");
    m_oauth2ClientSecret = text("OAuth2ClientSecret");
    m_readReportCode = text("ReadReportCode");
}
