#pragma once

#include "CloudKitError.h"
#include "CloudKitPage.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>

namespace cloud
{
/**
 * Reads CloudKit's answers. Whatever the bytes, a reader ends with a page or a named error:
 * an answer that is not the JSON expected is BadAnswer, an error Apple puts inside an HTTP
 * 200 (per zone) is that error, never an empty page, and a record entry that is an error or
 * cannot be read is named in the page, beside the records that could.
 */
class CloudKitAnswer
{
public:
    /** The error an answer other than 200 means, by Apple's serverErrorCode where the body
     *  has one, else by the HTTP status. */
    static CloudKitError ofStatus(int nStatus, const QByteArray &byteBody);
    /** The error of a zone or record entry of a 200 answer; None when it has no
     *  serverErrorCode. */
    static CloudKitError ofEntry(const QJsonObject &entry);
    /** The error that @p strCode (or, without one, @p nStatus) means, with its text. */
    static CloudKitError ofCode(const QString &strCode, const QString &strReason, int nStatus);

    /** A records/query or records/lookup answer. */
    static bool readRecords(const QByteArray &byteBody, CloudKitPage *pPage, CloudKitError *pError);
    /** A changes/zone answer for one zone (the first entry of "zones"). */
    static bool readZoneChanges(const QByteArray &byteBody, CloudKitPage *pPage,
                                CloudKitError *pError);
    /** A zones/list answer: each zone's zoneID. */
    static bool readZones(const QByteArray &byteBody, QList<QJsonObject> *pZones,
                          CloudKitError *pError);

private:
    static void readRecordList(const QJsonValue &records, CloudKitPage *pPage);
};
} // namespace cloud
