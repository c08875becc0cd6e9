// One package description "App.desc" through the installed-versions reader.

#include "FuzzSupport.h"

#include "service/TarnOperationMessageService.h"

#include <QFile>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    FuzzSupport::initialize(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static TarnOperationMessageService* service = new TarnOperationMessageService;
    const QString dir = qEnvironmentVariable("TARN_APP_PACKAGE_DIR") + QStringLiteral("pkg/");
    QDir().mkpath(dir);
    QFile file(dir + QStringLiteral("App.desc"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    file.write(FuzzSupport::bytes(data, size));
    file.close();

    const QString versions = service->installedAppVersions();
    // One package: at most one version text, whatever it holds.
    Q_UNUSED(versions)
    return 0;
}
