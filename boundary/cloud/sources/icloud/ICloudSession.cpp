#include "ICloudSession.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>
#include <QUuid>

namespace cloud
{
namespace
{
constexpr int kFormat = 1;
constexpr qint64 kMaxFileBytes = 4 * 1024 * 1024;
} // namespace

QString ICloudSession::fileFor(const QString &strCookieFolder, const QString &strAppleId)
{
    if (strCookieFolder.isEmpty() || strAppleId.isEmpty())
        return QString();
    // The Apple ID is not written into the name: the folder lists no addresses.
    const QByteArray byteHash = QCryptographicHash::hash(strAppleId.trimmed().toLower().toUtf8(),
                                                         QCryptographicHash::Sha256);
    return QDir(strCookieFolder)
        .filePath(QStringLiteral("icloud/") + QString::fromLatin1(byteHash.toHex()) +
                  QStringLiteral(".json"));
}

bool ICloudSession::load(const QString &strFile)
{
    QFile file(strFile);
    if (strFile.isEmpty() || !file.open(QIODevice::ReadOnly))
        return false;
    const QJsonDocument document = QJsonDocument::fromJson(file.read(kMaxFileBytes));
    if (!document.isObject() ||
        document.object().value(QStringLiteral("format")).toInt() != kFormat)
        return false;
    const QJsonObject object = document.object();
    auto text = [&object](const char *pszKey) {
        return object.value(QLatin1String(pszKey)).toString();
    };
    strAppleId = text("appleId");
    strClientId = text("clientId");
    strScnt = text("scnt");
    strSessionId = text("sessionId");
    strSessionToken = text("sessionToken");
    strAuthAttributes = text("authAttributes");
    strTrustToken = text("trustToken");
    strAccountCountry = text("accountCountry");
    strDsid = text("dsid");
    jsonWebservices = object.value(QStringLiteral("webservices")).toObject();
    QStringList listCookies;
    for (const QJsonValue &value : object.value(QStringLiteral("cookies")).toArray())
        listCookies.append(value.toString());
    cookies.fromStrings(listCookies);
    return true;
}

bool ICloudSession::save(const QString &strFile, QString *pError) const
{
    if (strFile.isEmpty())
        return true;
    const QFileInfo info(strFile);
    const QString strFolder = info.absolutePath();
    if (!QDir().mkpath(strFolder)) {
        *pError = QStringLiteral("cannot make the folder %1").arg(strFolder);
        return false;
    }
    // Sign-in state opens the account: for its owner's eyes only.
    QFile::setPermissions(strFolder,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    QJsonObject object;
    object.insert(QStringLiteral("format"), kFormat);
    object.insert(QStringLiteral("appleId"), strAppleId);
    object.insert(QStringLiteral("clientId"), strClientId);
    object.insert(QStringLiteral("scnt"), strScnt);
    object.insert(QStringLiteral("sessionId"), strSessionId);
    object.insert(QStringLiteral("sessionToken"), strSessionToken);
    object.insert(QStringLiteral("authAttributes"), strAuthAttributes);
    object.insert(QStringLiteral("trustToken"), strTrustToken);
    object.insert(QStringLiteral("accountCountry"), strAccountCountry);
    object.insert(QStringLiteral("dsid"), strDsid);
    object.insert(QStringLiteral("webservices"), jsonWebservices);
    object.insert(QStringLiteral("cookies"), QJsonArray::fromStringList(cookies.toStrings()));

    QSaveFile file(strFile);
    if (!file.open(QIODevice::WriteOnly)) {
        *pError = QStringLiteral("cannot write %1: %2").arg(strFile, file.errorString());
        return false;
    }
    // Set on the temporary file, so that the session is never readable by others, not even
    // for a moment.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(QJsonDocument(object).toJson(QJsonDocument::Indented));
    if (!file.commit()) {
        *pError = QStringLiteral("cannot write %1: %2").arg(strFile, file.errorString());
        return false;
    }
    return true;
}

void ICloudSession::dropSignIn()
{
    strScnt.clear();
    strSessionId.clear();
    strSessionToken.clear();
    strAuthAttributes.clear();
    strDsid.clear();
    jsonWebservices = QJsonObject();
    cookies.clear();
}

void ICloudSession::ensureClientId()
{
    if (strClientId.isEmpty())
        // Apple's web client sends its UUID with this prefix.
        strClientId =
            QStringLiteral("auth-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
}
} // namespace cloud
