#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QtGlobal>

// The formats the module shares with the component that fills the
// pushed-message store; part of the policy library that tools/tarn-push links.
namespace PolicyFormat {

QString pushedStoreFileName(); // "operationMessage_LOCHMSG.ini"

// The text after the last "/"; the whole text without one.
QString lastSegment(const QString& text);

// A JSON number as milliseconds: truncated toward zero and clamped to the
// qint64 range; anything that is not a number reads as 0.
qint64 timeValue(const QJsonValue& value);

// Whether a name taken from a remote URL may be written in the user message
// directory: a plain file name on every platform, nothing that could leave
// the directory or reach a drive or device.
bool isPlainFileName(const QString& name);

// Whether a popup file URL is one the module downloads: http or https only.
bool isDownloadUrl(const QString& url);

// Whether a link of a popup may go to the system's URL handler: http and
// https with a host, or mailto with an address. Anything else (file:, smb:,
// custom protocols) could start a program with a single click.
bool isOpenableLink(const QUrl& url);

// A pushed-store value: the document as JSON text in the local 8-bit code
// page, kept as a byte array. Characters the code page cannot hold are
// written as JSON escapes so the document survives the round trip.
QByteArray encodeStoredPolicy(const QJsonObject& policy);
QJsonDocument decodeStoredPolicy(const QVariant& value);

} // namespace PolicyFormat
