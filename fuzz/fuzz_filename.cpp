// The download file-name check: whatever it accepts must name a file directly
// inside the user message directory.

#include "FuzzSupport.h"

#include "messages/PolicyFormat.h"

#include <QFileInfo>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    FuzzSupport::initialize(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input = FuzzSupport::bytes(data, size);
    // Both the name as a URL's last segment and the raw text.
    const QString url = QString::fromUtf8(input);
    for (const QString& name : {PolicyFormat::lastSegment(url), url}) {
        if (!PolicyFormat::isPlainFileName(name))
            continue;
        const QString dir = QStringLiteral("/base/user/");
        const QString path = QDir::cleanPath(dir + name);
        FuzzSupport::require(QFileInfo(path).path() == QLatin1String("/base/user"),
                             "an accepted name stays inside the directory");
        FuzzSupport::require(!name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'))
                                 && !name.contains(QLatin1Char(':')),
                             "an accepted name has no separator or drive");
        FuzzSupport::require(name != QLatin1String(".") && name != QLatin1String(".."),
                             "an accepted name is not the directory or its parent");
        // Windows ignores case and trailing dots and spaces.
        QString bare = name.toLower();
        while (bare.endsWith(QLatin1Char('.')) || bare.endsWith(QLatin1Char(' ')))
            bare.chop(1);
        static const QStringList own = {
            QStringLiteral("operationmessage.ini"), QStringLiteral("operationmessage_lochmsg.ini"),
            QStringLiteral("devicemessage.ini"), QStringLiteral("messagelog.txt")};
        FuzzSupport::require(!own.contains(bare), "an accepted name is none of the module's own");
    }
    return 0;
}
