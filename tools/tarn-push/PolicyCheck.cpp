/*
 * Parses the bytes of one policy and reports where the module would read it otherwise than it is
 * written. checkBytes stops at the first error; past that point it converts the policy and sets
 * the raw members beside the converted ones, adding a warning where they differ or where the
 * message could not show. checkAgainst then takes the same Result and adds the clashes with other
 * policies. An empty Result::id tells it that the policy failed, so checkBytes has to run first.
 */
#include "PolicyCheck.h"

#include "messages/PolicyConversion.h"
#include "messages/PolicyFormat.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonValue>
#include <QUrl>

namespace PolicyCheck {

namespace {

// The names carry their article because they are set into sentences such as "is %1, not a string".
QString typeOf(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Null:
        return QStringLiteral("null");
    case QJsonValue::Bool:
        return QStringLiteral("a boolean");
    case QJsonValue::Double:
        return QStringLiteral("a number");
    case QJsonValue::String:
        return QStringLiteral("a string");
    case QJsonValue::Array:
        return QStringLiteral("an array");
    case QJsonValue::Object:
        return QStringLiteral("an object");
    case QJsonValue::Undefined:
        break;
    }
    return QStringLiteral("undefined");
}

QString quoted(const QString& text) { return QLatin1Char('"') + text + QLatin1Char('"'); }

// Written in UTC, so the text does not depend on the time zone of the machine: 0 gives
// 1970-01-01T00:00:00Z.
QString dateOf(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODate);
}

// QSettings drops the slashes at either end of a key, so an id of slashes
// alone names the empty key.
bool isStoreKey(const QString& id)
{
    // One character other than a slash is enough: "/a/" passes, "//" does not, and neither does an
    // empty id.
    for (const QChar c : id) {
        if (c != QLatin1Char('/'))
            return true;
    }
    return false;
}

// A member the module reads as text: of any other type it becomes "".
void expectText(QStringList& warnings, const QJsonObject& object, const char* member,
                const QString& becomes)
{
    // value() gives Undefined for a missing member, which is not a string either, so contains() is
    // asked as well. A missing member stays silent here, while one set to null is warned about.
    const QJsonValue value = object.value(QLatin1String(member));
    if (object.contains(QLatin1String(member)) && !value.isString()) {
        // The texts go into one arg() call, which fills all places in a single pass. Chained calls
        // would replace a "%1" that came in with the policy's own text.
        warnings << QStringLiteral("\"%1\" is %2, not a string: reads as %3")
                        .arg(QLatin1String(member), typeOf(value), quoted(becomes));
    }
}

// The counterpart of expectText for times in milliseconds. It reports the type only; whether the
// converted time makes sense is judged in checkBytes.
void expectTime(QStringList& warnings, const QJsonObject& policy, const char* member,
                qint64 becomes)
{
    const QJsonValue value = policy.value(QLatin1String(member));
    if (policy.contains(QLatin1String(member)) && !value.isDouble()) {
        warnings << QStringLiteral("\"%1\" is %2, not a number: reads as %3")
                        .arg(QLatin1String(member), typeOf(value))
                        .arg(becomes);
    }
}

// Judges the one file the message uses: "url" for a web page message (border true), "image"
// otherwise. The other member is not looked at, even if it is set.
void checkFile(QStringList& warnings, const OperationMessage& message)
{
    const QString member = message.border ? QStringLiteral("url") : QStringLiteral("image");
    const QString remote = message.border ? message.url : message.image;
    if (remote.isEmpty()) {
        warnings << QStringLiteral("no \"%1\" (%2): the message has no file and never shows")
                        .arg(member,
                             message.border ? QStringLiteral("a web page message")
                                            : QStringLiteral("an image message"));
        // Without a remote there is no URL or file name to judge, and the checks below would
        // report the same lack again.
        return;
    }
    // No return follows, so one member can earn two warnings, such as an ftp URL that also ends
    // with a slash.
    if (!PolicyFormat::isDownloadUrl(remote)) {
        warnings << QStringLiteral("\"%1\" %2 is not an http or https URL: it is never "
                                   "downloaded and the message never shows")
                        .arg(member, quoted(remote));
    }
    const QString fileName = message.fileName();
    // The empty name is tested first so that it gets the warning about the slash and not the one
    // about unsafe names.
    if (fileName.isEmpty()) {
        warnings << QStringLiteral("\"%1\" ends with \"/\": no file name, so nothing is "
                                   "downloaded and the message never shows")
                        .arg(member);
    } else if (!PolicyFormat::isPlainFileName(fileName)) {
        warnings << QStringLiteral("file name %1 is unsafe or reserved: it is never downloaded "
                                   "and the message never shows")
                        .arg(quoted(fileName));
    }
}

} // namespace

// Each error returns at once, so a Result holds at most one error, and then its id and policy are
// still empty. Warnings pile up instead, and one member may cause several.
Result checkBytes(const QByteArray& bytes, qint64 now)
{
    Result result;
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (document.isNull()) {
        const QByteArray before = bytes.left(parseError.offset);
        const int line = before.count('\n') + 1;
        const int column = parseError.offset - (before.lastIndexOf('\n') + 1) + 1;
        result.errors << QStringLiteral("%1:%2: not JSON: %3")
                             .arg(line)
                             .arg(column)
                             .arg(parseError.errorString());
        return result;
    }
    // A parsed document holds an object or an array, so this turns arrays away.
    if (!document.isObject()) {
        result.errors << QStringLiteral("not a JSON object");
        return result;
    }
    const QJsonObject policy = document.object();
    const QJsonValue id = policy.value(QLatin1String("id"));
    // toString() gives "" for a value that is not a string, so the type has to be asked separately
    // to choose the right error.
    if (!id.isString() || id.toString().isEmpty()) {
        result.errors << (policy.contains(QLatin1String("id"))
                              ? QStringLiteral("\"id\" is %1, not a text").arg(typeOf(id))
                              : QStringLiteral("no \"id\""));
        // An empty string has just been reported as "a string, not a text"; that last error is
        // replaced by the fitting one.
        if (id.isString())
            result.errors.last() = QStringLiteral("\"id\" is empty");
        return result;
    }
    if (!isStoreKey(id.toString())) {
        result.errors
            << QStringLiteral("\"id\" %1 cannot be a store key").arg(quoted(id.toString()));
        return result;
    }
    // Set only now that the id can serve as a key, since checkAgainst takes a filled id to mean
    // that the policy can be stored.
    result.id = id.toString();
    result.policy = policy;

    // The values named in the warnings below are taken from this conversion, so they follow the
    // module when its defaults change.
    const ConvertedPolicy converted = convertPolicy(policy);
    const OperationMessage& message = converted.message;
    QStringList& warnings = result.warnings;
    if (converted.ignored) {
        // Nothing else of the document is read.
        warnings << QStringLiteral("\"fncode\" %1 marks a document that is not an operation "
                                   "message: the module ignores it")
                        .arg(quoted(converted.binding.fncode));
        return result;
    }

    expectText(warnings, policy, "messageHash", message.messageHash);

    // A missing count draws no warning of its own.
    if (policy.contains(QLatin1String("matchCount"))) {
        const QJsonValue value = policy.value(QLatin1String("matchCount"));
        if (!value.isDouble()) {
            warnings << QStringLiteral("\"matchCount\" is %1, not a number: reads as %2")
                            .arg(typeOf(value))
                            .arg(message.matchCount);
        } else if (double(message.matchCount) != value.toDouble()) {
            // Both sides are compared as doubles, so a 3.0 that converts to 3 passes, while 2.5
            // differs from any whole number it could become and is reported.
            warnings << QStringLiteral("\"matchCount\" %1 is not a whole number: reads as %2")
                            .arg(value.toDouble())
                            .arg(message.matchCount);
        }
    }
    // Tests the converted count outside the block above, so the value a missing or mistyped member
    // turns into is tested too.
    if (message.matchCount < 0) {
        warnings << QStringLiteral("\"matchCount\" is %1: a negative match count never shows")
                        .arg(message.matchCount);
    }

    expectTime(warnings, policy, "from", message.from);
    expectTime(warnings, policy, "end", message.end);
    expectTime(warnings, policy, "createdAt", message.createdAt);
    // A missing end is told apart from a past one; otherwise the reader would see a window that
    // ended in 1970. Both ends count as inside: with from 1000 and end 2000, a now of 1000 or 2000
    // gives no warning, but 2001 does.
    if (!policy.contains(QLatin1String("end"))) {
        warnings << QStringLiteral("no \"end\": the window ends at 0, so the module removes the "
                                   "policy at its next load");
    } else if (now > message.end) {
        warnings << QStringLiteral("the validity window ended at %1: the module removes the "
                                   "policy at its next load")
                        .arg(dateOf(message.end));
    }
    // Not an else of the test above, because a reversed window can fail both: from 3000 and end
    // 1000 at a now of 2000 give both warnings.
    if (now < message.from) {
        warnings << QStringLiteral("the validity window begins at %1: the module removes a "
                                   "policy whose window has not begun at its next load, so push "
                                   "it then")
                        .arg(dateOf(message.from));
    }
    if (!policy.contains(QLatin1String("createdAt"))) {
        warnings << QStringLiteral("no \"createdAt\": never shows (only a createdAt above 0 "
                                   "is chosen)");
    } else if (message.createdAt <= 0) {
        warnings << QStringLiteral("\"createdAt\" is %1: never shows (only a createdAt above 0 "
                                   "is chosen)")
                        .arg(message.createdAt);
    }

    // The cases run from the outside in: member missing, wrong type, parts missing, parts of the
    // wrong type. The first that holds hides the rest, which would be mere consequences of it.
    const QJsonValue binding = policy.value(QLatin1String("fncodeList"));
    if (!policy.contains(QLatin1String("fncodeList"))) {
        warnings << QStringLiteral("no \"fncodeList\": not bound to any control, never shows");
    } else if (!binding.isObject()) {
        warnings << QStringLiteral("\"fncodeList\" is %1, not an object: no binding, never "
                                   "shows")
                        .arg(typeOf(binding));
    } else if (!converted.hasBinding) {
        warnings << QStringLiteral("\"fncodeList\" needs both \"describe\" and \"fncode\": no "
                                   "binding, never shows");
    } else {
        expectText(warnings, binding.toObject(), "describe", converted.binding.describe);
        expectText(warnings, binding.toObject(), "fncode", converted.binding.fncode);
    }

    const QJsonValue window = policy.value(QLatin1String("window"));
    if (!policy.contains(QLatin1String("window"))) {
        warnings << QStringLiteral("no \"window\": the message has no popup and never shows");
        if (policy.contains(QLatin1String("image")))
            warnings << QStringLiteral("\"image\" is ignored without \"window\"");
    } else {
        // A wrong type does not end the checks: toObject() then gives an empty object, so a
        // "window" of 5 is also reported as having no "pushType".
        if (!window.isObject()) {
            warnings << QStringLiteral("\"window\" is %1, not an object: read as an empty one")
                            .arg(typeOf(window));
        }
        const QJsonObject members = window.toObject();
        const QJsonValue pushType = members.value(QLatin1String("pushType"));
        if (!members.contains(QLatin1String("pushType"))) {
            warnings << QStringLiteral("no \"pushType\": reads as \"broadcast\", shown once per "
                                       "system user");
        } else if (!pushType.isString()) {
            warnings << QStringLiteral("\"pushType\" is %1, not a string: reads as \"broadcast\", "
                                       "shown once per system user")
                            .arg(typeOf(pushType));
        } else if (message.pushType == Broadcast
                   && pushType.toString() != QLatin1String("broadcast")) {
            // Finds the fallback by its result: a string that became Broadcast without being
            // "broadcast" was not recognised. A type the conversion learns later needs no change
            // to this test, only to the list in the text.
            warnings << QStringLiteral("unknown \"pushType\" %1: reads as \"broadcast\", shown "
                                       "once per system user (the types are \"broadcast\", "
                                       "\"login_user\" and \"specify\")")
                            .arg(quoted(pushType.toString()));
        }
        if (members.contains(QLatin1String("border"))
            && !members.value(QLatin1String("border")).isBool()) {
            warnings << QStringLiteral("\"border\" is %1, not true or false: reads as false, an "
                                       "image message")
                            .arg(typeOf(members.value(QLatin1String("border"))));
        }
        expectText(warnings, members, "name", message.name);
        expectText(warnings, members, "target", message.target);
        // An empty target is no fault and is passed over. Tolerant parsing mends small slips, such
        // as a bare space, before the link is judged.
        if (!message.target.isEmpty()
            && !PolicyFormat::isOpenableLink(QUrl(message.target, QUrl::TolerantMode))) {
            warnings << QStringLiteral("\"target\" %1 is not an http, https or mailto link: a "
                                       "click opens nothing")
                            .arg(quoted(message.target));
        }
        // "url" is a member of the window but "image" belongs to the policy itself, hence the two
        // different objects. Both types are checked whatever the border says.
        expectText(warnings, members, "url", message.url);
        expectText(warnings, policy, "image", message.image);
        checkFile(warnings, message);
    }
    return result;
}

// Adds warnings only, so a clash does not keep a policy out. Each other policy is compared by
// itself, so a file name shared with three of them gives three warnings.
void checkAgainst(Result& result, const QList<Other>& others)
{
    if (result.id.isEmpty())
        return;
    const ConvertedPolicy mine = convertPolicy(result.policy);
    for (const Other& other : others) {
        if (other.id == result.id)
            continue;
        const ConvertedPolicy theirs = convertPolicy(other.policy);
        // Two policies that bind the same url to the same function code do not clash, since the
        // url ends up with that code whichever is read last.
        if (mine.hasBinding && theirs.hasBinding && !mine.ignored && !theirs.ignored
            && mine.binding.describe == theirs.binding.describe
            && mine.binding.fncode != theirs.binding.fncode) {
            // The store is read in the order of its keys; the later binding replaces the earlier.
            const bool mineWins = other.id < result.id;
            // Ids compare as text, not as numbers: with "p10" here and "p9" there, "p9" sorts
            // later and takes the url, so "p10" is named as the one that never shows through it.
            result.warnings << QStringLiteral(
                                   "control url %1 is also bound by %2, to function code %3: "
                                   "one url holds one function code, the later id in the store "
                                   "(%4) takes it, so %5 never shows through it")
                                   .arg(quoted(mine.binding.describe), quoted(other.id),
                                        quoted(theirs.binding.fncode),
                                        quoted(mineWins ? result.id : other.id),
                                        quoted(mineWins ? other.id : result.id));
        }
        // Two policies without a file both have an empty name, which must not count as a shared
        // one.
        const QString fileName = mine.message.fileName();
        if (!fileName.isEmpty() && fileName == theirs.message.fileName()) {
            result.warnings << QStringLiteral(
                                   "file name %1 is also the file of %2: files are known by "
                                   "name, so the two share one download and the popup of one "
                                   "deletes the other's file")
                                   .arg(quoted(fileName), quoted(other.id));
        }
    }
}

} // namespace PolicyCheck
