#include "service/TarnOperationMessageService.h"

#include "controls/TarnControlManger.h"
#include "explorer/TarnControlExplorer.h"
#include "popups/TarnBubbleChildrenPopup.h"
#include "popups/TarnBubbleContext.h"
#include "popups/TarnUrlPolicy.h"
#include "service/LocalFiles.h"
#include "service/LocalPaths.h"
#include "service/OperationServerConfig.h"
#include "service/PlatformPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QHash>
#include <QNetworkAccessManager>
#include <QStandardPaths>
#include <QTime>

namespace {
const QString kLogFileName = QStringLiteral("messageLog.txt");

// What one App.desc held when it was last read, for as long as its stamp stays.
struct PackageDescription
{
    LocalFiles::Stamp stamp;
    bool hasVersion = false;
    QString version;
};

// Every read report asks for the versions, on the user's click: a description is parsed
// again only once it has changed. Files that cannot be read or parsed are never kept.
QHash<QString, PackageDescription>& descriptionCache()
{
    static QHash<QString, PackageDescription> cache;
    return cache;
}

FileListing& packageListing()
{
    static FileListing listing(FileListing::Directories);
    return listing;
}

bool readDescription(const QString& path, PackageDescription& description)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QDomDocument document;
    if (!document.setContent(&file))
        return false;
    for (QDomNode child = document.documentElement().firstChild(); !child.isNull();
         child = child.nextSibling()) {
        if (child.isElement() && child.nodeName() == QLatin1String("Version")) {
            description.hasVersion = true;
            description.version = child.toElement().text();
            break;
        }
    }
    return true;
}
} // namespace

TarnOperationMessageService::TarnOperationMessageService() : QObject(nullptr)
{
    m_networkManager = new QNetworkAccessManager();
    m_messageServer = OperationServerConfig::instance()->operationMessageServer();

    const QString root = operationMessageDir();
    m_logFile = new QFile(root + kLogFileName);
    // Without a message root the bare name would land in whatever directory the
    // host happens to run in, so the log stays closed instead. Binary mode: the
    // lines end in "\n" on Windows too, as the tools that read the log expect.
    if (!root.isEmpty())
        m_logOpen = m_logFile->open(QIODevice::ReadWrite | QIODevice::Append);
    // A link a popup refuses to hand to the system is worth a line for whoever supports the host.
    TarnUrlPolicy::setRefusalLog([this](const QString& text) { writeLog(text); });

    // The host's event loop ends after this signal: the reports still on their
    // way get a moment, and the module's windows go while the application is whole.
    if (QCoreApplication::instance()) {
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [this] {
            finishReadReportsAtQuit();
            closeWindowsAtQuit();
        });
    }
}

void TarnOperationMessageService::closeWindowsAtQuit()
{
    for (const QPointer<QWidget>& popup : qAsConst(m_popups))
        delete popup.data();
    m_popups.clear();
    if (m_bubbleContext)
        delete m_bubbleContext->bubble();
}

TarnOperationMessageService::~TarnOperationMessageService()
{
    TarnUrlPolicy::setRefusalLog(nullptr);
    m_explorer.reset();
    m_downloaders.clear();
    m_logFile->close();
    delete m_logFile;
    m_logFile = nullptr;
    if (m_networkManager)
        m_networkManager->deleteLater();
    m_networkManager = nullptr;
    delete m_bubbleContext;
    m_bubbleContext = nullptr;
}

void TarnOperationMessageService::releaseBeforeUnload()
{
    // The filter first, so that no host event reaches the module's code while
    // the rest goes; then the windows, whose code would be gone; then the
    // replies, whose connections run the module's code.
    m_explorer.reset();
    delete m_controlManager;
    m_controlManager = nullptr;
    for (const QPointer<QWidget>& popup : qAsConst(m_popups))
        delete popup.data();
    m_popups.clear();
    // A child of a host window, which would otherwise keep it.
    if (m_bubbleContext)
        delete m_bubbleContext->bubble();
    delete m_networkManager;
    m_networkManager = nullptr;
}

void TarnOperationMessageService::setContext(const QVariant& context)
{
    m_context = context.toMap();
    m_userDir = userMessageDir();
    // Where the module looks depends on the host's names when the module
    // loaded; an integrator finds it here.
    if (!m_pathsLogged) {
        m_pathsLogged = true;
        writeLog(QStringLiteral("MessageRoot: ") + operationMessageDir()
                 + QStringLiteral("    UserMessageDir: ") + m_userDir);
    }
}

void TarnOperationMessageService::loadMessages()
{
    if (OperationServerConfig::instance()->messageDisable())
        return;
    // Before a context gives a user directory the stores and files would be
    // bare names in whatever directory the host runs in.
    if (m_userDir.isEmpty())
        return;

    // The same messages as at a load that found or wrote every state, and a store left
    // alone since: every state is still there, and the store is not read again for them.
    const bool sameMessages = readAndParsePushedMessages();
    if (!sameMessages || !messageStatesKept())
        saveMessageStates();
    downloadMessageFiles();
}

void TarnOperationMessageService::startMonitoring()
{
    // A second manager would count every action twice.
    if (m_controlManager)
        return;
    m_controlManager = new TarnControlManger();
    m_controlManager->init();
    connect(m_controlManager, SIGNAL(sendUserActionLog(QDateTime, QDateTime, QString)), this,
            SLOT(onControlLogAction(QDateTime, QDateTime, QString)));
    // Off: no explorer object, filter or window at all.
    if (OperationServerConfig::instance()->explorerEnable() && !m_explorer)
        m_explorer = std::make_unique<TarnControlExplorer>(this);
}

QString TarnOperationMessageService::messageRootFor(const QString& dataLocation)
{
    return LocalPaths::messageRootFor(dataLocation);
}

QString TarnOperationMessageService::operationMessageDir() const
{
    return messageRootFor(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
}

QString TarnOperationMessageService::userMessageDir() const
{
    return LocalPaths::userMessageDirFor(
        QStandardPaths::writableLocation(QStandardPaths::AppDataLocation),
        m_context.value(QStringLiteral("Account")).toString());
}

QString TarnOperationMessageService::installedAppVersions() const
{
    const QString packageDir = PlatformPaths::applicationPackageDir();
    QHash<QString, PackageDescription>& cache = descriptionCache();
    QStringList versions;
    // In the directory's own order, as an unsorted listing gives it.
    for (const QString& entry : packageListing().entries(packageDir)) {
        const QString path = packageDir + entry + QStringLiteral("/App.desc");
        const LocalFiles::Stamp stamp = LocalFiles::stampOf(path);
        if (!stamp.exists || stamp.directory)
            continue;
        PackageDescription description;
        const auto cached = cache.constFind(path);
        if (cached != cache.constEnd() && cached->stamp == stamp) {
            description = cached.value();
        } else if (readDescription(path, description)) {
            description.stamp = stamp;
            cache.insert(path, description);
        } else {
            cache.remove(path);
            continue;
        }
        if (description.hasVersion)
            versions.append(description.version);
    }
    return versions.join(QLatin1Char(','));
}

bool TarnOperationMessageService::logActive() const
{
    return m_logOpen && OperationServerConfig::instance()->logEnable();
}

void TarnOperationMessageService::writeLog(const QString& text)
{
    if (!logActive())
        return;
    const QString entry = QTime::currentTime().toString(QStringLiteral("hh:mm:ss"))
        + QLatin1Char(' ') + text + QStringLiteral("\n\n");
    // Written as a NUL-terminated string: the entry ends at its first NUL.
    const QByteArray bytes = entry.toUtf8();
    m_logFile->write(bytes.constData());
    m_logFile->flush();
}
