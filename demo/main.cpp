#include "DemoHostEnvironment.h"
#include "DemoHostOptions.h"
#include "DemoHostWindow.h"
#include "DemoModuleLoader.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <cstdio>

namespace {

int fail(const QString& message, int code = 1)
{
    std::fprintf(stderr, "tarn-demo-host: %s\n", message.toLocal8Bit().constData());
    return code;
}

} // namespace

int main(int argc, char* argv[])
{
    DemoHostEnvironment::prepare();
    // The application object comes first: the module reads its configuration
    // from the application's directory while it is being loaded.
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("TarnDemoHost"));

    DemoHostOptions options;
    QString message;
    switch (DemoHostOptions::fromCommandLine(QApplication::arguments(), options, message)) {
    case DemoHostOptions::Parse::Help:
        std::fputs(message.toLocal8Bit().constData(), stdout);
        return 0;
    case DemoHostOptions::Parse::Error:
        return fail(message, 2);
    case DemoHostOptions::Parse::Ok:
        break;
    }

    // The module reads this file silently and runs without servers when it is
    // missing; an unreadable one is better reported here.
    const QString configPath
        = QApplication::applicationDirPath() + QStringLiteral("/Config/OperationServerConfig.ini");
    const bool haveConfig = QFileInfo::exists(configPath);
    if (haveConfig) {
        QFile config(configPath);
        if (!QFileInfo(configPath).isFile() || !config.open(QIODevice::ReadOnly))
            return fail(QStringLiteral("cannot read the configuration %1").arg(configPath));
    }

    DemoModuleLoader loader;
    ITarnOperationMessageService* service = loader.load(options.modulePath, message);
    if (!service)
        return fail(message, 3);
    std::printf("tarn-demo-host: module %s\n", loader.fileName().toLocal8Bit().constData());
    std::fflush(stdout);
    if (!haveConfig)
        fail(QStringLiteral("warning: no %1; the module runs without servers").arg(configPath), 0);

    DemoHostWindow window(service, options);
    window.start();
    // Where an author's own policies go for this host; "status" in place of
    // "add POLICY.json" tells what each one waits for.
    std::printf("tarn-demo-host: push a message with: %s\n",
                DemoHostEnvironment::tarnPushCommand(window.account()).toLocal8Bit().constData());
    std::fflush(stdout);
    window.show();
    window.activateWindow();

    if (options.check) {
        QTimer::singleShot(0, &window, [&window] {
            std::printf("tarn-demo-host: ready, signed in as %s\n",
                        window.account().toLocal8Bit().constData());
            std::fflush(stdout);
            QApplication::quit();
        });
    }
    return app.exec();
}
