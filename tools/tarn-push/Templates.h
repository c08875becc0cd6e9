#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// Starting policies for "tarn-push new": the four examples of
// docs/policy-format.md, created now, so that they pass "check".
namespace Templates {

QStringList names(); // image, web, broadcast, wildcard
// False for an unknown name.
bool policy(const QString& name, qint64 now, QJsonObject& policy);

} // namespace Templates
