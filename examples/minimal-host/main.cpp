// The smallest host of the operation message module, step by step as the README's host
// recipe has it. It runs on without the module when the module cannot be loaded.
//
//   minimal-host [account]        (default account: ann)
//   TARN_MODULE=<path> minimal-host   loads the module from another file

#include <TarnOperationMessage64/ITarnOperationMessageService.h>
#include <TarnOperationMessage64/ITarnUserActionCurWid.h>

#include <QApplication>
#include <QDateTime>
#include <QLibrary>
#include <QMainWindow>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariantMap>
#include <QtGlobal>

#include <cstdio>

#ifndef TARN_MODULE_FILE
#define TARN_MODULE_FILE ""
#endif

namespace {

// A window that names itself in the module's control urls while it is active.
class MainWindow : public QMainWindow, public ITarnUserActionCurWid
{
    Q_OBJECT
public:
    QString widId() override { return QStringLiteral("MINIMAL"); }
};

ITarnOperationMessageService* loadModule(QLibrary& module)
{
    // A full path: a bare name would be searched by the system's loader only, which on
    // Linux does not look beside the executable.
    const QString path = qEnvironmentVariableIsSet("TARN_MODULE")
        ? qEnvironmentVariable("TARN_MODULE")
        : QStringLiteral(TARN_MODULE_FILE);
    module.setFileName(path);
    if (!module.load()) {
        std::fprintf(stderr, "minimal-host: cannot load the operation message module: %s\n",
                     qPrintable(module.errorString()));
        return nullptr;
    }
    auto entry = reinterpret_cast<GetOperationMessageServiceFunction>(
        module.resolve("getOperationMessageService"));
    if (!entry) {
        std::fprintf(stderr, "minimal-host: %s has no getOperationMessageService: %s\n",
                     qPrintable(path), qPrintable(module.errorString()));
        return nullptr;
    }
    return entry();
}

} // namespace

int main(int argc, char** argv)
{
    // 1. Before the application object: the module's web popups need shared contexts.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    // 2. The names choose the data location the module takes its message root from when it
    //    starts; set them before loading it, or it looks elsewhere than the push tool writes.
    QCoreApplication::setOrganizationName(QStringLiteral("Harrow"));
    QCoreApplication::setApplicationName(QStringLiteral("MinimalHost"));
    const QString account
        = app.arguments().size() > 1 ? app.arguments().at(1) : QStringLiteral("ann");

    // 3. The host's own window; it may well be shown before monitoring starts.
    MainWindow window;
    window.setWindowTitle(QStringLiteral("Minimal host"));
    auto* central = new QWidget;
    auto* layout = new QVBoxLayout(central);
    auto* query = new QPushButton(QStringLiteral("Run query"));
    query->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    auto* inspect = new QPushButton(QStringLiteral("Inspect"));
    layout->addWidget(query);
    layout->addWidget(inspect);
    window.setCentralWidget(central);
    window.resize(360, 160);
    window.show();

    // 4. Load the module and take its one service; the module owns it.
    QLibrary module;
    ITarnOperationMessageService* service = loadModule(module);
    if (!service) {
        std::fprintf(stderr, "minimal-host: running without operation messages\n");
        return app.exec();
    }

    // 5. Who is signed in, then the messages, then monitoring (once).
    service->setContext(QVariantMap {
        {"Account", account}, {"MossID", "10086"}, {"Location", "Shanghai"}, {"Version", "6.2.0"}});
    service->loadMessages();
    service->startMonitoring();

    // 6. An inspection request, fresh and for the open project; it shows a bubble when
    //    the pattern service offers a solution and this window is active.
    const QString projectId = QStringLiteral("{12AB-34CD}");
    QObject::connect(inspect, &QPushButton::clicked, &window, [service, projectId, &window] {
        const QHash<QString, QString> request {
            {"prjId", "12AB34CD"},
            {"createTime",
             QDateTime::currentDateTime().toString(QStringLiteral("yyyy/MM/dd hh:mm:ss"))},
            {"patternID", "P-7"},
            {"patternVersion", "3"},
            {"deviceId", "D-1"}};
        service->showPrecisePush(
            request, projectId,
            [](const QString& value) {
                std::printf("minimal-host: open the assistant form for %s\n", qPrintable(value));
            },
            [](const QString& action, const QString& value) {
                std::printf("minimal-host: %s %s\n", qPrintable(action), qPrintable(value));
            },
            &window);
    });

    return app.exec();
}

#include "main.moc"
