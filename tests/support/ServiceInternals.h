#pragma once

#include "service/TarnOperationMessageService.h"

// Read access to the service's own state, for the tests of the service's
// members. Tests of the message units use those units directly.
struct ServiceInternals
{
    using Service = TarnOperationMessageService;

    static const QVariantMap& context(const Service& s) { return s.m_context; }
    static const QList<OperationMessage>& messageList(const Service& s) { return s.m_messageList; }
    static const QHash<QString, QString>& fncodeHash(const Service& s) { return s.m_fncodeHash; }
    static const QMap<QString, TarnFileDownloader*>& downloaders(const Service& s)
    {
        return s.m_downloaders;
    }
    static QString userDir(const Service& s) { return s.m_userDir; }
    static QString accessToken(const Service& s) { return s.m_accessToken; }
    static bool logOpen(const Service& s) { return s.m_logOpen; }
    static TarnControlManger* controlManager(const Service& s) { return s.m_controlManager; }
    static TarnBubbleContext* bubbleContext(const Service& s) { return s.m_bubbleContext; }
    static QNetworkAccessManager* networkManager(const Service& s) { return s.m_networkManager; }
    // What a load trusts of the directory and the message store, after a shorter settle time.
    static void setSettleMs(Service& s, qint64 ms)
    {
        s.m_userFiles = FileListing(FileListing::RegularFiles, ms);
        s.m_keptStates = SettledStamp(ms);
    }
};
