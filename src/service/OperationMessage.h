#pragma once

#include <QString>
#include <QtGlobal>

// Audience of a message.
enum PushType : int {
    Broadcast = 0, // "broadcast": shown at most once per operating-system user
    LoginUser = 1, // "login_user": shown once per account
    Specify = 2 // "specify": as LoginUser
};

// One parsed operation message (a policy document). A plain value type.
struct OperationMessage
{
    int matchCount = 0;
    qint64 from = 0;
    qint64 end = 0;
    qint64 createdAt = 0;
    QString fncode;
    QString id;
    QString messageHash;
    PushType pushType = Broadcast;
    bool border = false;
    QString name;
    QString target;
    QString url;
    QString urlFileName;
    QString urlLocalPath;
    QString image;
    QString imageFileName;
    QString imageLocalPath;

    // The popup's file: the page for a web message (border), else the picture.
    QString fileName() const { return border ? urlFileName : imageFileName; }
    QString localPath() const { return border ? urlLocalPath : imageLocalPath; }
};
