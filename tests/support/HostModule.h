#pragma once

// Host-side helpers: what a real host does to bring the module up. Uses only
// the public headers and Qt, never the module's own code.

#include <TarnOperationMessage64/ITarnOperationMessageService.h>

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>
#include <QSettings>
#include <QVariantMap>

namespace HostModule {

// What a host showing the module's web pages does before it creates its application object:
// QtWebEngine needs shared OpenGL contexts, and a Qt 6 host that skips this crashes at the first
// page (Qt 5 only warns). Runs at static initialisation, before QTEST_MAIN's application.
inline const bool sharesOpenGLContexts = [] {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    return true;
}();

// Writes <application dir>/Config/OperationServerConfig.ini; the module reads
// it once, when it is loaded, so call this before load().
inline void writeConfig(const QVariantMap& values)
{
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/Config");
    QDir().mkpath(dir);
    const QString path = dir + QStringLiteral("/OperationServerConfig.ini");
    QFile::remove(path);
    QSettings settings(path, QSettings::IniFormat);
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        settings.setValue(it.key(), it.value());
}

// Loads the built module (the application object must exist) and returns its
// entry point, or null with the reason in errorString.
inline GetOperationMessageServiceFunction load(QLibrary& library, QString* errorString = nullptr)
{
    library.setFileName(QStringLiteral(TARN_MODULE_PATH));
    if (!library.load()) {
        if (errorString)
            *errorString = library.errorString();
        return nullptr;
    }
    auto entry = reinterpret_cast<GetOperationMessageServiceFunction>(
        library.resolve("getOperationMessageService"));
    if (!entry && errorString)
        *errorString = library.errorString();
    return entry;
}

} // namespace HostModule
