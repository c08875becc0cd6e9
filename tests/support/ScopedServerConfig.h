/*
 * Swaps the process-wide configuration for one scope and remembers the pointer it displaced.
 * Nested scopes must end in reverse order, or an outer one's pointer is put back after its config
 * is gone.
 */
#pragma once

#include "service/OperationServerConfig.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QVariantMap>

#include <memory>

// Writes the given keys into a real OperationServerConfig.ini in a temporary
// directory and makes it the process-wide configuration while in scope.
class ScopedServerConfig
{
public:
    explicit ScopedServerConfig(const QVariantMap& values = QVariantMap())
    {
        const QString path = m_dir.path() + QStringLiteral("/Config/OperationServerConfig.ini");
        {
            // The inner block destroys the QSettings, which writes the file, before
            // OperationServerConfig reads it.
            QSettings settings(path, QSettings::IniFormat);
            for (auto it = values.cbegin(); it != values.cend(); ++it)
                settings.setValue(it.key(), it.value());
        }
        m_config.reset(new OperationServerConfig(path));
        m_previous = OperationServerConfig::replaceInstance(m_config.get());
    }
    // Runs before m_config is destroyed, so the process-wide pointer never refers to a deleted
    // object.
    ~ScopedServerConfig() { OperationServerConfig::replaceInstance(m_previous); }
    ScopedServerConfig(const ScopedServerConfig&) = delete;
    ScopedServerConfig& operator=(const ScopedServerConfig&) = delete;

    OperationServerConfig* config() const { return m_config.get(); }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<OperationServerConfig> m_config;
    OperationServerConfig* m_previous = nullptr;
};
