#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// The checks of "tarn-push check" and "add": errors that keep a policy out of
// the store, and a warning for every member the module would silently read
// as something else. What a member becomes comes from the module's own
// conversion, not from rules kept here.
namespace PolicyCheck {

// A policy is a small JSON object; the host parses every stored one at each load.
constexpr int MaxPolicyBytes = 1024 * 1024;

struct Result
{
    QString id;
    QJsonObject policy;
    QStringList errors; // the policy cannot be stored
    QStringList warnings; // stored, but not what its author meant
};

// A policy already in the store, or given beside this one.
struct Other
{
    QString id;
    QJsonObject policy;
};

// The checks of one policy file's bytes at the time now (ms since the epoch).
Result checkBytes(const QByteArray& bytes, qint64 now);

// The checks against the other policies: a control url bound to another
// function code by one of them, and a file name they share. An entry with
// the same id is the one this policy replaces and is passed over.
void checkAgainst(Result& result, const QList<Other>& others);

} // namespace PolicyCheck
