#pragma once

#include <QString>

// Server addresses, client credentials and switches of the module, read once
// from <application dir>/Config/OperationServerConfig.ini (Qt INI format, keys
// in the General section). Nothing writes the file; the values are fixed for
// the life of the process.
class OperationServerConfig
{
public:
    // Reads the file beside the host executable.
    OperationServerConfig();
    // Reads the given file; a missing or unreadable file leaves the defaults.
    explicit OperationServerConfig(const QString& iniPath);
    virtual ~OperationServerConfig() = default;

    // The process-wide instance. The module creates it while it loads; code
    // linked without the module entry (the tests) gets it on first use.
    static OperationServerConfig* instance();
    // Replaces the process-wide instance and returns the previous one (tests only).
    static OperationServerConfig* replaceInstance(OperationServerConfig* config);

    static QString defaultPath();

    QString operationServer() const { return m_operationServer; }
    QString operationMessageServer() const { return m_operationMessageServer; }
    QString precisePushServer() const { return m_precisePushServer; }
    QString precisePushLogServer() const { return m_precisePushLogServer; }
    QString oauth2TokenServer() const { return m_oauth2TokenServer; }
    bool inspectorEnable() const { return m_inspectorEnable; }
    bool messageDisable() const { return m_messageDisable; }
    bool logEnable() const { return m_logEnable; }
    // Control explorer and record mode; off unless the file switches it on.
    bool explorerEnable() const { return m_explorerEnable; }
    QString oauth2ClientId() const { return m_oauth2ClientId; }
    QString oauth2ClientSecret() const { return m_oauth2ClientSecret; }
    QString readReportCode() const { return m_readReportCode; }

private:
    void read(const QString& iniPath);

    QString m_operationServer;
    QString m_operationMessageServer;
    QString m_precisePushServer;
    QString m_precisePushLogServer;
    QString m_oauth2TokenServer;
    bool m_inspectorEnable = false;
    bool m_messageDisable = false;
    bool m_logEnable = false;
    bool m_explorerEnable = false;
    QString m_oauth2ClientId;
    QString m_oauth2ClientSecret;
    QString m_readReportCode;
};
