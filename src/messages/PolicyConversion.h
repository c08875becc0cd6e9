#pragma once

#include "service/OperationMessage.h"

#include <QJsonObject>
#include <QString>

// A policy document's binding to a user action: "fncodeList" with both its
// "describe" (a control url, its first field possibly "%") and "fncode".
struct PolicyBinding
{
    QString describe;
    QString fncode;
};

// One policy document turned into what the module works on.
struct ConvertedPolicy
{
    OperationMessage message;
    bool hasBinding = false;
    PolicyBinding binding;
    // Bound to the function code of documents that are not operation
    // messages: no record and no action table entry come from it.
    bool ignored = false;
};

// Reads every member by the policy format's rules; members of the wrong JSON
// type read as empty, 0 or false. Qt Core only, shared with tools/tarn-push.
ConvertedPolicy convertPolicy(const QJsonObject& policy);
