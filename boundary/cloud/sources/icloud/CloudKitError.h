#pragma once

#include <QString>

namespace cloud
{
/**
 * Why a CloudKit operation, or one zone or record of its answer, gave no data. Apple also
 * reports zone and record errors inside an HTTP 200: they are errors all the same, never
 * empty data.
 */
struct CloudKitError {
    enum Kind {
        None,
        Transfer,       // no answer: network, TLS, timeout, an answer too large
        Busy,           // 429 or 503 beyond the bounded wait
        Stopped,        // the caller stopped
        SessionExpired, // 421, AUTHENTICATION_REQUIRED: sign in again
        WebAccessOff,   // ACCESS_DENIED: web access off, or Advanced Data Protection
        AuthFailed,     // 401, AUTHENTICATION_FAILED (security keys: "no auth method found")
        NotFound,       // NOT_FOUND
        ZoneNotFound,   // ZONE_NOT_FOUND
        BadRequest,     // BAD_REQUEST, also an unusable sync token
        ServerError,    // INTERNAL_ERROR, other 5xx
        BadAnswer,      // an answer or record this client cannot read
        TooManyPages,   // paging that does not end within its bound
        Other           // any other code Apple sends
    };

    Kind eKind = None;
    int nStatus = 0;            // the HTTP status; 200 for an error inside an answer
    QString strServerErrorCode; // as Apple sent it, e.g. "ZONE_NOT_FOUND"
    QString strReason;          // Apple's reason, as sent
    QString strRecordName;      // the record or zone an entry error belongs to, when known
    QString strText;            // for a person: what happened and what it means

    bool isError() const { return eKind != None; }
};
} // namespace cloud
