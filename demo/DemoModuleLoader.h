#pragma once

#include <TarnOperationMessage64/ITarnOperationMessageService.h>

#include <QLibrary>
#include <QString>
#include <QStringList>

// Loads the module the way a host does: with QLibrary, after the application
// object exists (the module reads its configuration from the application's
// directory while it loads), then resolves the one entry point. The library
// stays loaded for the life of the process.
class DemoModuleLoader
{
public:
    DemoModuleLoader() = default;
    DemoModuleLoader(const DemoModuleLoader&) = delete;
    DemoModuleLoader& operator=(const DemoModuleLoader&) = delete;

    // Where to look when no path is given: beside the executable, then the build tree.
    static QStringList defaultCandidates();

    // An explicit path is used alone; otherwise the first existing default
    // candidate. Returns null with one line in `error` on failure.
    ITarnOperationMessageService* load(const QString& explicitPath, QString& error);
    QString fileName() const { return m_library.fileName(); }

private:
    QLibrary m_library;
};
