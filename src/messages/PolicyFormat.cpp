#include "messages/PolicyFormat.h"

#include <QTextCodec>
#include <QUrl>

#include <cmath>
#include <limits>

namespace PolicyFormat {

QString pushedStoreFileName() { return QStringLiteral("operationMessage_LOCHMSG.ini"); }

QString lastSegment(const QString& text)
{
    return text.mid(text.lastIndexOf(QLatin1Char('/')) + 1);
}

qint64 timeValue(const QJsonValue& value)
{
    const double number = value.toDouble();
    if (std::isnan(number))
        return 0;
    // 2^63 is exact as a double; anything at or beyond it would overflow the cast.
    constexpr double limit = 9223372036854775808.0;
    if (number >= limit)
        return std::numeric_limits<qint64>::max();
    if (number <= -limit)
        return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(std::trunc(number));
}

bool isPlainFileName(const QString& name)
{
    if (name.isEmpty())
        return false;
    for (const QChar c : name) {
        const ushort u = c.unicode();
        if (u < 0x20 || u == 0x7f)
            return false;
        // Separators of every platform; a colon marks a drive or an NTFS stream.
        if (u == '/' || u == '\\' || u == ':')
            return false;
    }
    // Windows drops trailing dots and spaces, so "..", ". ." and the like all
    // name the directory itself or its parent.
    bool onlyDotsAndSpaces = true;
    for (const QChar c : name) {
        if (c != QLatin1Char('.') && c != QLatin1Char(' ')) {
            onlyDotsAndSpaces = false;
            break;
        }
    }
    if (onlyDotsAndSpaces)
        return false;

    // Device names are reserved whatever extension follows them. Every download's name
    // passes here: the stem is only copied and raised when its length can be a device's
    // (no upper-case expansion, like "ß" to "SS", yields a letter of one).
    const int dot = name.indexOf(QLatin1Char('.'));
    const QStringView rawStem = QStringView(name).left(dot < 0 ? name.size() : dot).trimmed();
    if (rawStem.size() == 3 || rawStem.size() == 4 || rawStem.size() == 6 || rawStem.size() == 7) {
        const QString stem = rawStem.toString().toUpper();
        static const QStringList devices
            = {QStringLiteral("CON"), QStringLiteral("PRN"),    QStringLiteral("AUX"),
               QStringLiteral("NUL"), QStringLiteral("CONIN$"), QStringLiteral("CONOUT$")};
        if (devices.contains(stem))
            return false;
        if (stem.size() == 4
            && (stem.startsWith(QLatin1String("COM")) || stem.startsWith(QLatin1String("LPT")))) {
            const QChar digit = stem.at(3);
            if ((digit >= QLatin1Char('0') && digit <= QLatin1Char('9')) || digit == QChar(0x00b9)
                || digit == QChar(0x00b2) || digit == QChar(0x00b3))
                return false;
        }
    }

    // The module's own files share the directories: a download under one of
    // their names would be taken as present, shown, and deleted with its popup.
    // Compared as Windows does: without case and without trailing dots and spaces.
    QStringView bare(name);
    while (bare.endsWith(QLatin1Char('.')) || bare.endsWith(QLatin1Char(' ')))
        bare.chop(1);
    static const QStringList ownFiles = {
        pushedStoreFileName(),
        pushedStoreFileName() + QStringLiteral(".lock"),
        QStringLiteral("operationMessage.ini"),
        QStringLiteral("operationMessage.ini.lock"),
        QStringLiteral("deviceMessage.ini"),
        QStringLiteral("deviceMessage.ini.lock"),
        QStringLiteral("messageLog.txt"),
        QStringLiteral("messageLog.txt.lock"),
    };
    for (const QString& own : ownFiles) {
        // Folded case compares unit by unit, so only equal lengths can match.
        if (bare.size() == own.size() && bare.compare(own, Qt::CaseInsensitive) == 0)
            return false;
    }
    // A short 8.3 name ("OPERAT~1.INI") can stand for any long one on Windows.
    for (int i = name.indexOf(QLatin1Char('~')); i >= 0 && i + 1 < name.size();
         i = name.indexOf(QLatin1Char('~'), i + 1)) {
        if (name.at(i + 1).isDigit())
            return false;
    }
    return true;
}

bool isDownloadUrl(const QString& url)
{
    const QString scheme = QUrl(url, QUrl::TolerantMode).scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

bool isOpenableLink(const QUrl& url)
{
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        return !url.host().isEmpty();
    if (scheme == QLatin1String("mailto"))
        return !url.path().isEmpty();
    return false;
}

QByteArray encodeStoredPolicy(const QJsonObject& policy)
{
    // One codec for both directions: on Qt 6 toLocal8Bit() is always UTF-8, whatever codec
    // QTextCodec::setCodecForLocale chose.
    QTextCodec* codec = QTextCodec::codecForLocale();
    QString text = QString::fromUtf8(QJsonDocument(policy).toJson(QJsonDocument::Compact));
    if (!codec->canEncode(text)) {
        // Outside string values compact JSON is plain ASCII, so escaping every
        // other character keeps the document intact in any code page.
        QString escaped;
        escaped.reserve(text.size());
        for (const QChar c : text) {
            if (c.unicode() < 0x80)
                escaped.append(c);
            else
                escaped.append(QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0')));
        }
        text = escaped;
    }
    return codec->fromUnicode(text);
}

namespace {

// Bytes that the UTF-8 codec turns into text and back unchanged: well-formed UTF-8 with no
// byte order mark in front (the codec drops it) and no noncharacters.
bool isPlainUtf8(const QByteArray& bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return false;
    const auto* p = reinterpret_cast<const uchar*>(bytes.constData());
    const auto* const end = p + bytes.size();
    while (p < end) {
        const uchar lead = *p;
        if (lead < 0x80) {
            ++p;
            continue;
        }
        int extra = 0;
        uint code = 0;
        uint least = 0;
        if ((lead & 0xE0) == 0xC0) {
            extra = 1, code = lead & 0x1F, least = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2, code = lead & 0x0F, least = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3, code = lead & 0x07, least = 0x10000;
        } else {
            return false;
        }
        if (end - p <= extra)
            return false;
        for (int i = 1; i <= extra; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (p[i] & 0x3F);
        }
        if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        if ((code >= 0xFDD0 && code <= 0xFDEF) || (code & 0xFFFE) == 0xFFFE)
            return false;
        p += extra + 1;
    }
    return true;
}

} // namespace

QJsonDocument decodeStoredPolicy(const QVariant& value)
{
    const QByteArray bytes = value.toByteArray();
    QTextCodec* codec = QTextCodec::codecForLocale();
    // In a UTF-8 locale the way through text would give these very bytes back.
    constexpr int kUtf8Mib = 106;
    if (codec->mibEnum() == kUtf8Mib && isPlainUtf8(bytes))
        return QJsonDocument::fromJson(bytes);
    return QJsonDocument::fromJson(codec->toUnicode(bytes).toUtf8());
}

} // namespace PolicyFormat
