#pragma once

#include <TarnOperationMessage64/TarnOperationMessage64Global.h>

#include <QHash>
#include <QString>
#include <QVariant>

#include <functional>

class QWidget;

// The host's callbacks of showPrecisePush: open the assistant form for a value;
// record an action string with the solution's value.
using TarnShowFormCallback = std::function<void(const QString&)>;
using TarnActionLogCallback = std::function<void(const QString&, const QString&)>;

// The service as the host sees it. The host calls through this class's virtual functions,
// so their order and parameter lists are part of the contract with every host built
// against this header: never reorder or change them.
//
// Everything is called on the GUI thread, in this order: the QApplication exists (with
// Qt::AA_ShareOpenGLContexts set before it was created) and has its organization and
// application names, since those choose the data location the module uses; then the
// module is loaded; then setContext, loadMessages and startMonitoring. The host's windows
// may already be shown by then.
class ITarnOperationMessageService
{
public:
    virtual ~ITarnOperationMessageService() = default;

    // Who is signed in; call it first and again whenever the user changes. A QVariantMap
    // whose values are read as text; other keys are ignored:
    //   "Account"   chooses the user's message directory (never sent)
    //   "MossID"    the user, sent as "gid" in every read report
    //   "Version"   the host's version, "clientVer" in the read report's client description
    //   "Location"  the user's location, "location" in the same description
    virtual void setContext(const QVariant& context) = 0;
    // Loads the pushed operation messages of the signed-in user and fetches their pictures
    // and pages; call it again after a setContext that changes the account.
    virtual void loadMessages() = 0;
    // Starts watching the host's controls: the widgets visible now and every widget shown
    // later. Call it once; a second call does nothing.
    virtual void startMonitoring() = 0;
    // Checks one request for a suggested solution and may show a bubble offering it.
    // params: "prjId", "createTime" ("yyyy/MM/dd hh:mm:ss", local time),
    // "patternID", "patternVersion", "deviceId". Nothing is shown, silently, when
    // mainWindow is null, when "prjId" is empty or is not projectId with every "-", "{"
    // and "}" removed (exact and case-sensitive), when "createTime" is more than 20 s old
    // or in the future, when a bubble is already open, when none of the host's windows is
    // active, or when the pattern service gives no complete answer. It may wait for the
    // server (at most 5 s for the token and 5 s for the pattern), taking no user input.
    virtual void showPrecisePush(const QHash<QString, QString>& params, const QString& projectId,
                                 TarnShowFormCallback showFormCallback,
                                 TarnActionLogCallback actionLogCallback, QWidget* mainWindow)
        = 0;
    // Reports that a suggested solution was used; does not wait for the server.
    virtual void sendPrecisePushLog(const QString& patternId, const QString& patternVersion,
                                    const QString& deviceId)
        = 0;
};

extern "C" {
// The one entry point: creates the service on first use and returns the same
// object on every call. The module owns it; never delete it.
TARN_OPERATION_MESSAGE_EXPORT ITarnOperationMessageService* getOperationMessageService();
}

// For hosts that resolve the entry point at run time (QLibrary::resolve).
using GetOperationMessageServiceFunction = ITarnOperationMessageService* (*)();
