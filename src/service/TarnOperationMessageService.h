#pragma once

#include <TarnOperationMessage64/ITarnOperationMessageService.h>

#include "messages/PolicyConversion.h"
#include "service/LocalFiles.h"
#include "service/OperationMessage.h"

#include <QDateTime>
#include <QHash>
#include <QJsonDocument>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>

class MessageStore;
class QFile;
class QNetworkAccessManager;
class QNetworkReply;
class QWidget;
class TarnBubbleContext;
class TarnControlExplorer;
class TarnControlManger;
class TarnFileDownloader;

// The module's one service object: holds the host's context, the network
// manager, the message log, the bearer token and the message state, and is
// where replies, user actions, finished downloads and popup actions come back.
// The message work itself lives in the units of src/messages (policy
// conversion, MessageStore, ActionMatching); the members here that name it are
// thin forms over them, defined in src/messages and src/inspector.
class TarnOperationMessageService : public QObject, public ITarnOperationMessageService
{
    Q_OBJECT
    Q_DISABLE_COPY(TarnOperationMessageService)

public:
    TarnOperationMessageService();
    ~TarnOperationMessageService() override;

    // Host interface.
    void setContext(const QVariant& context) override;
    void loadMessages() override;
    void startMonitoring() override;
    void showPrecisePush(const QHash<QString, QString>& params, const QString& projectId,
                         std::function<void(const QString&)> showFormCallback,
                         std::function<void(const QString&, const QString&)> actionLogCallback,
                         QWidget* mainWindow) override;
    void sendPrecisePushLog(const QString& patternId, const QString& patternVersion,
                            const QString& deviceId) override;

    // Releases what must go before the module's code is unmapped while the
    // host runs on: the control manager, the open popups and the bubble, and
    // the network manager with its replies, in that order.
    void releaseBeforeUnload();

    // Local paths (src/service).
    QString operationMessageDir() const;
    QString userMessageDir() const;
    QString installedAppVersions() const;
    // The message root derived from an application-data location: its parent
    // plus "/Harrow/Quill6/OperationMessage/"; empty without a "/".
    static QString messageRootFor(const QString& dataLocation);

    // Message log (src/service).
    void writeLog(const QString& text);
    // Whether writeLog writes: callers skip building an entry's text when it does not.
    bool logActive() const;

    // Token client and the one blocking wait (src/service).
    void requestAccessToken();
    // Reply time-out result of waitForReply, outside Qt's network error codes.
    static constexpr int ReplyTimeoutCode = 1000;
    static constexpr int ReplyTimeoutMs = 5000;
    void waitForReply(QNetworkReply* reply, int& error);
    // Token and pattern replies are small; a larger one ends as failed.
    static constexpr qint64 MaxReplyBytes = 64 * 1024;
    static void limitReply(QNetworkReply* reply, qint64 maxBytes);
    // The token of an accepted token reply; empty for any other body.
    static QString parseTokenReply(const QByteArray& body);

    // Policies (src/messages).
    void parseMessagePolicyReply(const QList<QJsonDocument>& documents);
    // readPushedMessages and parseMessagePolicyReply in one pass over the store: each
    // document is turned into its record as it is read; an entry whose text is the same as
    // at the last run keeps the record made of it then. True when every record came from
    // the last run unchanged and none was added or dropped.
    bool readAndParsePushedMessages();

    // Stores (src/messages), each over a MessageStore opened for the call.
    void readPushedMessages(QList<QJsonDocument>& documents);
    void saveMessageStates();
    // Whether the store is as the last saveMessageStates left it, by a stamp that can be
    // trusted: every state it wrote or found is still there.
    bool messageStatesKept() const;
    bool isMessagePending(const OperationMessage& message);
    bool advanceDisplayCounter(const OperationMessage& message);

    // Matching and dispatch (src/messages).
    void showMessagePopup(const QString& fncode);
    // As above; selected is the message the action counted (no id when none), and the
    // result tells whether its popup was shown.
    bool showMessagePopup(const QString& fncode, OperationMessage& selected);
    bool selectMessage(const QString& fncode, OperationMessage& selected, int& index);
    // The same over a message store the caller holds open.
    bool selectMessage(const QString& fncode, OperationMessage& selected, int& index,
                       MessageStore& store);

    // Read reports (src/messages).
    enum ReadType { ReadOpen = 0, ReadClick = 1, ReadClose = 2 };
    void sendReadMessageRequest(const QString& id, int type);
    static QString readTypeName(int type);
    void parseReadMessageReply(const QByteArray& reply);
    // At the host's quit: reports still on their way get this long to reach the
    // server; the rest are aborted before they are sent on a dying connection.
    static constexpr int ReadReportQuitGraceMs = 500;
    void finishReadReportsAtQuit();
    // The popups and the bubble, deleted without a report as the host quits.
    void closeWindowsAtQuit();

    // Downloads (src/messages).
    void downloadMessageFiles();

    // Precise push: pattern fetch, bubble and usage report (src/inspector).
    QHash<QString, QString> fetchPatternData(const QString& patternId,
                                             const QString& patternVersion,
                                             const QString& deviceId);
    // The pattern data of an answer body ("value", "type", "desc"); empty for no data.
    static QHash<QString, QString> parsePatternAnswer(const QByteArray& body);

private slots:
    void slotReadMessageReadyRead();
    void onControlLogAction(QDateTime beginTime, QDateTime endTime, QString url);
    void slotCreateDownloadFile(QString fileName);
    void slotHandlePopupAction(QString id, QString action);

private:
    friend struct ServiceInternals; // the tests' read access
    friend class TarnControlExplorer; // reads the messages, the table and the manager

    // One document of parseMessagePolicyReply: logged, converted, added.
    void takeMessagePolicy(const QJsonDocument& document);
    // What takeMessagePolicy adds for a converted document.
    void takeConvertedPolicy(const ConvertedPolicy& converted);

    // What the last load made of each pushed entry, by key: a second load parses only
    // the entries whose stored text changed. Holds the current entries only.
    struct KnownPolicy
    {
        QByteArray text;
        qint64 from = 0;
        qint64 end = 0;
        ConvertedPolicy converted;
        quint64 run = 0; // the last load that found it
    };
    QHash<QString, KnownPolicy> m_knownPolicies;
    static constexpr int MaxKnownPolicyBytes = 64 * 1024;
    const void* m_knownCodec = nullptr; // the stored text's decoding depends on it
    quint64 m_knownRun = 0;

    bool m_logOpen = false;
    QNetworkAccessManager* m_networkManager = nullptr;
    QVariantMap m_context;
    QList<OperationMessage> m_messageList;
    QHash<QString, QString> m_fncodeHash;
    QMap<QString, TarnFileDownloader*> m_downloaders;
    FileListing m_userFiles {FileListing::RegularFiles}; // the user message directory's files
    SettledStamp m_keptStates; // the message store as it was when every state was there
    QFile* m_logFile = nullptr;
    TarnControlManger* m_controlManager = nullptr;
    QString m_userDir;
    QString m_messageServer;
    QString m_accessToken;
    TarnBubbleContext* m_bubbleContext = nullptr;
    bool m_pathsLogged = false; // the directories are logged once, at the first context

    // The message popups shown and not yet closed; they delete themselves.
    QList<QPointer<QWidget>> m_popups;
    // Read reports whose request is not yet on its way to the server.
    QList<QPointer<QNetworkReply>> m_readReplies;
    // Only with "ExplorerEnable"; declared last, so it goes before everything it reads.
    std::unique_ptr<TarnControlExplorer> m_explorer;
};
