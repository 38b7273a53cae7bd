#pragma once

#include "CloudKitError.h"
#include "CloudKitRecord.h"

#include <QJsonObject>
#include <QList>
#include <QString>

namespace cloud
{
/** One page of a CloudKit answer: its records, and every entry it could not give as one. */
struct CloudKitPage {
    QList<CloudKitRecord> listRecords;
    // Record entries that came as errors (NOT_FOUND, ...) or could not be read, each named.
    QList<CloudKitError> listRecordErrors;
    QString strContinuationMarker; // records/query: empty on the last page
    QString strSyncToken;          // the token this page brings, if any
    bool bMoreComing = false;      // changes/zone
    QJsonObject jsonZoneId;        // changes/zone
};
} // namespace cloud
