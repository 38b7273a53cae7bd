#include "CloudKitAnswer.h"

#include "AppleJson.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QSet>
#include <QVector>

namespace cloud
{
namespace
{
QString tr(const char *pszText)
{
    return QCoreApplication::translate("cloud::CloudKitAnswer", pszText);
}

bool objectOf(const QByteArray &byteBody, QJsonObject *pObject, CloudKitError *pError)
{
    if (AppleJson::hasDuplicateKey(byteBody)) {
        *pError = CloudKitError();
        pError->eKind = CloudKitError::BadAnswer;
        pError->nStatus = 200;
        pError->strText = tr("iCloud sent an answer that names a key twice in one object.");
        return false;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(byteBody, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        *pError = CloudKitError();
        pError->eKind = CloudKitError::BadAnswer;
        pError->nStatus = 200;
        pError->strText = tr("iCloud sent an answer that is not the JSON object expected (%1 "
                             "bytes).")
                              .arg(byteBody.size());
        return false;
    }
    *pObject = document.object();
    return true;
}

CloudKitError badAnswer(const QString &strWhat)
{
    CloudKitError error;
    error.eKind = CloudKitError::BadAnswer;
    error.nStatus = 200;
    error.strText = tr("iCloud sent an answer this tool cannot read: %1.").arg(strWhat);
    return error;
}
} // namespace

CloudKitError CloudKitAnswer::ofCode(const QString &strCode, const QString &strReason, int nStatus)
{
    CloudKitError error;
    error.nStatus = nStatus;
    error.strServerErrorCode = strCode;
    error.strReason = strReason;
    QString strMeaning;
    if (strCode == QLatin1String("ACCESS_DENIED") || (strCode.isEmpty() && nStatus == 403)) {
        error.eKind = CloudKitError::WebAccessOff;
        strMeaning = tr("iCloud refuses web access to this account's data: \"Access iCloud "
                        "Data on the Web\" is off, or Advanced Data Protection is on. Turn on "
                        "the web access in the Apple ID settings of an Apple device (with "
                        "Advanced Data Protection, approve the access there) and try again");
    } else if (strCode.isEmpty() && nStatus == 423) {
        error.eKind = CloudKitError::WebAccessOff;
        strMeaning = tr("iCloud withholds this data from the web: Advanced Data Protection is "
                        "on and this session has not been given the keys (approve the access "
                        "on an Apple device)");
    } else if (strCode == QLatin1String("AUTHENTICATION_REQUIRED") || nStatus == 421 ||
               (strCode.isEmpty() && nStatus == 450)) {
        error.eKind = CloudKitError::SessionExpired;
        strMeaning = tr("the iCloud session has expired; sign in again");
    } else if (strCode == QLatin1String("AUTHENTICATION_FAILED") ||
               (strCode.isEmpty() && nStatus == 401)) {
        error.eKind = CloudKitError::AuthFailed;
        strMeaning = strReason.contains(QLatin1String("no auth method"), Qt::CaseInsensitive)
                         ? tr("iCloud refuses the session: the account is secured with "
                              "security keys, which this tool cannot use")
                         : tr("iCloud refuses the session; sign in again");
    } else if (strCode == QLatin1String("THROTTLED") ||
               strCode == QLatin1String("TRY_AGAIN_LATER") || nStatus == 429 || nStatus == 503) {
        error.eKind = CloudKitError::Busy;
        strMeaning = tr("iCloud is busy or limits this account's requests; try again later");
    } else if (strCode == QLatin1String("ZONE_NOT_FOUND")) {
        error.eKind = CloudKitError::ZoneNotFound;
        strMeaning = tr("the zone does not exist (a share may have been revoked)");
    } else if (strCode == QLatin1String("NOT_FOUND") || (strCode.isEmpty() && nStatus == 404)) {
        error.eKind = CloudKitError::NotFound;
        strMeaning = tr("not found");
    } else if (strCode == QLatin1String("BAD_REQUEST") || (strCode.isEmpty() && nStatus == 400)) {
        error.eKind = CloudKitError::BadRequest;
        strMeaning = tr("iCloud refused the request (an unusable sync token is refused this "
                        "way; listing again without it works)");
    } else if (strCode == QLatin1String("INTERNAL_ERROR") ||
               (strCode.isEmpty() && nStatus >= 500)) {
        error.eKind = CloudKitError::ServerError;
        strMeaning = tr("iCloud failed on its side");
    } else {
        error.eKind = CloudKitError::Other;
        strMeaning = tr("iCloud answered with an error");
    }
    QString strFrom = strCode.isEmpty() ? QStringLiteral("HTTP %1").arg(nStatus) : strCode;
    if (!strReason.isEmpty())
        strFrom += QStringLiteral(" \"%1\"").arg(strReason);
    error.strText = QStringLiteral("%1 (%2)").arg(strMeaning, strFrom);
    return error;
}

CloudKitError CloudKitAnswer::ofStatus(int nStatus, const QByteArray &byteBody)
{
    const QJsonObject body = AppleJson::object(byteBody);
    return ofCode(body.value(QLatin1String("serverErrorCode")).toString(),
                  body.value(QLatin1String("reason")).toString(), nStatus);
}

CloudKitError CloudKitAnswer::ofEntry(const QJsonObject &entry)
{
    const QJsonValue code = entry.value(QLatin1String("serverErrorCode"));
    if (code.isUndefined())
        return CloudKitError();
    // Any value there is an error, even one that is not text.
    const QString strCode = code.isString() ? code.toString() : QStringLiteral("?");
    CloudKitError error = ofCode(strCode, entry.value(QLatin1String("reason")).toString(), 200);
    error.strRecordName = entry.value(QLatin1String("recordName")).toString();
    if (error.strRecordName.isEmpty())
        error.strRecordName = entry.value(QLatin1String("zoneID"))
                                  .toObject()
                                  .value(QLatin1String("zoneName"))
                                  .toString();
    if (!error.strRecordName.isEmpty())
        error.strText = QStringLiteral("%1: %2").arg(error.strRecordName, error.strText);
    return error;
}

void CloudKitAnswer::readRecordList(const QJsonValue &records, CloudKitPage *pPage)
{
    const QJsonArray listEntries = records.toArray();
    for (int n = 0; n < listEntries.size(); ++n) {
        const QJsonObject entry = listEntries.at(n).toObject();
        CloudKitError error = ofEntry(entry);
        if (!error.isError()) {
            CloudKitRecord record;
            QString strWhy;
            if (CloudKitRecord::read(entry, &record, &strWhy)) {
                pPage->listRecords.append(record);
                continue;
            }
            error = badAnswer(QStringLiteral("entry %1 of the records: %2").arg(n).arg(strWhy));
            error.strRecordName = entry.value(QLatin1String("recordName")).toString();
        }
        pPage->listRecordErrors.append(error);
    }
}

bool CloudKitAnswer::readRecords(const QByteArray &byteBody, CloudKitPage *pPage,
                                 CloudKitError *pError)
{
    *pPage = CloudKitPage();
    *pError = CloudKitError();
    QJsonObject answer;
    if (!objectOf(byteBody, &answer, pError))
        return false;
    const CloudKitError whole = ofEntry(answer);
    if (whole.isError()) {
        *pError = whole;
        return false;
    }
    const QJsonValue records = answer.value(QLatin1String("records"));
    if (!records.isArray()) {
        *pError = badAnswer(QStringLiteral("no list of records"));
        return false;
    }
    readRecordList(records, pPage);
    const QJsonValue marker = answer.value(QLatin1String("continuationMarker"));
    if (!marker.isUndefined() && !marker.isNull() && !marker.isString()) {
        *pError = badAnswer(QStringLiteral("a continuationMarker that is not text"));
        return false;
    }
    pPage->strContinuationMarker = marker.toString();
    pPage->strSyncToken = answer.value(QLatin1String("syncToken")).toString();
    return true;
}

bool CloudKitAnswer::readZoneChanges(const QByteArray &byteBody, CloudKitPage *pPage,
                                     CloudKitError *pError)
{
    *pPage = CloudKitPage();
    *pError = CloudKitError();
    QJsonObject answer;
    if (!objectOf(byteBody, &answer, pError))
        return false;
    const QJsonArray listZones = answer.value(QLatin1String("zones")).toArray();
    if (listZones.isEmpty() || !listZones.first().isObject()) {
        *pError = badAnswer(QStringLiteral("no zone in a changes/zone answer"));
        return false;
    }
    const QJsonObject zone = listZones.first().toObject();
    const CloudKitError error = ofEntry(zone);
    if (error.isError()) {
        *pError = error;
        return false;
    }
    const QJsonValue records = zone.value(QLatin1String("records"));
    const QJsonValue more = zone.value(QLatin1String("moreComing"));
    const QJsonValue token = zone.value(QLatin1String("syncToken"));
    if (!(records.isArray() || records.isUndefined()) || !(more.isBool() || more.isUndefined()) ||
        !token.isString()) {
        *pError = badAnswer(QStringLiteral("a changes/zone answer without its records, "
                                           "moreComing or syncToken"));
        return false;
    }
    readRecordList(records, pPage);
    pPage->bMoreComing = more.toBool(false);
    pPage->strSyncToken = token.toString();
    pPage->jsonZoneId = zone.value(QLatin1String("zoneID")).toObject();
    return true;
}

bool CloudKitAnswer::readZones(const QByteArray &byteBody, QList<QJsonObject> *pZones,
                               CloudKitError *pError)
{
    pZones->clear();
    *pError = CloudKitError();
    QJsonObject answer;
    if (!objectOf(byteBody, &answer, pError))
        return false;
    const QJsonValue zones = answer.value(QLatin1String("zones"));
    if (!zones.isArray()) {
        *pError = badAnswer(QStringLiteral("no list of zones"));
        return false;
    }
    for (const QJsonValue &item : zones.toArray()) {
        const QJsonObject zone = item.toObject();
        const CloudKitError error = ofEntry(zone);
        if (error.isError()) {
            *pError = error;
            return false;
        }
        const QJsonObject zoneId = zone.value(QLatin1String("zoneID")).toObject();
        if (!zoneId.value(QLatin1String("zoneName")).isString()) {
            *pError = badAnswer(QStringLiteral("a zone without a zoneName"));
            return false;
        }
        pZones->append(zoneId);
    }
    return true;
}
} // namespace cloud
