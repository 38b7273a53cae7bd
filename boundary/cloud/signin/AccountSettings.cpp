/*
 * Parses account.json text into AccountSettings, checking each field as it goes. The raw bytes are
 * first scanned for a key repeated within one object and for nesting deeper than kMaxDepth; only
 * then does Qt parse them. "appleId" is required. "password" and "lockAfterFailures" are optional,
 * and an optional "twoStep" object needs a "code" hash and may list trusted devices. The first
 * failure is reported through fail(), and *pSettings is written only when every check passes.
 */
#include "AccountSettings.h"

#include "SecretHash.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QVector>

namespace cloud
{
namespace
{
// Caps the scanner's level stack; the bracket that would open level 65 is rejected before Qt
// parses anything.
constexpr int kMaxDepth = 64;

// pError may be null; returning false lets callers write return fail(...).
bool fail(QString *pError, const QString &strMessage)
{
    if (pError)
        *pError = strMessage;
    return false;
}

// The text of a JSON string literal (quotes included).
QString decodeKey(const QByteArray &byteLiteral)
{
    if (!byteLiteral.contains('\\'))
        return QString::fromUtf8(byteLiteral.mid(1, byteLiteral.size() - 2));
    return QJsonDocument::fromJson('[' + byteLiteral + ']').array().at(0).toString();
}

/**
 * Finds a key that occurs twice in one object, or nesting deeper than kMaxDepth. Qt's
 * parser keeps the last of two equal keys and leaks the value it replaces, and a
 * settings file that says one thing twice is ambiguous anyway. Malformed text is left to
 * the parser to report.
 */
bool findDuplicateKey(const QByteArray &byteJson, QString *pWhat)
{
    // One level per open bracket. bExpectKey is true at an object's start and after each comma in
    // it, so only the next string there is taken as a key and string values are skipped.
    struct Level {
        bool bObject;
        bool bExpectKey;
        QSet<QString> setKeys;
    };
    QVector<Level> vecLevels;
    // Only quotes, brackets and commas matter, and string contents are skipped by the inner loop,
    // so a brace inside a string does not count.
    for (int i = 0; i < byteJson.size(); ++i) {
        const char ch = byteJson.at(i);
        if (ch == '"') {
            const int nStart = i;
            // A backslash skips the byte after it, so an escaped quote does not end the literal;
            // an unterminated one runs to the end of the text.
            for (++i; i < byteJson.size() && byteJson.at(i) != '"'; ++i) {
                if (byteJson.at(i) == '\\')
                    ++i;
            }
            // Strings in arrays, values and a top-level string are not keys.
            if (vecLevels.isEmpty() || !vecLevels.last().bObject || !vecLevels.last().bExpectKey)
                continue;
            Level &level = vecLevels.last();
            level.bExpectKey = false;
            const QString strKey = decodeKey(byteJson.mid(nStart, i - nStart + 1));
            if (level.setKeys.contains(strKey)) {
                *pWhat = QStringLiteral("the key \"%1\" occurs twice in one object").arg(strKey);
                return true;
            }
            level.setKeys.insert(strKey);
        } else if (ch == '{' || ch == '[') {
            if (vecLevels.size() >= kMaxDepth) {
                *pWhat = QStringLiteral("nested deeper than %1 levels").arg(kMaxDepth);
                return true;
            }
            vecLevels.append(Level{ch == '{', ch == '{', {}});
        } else if (ch == '}' || ch == ']') {
            // A closing bracket with nothing open is ignored; the parser reports it.
            if (!vecLevels.isEmpty())
                vecLevels.removeLast();
        } else if (ch == ',' && !vecLevels.isEmpty() && vecLevels.last().bObject) {
            vecLevels.last().bExpectKey = true;
        }
    }
    return false;
}

// A stored secret: the form of a hash string, with a work factor that stays affordable.
bool readSecret(const QJsonValue &value, const char *pszField, QString *pHash, QString *pError)
{
    QString strWhy;
    // strWhy, when SecretHash::check fills it, is appended after a colon.
    if (!value.isString() || !SecretHash::check(value.toString(), &strWhy))
        return fail(pError, QStringLiteral("account.json: \"%1\" is not a usable hash string%2")
                                .arg(QLatin1String(pszField),
                                     strWhy.isEmpty() ? QString() : QStringLiteral(": ") + strWhy));
    *pHash = value.toString();
    return true;
}
} // namespace

bool AccountSettings::fromJson(const QByteArray &byteJson, AccountSettings *pSettings,
                               QString *pError)
{
    QString strWhat;
    if (findDuplicateKey(byteJson, &strWhat))
        return fail(pError, QStringLiteral("account.json: %1").arg(strWhat));
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(byteJson, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return fail(pError, QStringLiteral("account.json: %1 at offset %2")
                                .arg(parseError.errorString())
                                .arg(parseError.offset));
    if (!document.isObject())
        return fail(pError, QStringLiteral("account.json: not a JSON object"));
    const QJsonObject root = document.object();
    AccountSettings settings;
    if (!root.value(QStringLiteral("appleId")).isString())
        return fail(pError, QStringLiteral("account.json: \"appleId\" is missing"));
    settings.appleId = root.value(QStringLiteral("appleId")).toString();

    const QJsonValue password = root.value(QStringLiteral("password"));
    // An absent password leaves passwordHash as default-constructed; one that is present must be a
    // usable hash string.
    if (!password.isUndefined() &&
        !readSecret(password, "password", &settings.passwordHash, pError))
        return false;

    const QJsonValue lock = root.value(QStringLiteral("lockAfterFailures"));
    if (!lock.isUndefined()) {
        // toInt(-1) yields -1 for a fraction such as 2.5, so fractions and negatives both fail.
        if (!lock.isDouble() || lock.toInt(-1) < 0)
            return fail(pError, QStringLiteral("account.json: \"lockAfterFailures\" is not a "
                                               "number of 0 or more"));
        settings.lockAfterFailures = lock.toInt();
    }

    const QJsonValue twoStep = root.value(QStringLiteral("twoStep"));
    if (!twoStep.isUndefined()) {
        if (!twoStep.isObject())
            return fail(pError, QStringLiteral("account.json: \"twoStep\" is not an object"));
        const QJsonObject twoStepObject = twoStep.toObject();
        // Once "twoStep" is given, its "code" is required: an undefined value is not a string and
        // fails.
        if (!readSecret(twoStepObject.value(QStringLiteral("code")), "twoStep.code",
                        &settings.codeHash, pError))
            return false;
        // A missing "trustedDevices" gives an empty array and no devices; a non-object entry, or a
        // field that is not a string, gives empty fields rather than an error.
        for (const QJsonValue &value :
             twoStepObject.value(QStringLiteral("trustedDevices")).toArray()) {
            const QJsonObject deviceObject = value.toObject();
            TrustedDevice device;
            device.areaCode = deviceObject.value(QStringLiteral("areaCode")).toString();
            device.deviceId = deviceObject.value(QStringLiteral("deviceId")).toString();
            device.deviceType = deviceObject.value(QStringLiteral("deviceType")).toString();
            device.phoneNumber = deviceObject.value(QStringLiteral("phoneNumber")).toString();
            settings.trustedDevices.append(device);
        }
    }
    *pSettings = settings;
    return true;
}
} // namespace cloud
