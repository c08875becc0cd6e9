/*
 * Finds the module's library file, loads it and asks its entry function for the service. Each
 * failing step fills the error text and gives null, so the caller needs to test only the result.
 */
#include "DemoModuleLoader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

QStringList DemoModuleLoader::defaultCandidates()
{
#if defined(Q_OS_WIN)
    const QString name = QStringLiteral("TarnOperationMessage64.dll");
#elif defined(Q_OS_MACOS)
    const QString name = QStringLiteral("libTarnOperationMessage64.dylib");
#else
    const QString name = QStringLiteral("libTarnOperationMessage64.so");
#endif
    // applicationDirPath() needs the application object, so this must not run before it exists.
    QStringList candidates {QCoreApplication::applicationDirPath() + QLatin1Char('/') + name};
#ifdef TARN_DEMO_BUILT_MODULE
    candidates.append(QStringLiteral(TARN_DEMO_BUILT_MODULE));
#endif
    return candidates;
}

ITarnOperationMessageService* DemoModuleLoader::load(const QString& explicitPath, QString& error)
{
    QString path = explicitPath;
    if (path.isEmpty()) {
        const QStringList candidates = defaultCandidates();
        // The first candidate that is a file wins, so a module beside the executable goes before
        // the build tree's.
        for (const QString& candidate : candidates) {
            if (QFileInfo(candidate).isFile()) {
                path = candidate;
                break;
            }
        }
        if (path.isEmpty()) {
            error = QStringLiteral("the module was not found (looked for %1)")
                        .arg(candidates.join(QStringLiteral(", ")));
            return nullptr;
        }
    } else if (!QFileInfo(path).isFile()) {
        error = QStringLiteral("the module %1 does not exist").arg(path);
        return nullptr;
    }

    // An absolute path makes QLibrary open this very file, independent of the working directory
    // and the system's library search.
    m_library.setFileName(QFileInfo(path).absoluteFilePath());
    if (!m_library.load()) {
        error = QStringLiteral("cannot load the module %1: %2").arg(path, m_library.errorString());
        return nullptr;
    }
    const auto entry = reinterpret_cast<GetOperationMessageServiceFunction>(
        m_library.resolve("getOperationMessageService"));
    if (!entry) {
        error = QStringLiteral("the module %1 has no getOperationMessageService").arg(path);
        return nullptr;
    }
    ITarnOperationMessageService* service = entry();
    // An entry function that returns null is reported too; the null then passes through as the
    // result.
    if (!service)
        error = QStringLiteral("the module %1 gave no service").arg(path);
    return service;
}
