#include "ICloudBootPage.h"

#include "AppleJson.h"
#include "TrustedDevice.h"

#include <QJsonDocument>
#include <QRegularExpression>

namespace cloud
{
const QString ICloudBootPage::kTrustedDeviceId = QStringLiteral("trusteddevice");

namespace
{
QJsonValue at(const QJsonObject &object, const QStringList &listPath)
{
    QJsonValue value = object;
    for (const QString &strKey : listPath)
        value = value.toObject().value(strKey);
    return value;
}
} // namespace

bool ICloudBootPage::parse(const QByteArray &byteHtml, QJsonObject *pArgs, QString *pWhy)
{
    static const QRegularExpression kScript(
        QStringLiteral("<script\\b[^>]*\\bclass\\s*=\\s*[\"']?boot_args[\"']?[^>]*>(.*?)</script>"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = kScript.match(QString::fromUtf8(byteHtml));
    if (!match.hasMatch()) {
        *pWhy = QStringLiteral("the sign-in page holds no boot_args");
        return false;
    }
    const QByteArray byteArgs = match.captured(1).trimmed().toUtf8();
    QJsonParseError error;
    error.error = QJsonParseError::NoError;
    const QJsonDocument document = AppleJson::hasDuplicateKey(byteArgs)
                                       ? QJsonDocument()
                                       : QJsonDocument::fromJson(byteArgs, &error);
    if (!document.isObject()) {
        *pWhy = QStringLiteral("the sign-in page's boot_args are no JSON object (%1)")
                    .arg(error.error == QJsonParseError::NoError ? QStringLiteral("not an object")
                                                                 : error.errorString());
        return false;
    }
    *pArgs = document.object();
    return true;
}

QJsonArray ICloudBootPage::trustedPhoneNumbers(const QJsonObject &args)
{
    const QStringList listOld = {QStringLiteral("direct"), QStringLiteral("twoSV"),
                                 QStringLiteral("phoneNumberVerification"),
                                 QStringLiteral("trustedPhoneNumbers")};
    const QStringList listNew = {
        QStringLiteral("direct"), QStringLiteral("twoSV"), QStringLiteral("bridgeInitiateData"),
        QStringLiteral("phoneNumberVerification"), QStringLiteral("trustedPhoneNumbers")};
    const QJsonArray arrayOld = at(args, listOld).toArray();
    return arrayOld.isEmpty() ? at(args, listNew).toArray() : arrayOld;
}

QList<QByteArray> ICloudBootPage::deviceRecords(const QJsonArray &phones)
{
    QList<QByteArray> listRecords;
    for (const QJsonValue &value : phones) {
        const QJsonObject phone = value.toObject();
        const QJsonValue id = phone.value(QStringLiteral("id"));
        QString strId;
        if (id.isDouble())
            strId = QString::number(qint64(id.toDouble()));
        else
            strId = id.toString();
        if (strId.isEmpty())
            continue;
        TrustedDevice device;
        device.deviceId = strId;
        device.deviceType = QStringLiteral("SMS");
        device.phoneNumber = phone.value(QStringLiteral("obfuscatedNumber")).toString();
        listRecords.append(device.toJson());
    }
    TrustedDevice trusted;
    trusted.deviceId = kTrustedDeviceId;
    trusted.deviceType = QStringLiteral("Trusted device");
    listRecords.append(trusted.toJson());
    return listRecords;
}
} // namespace cloud
