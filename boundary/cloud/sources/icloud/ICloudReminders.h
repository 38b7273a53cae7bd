#pragma once

#include "CloudKitClient.h"
#include "CloudKitRecord.h"

#include <QHash>
#include <QJsonObject>
#include <QString>

class ReminderService;

namespace cloud
{
class AppleHttp;
class SourceContext;
struct ICloudSession;

/**
 * The reminders of an account whose Reminders were upgraded (iOS 13 and later), read through
 * CloudKit: container com.apple.reminders, private database, zone Reminders, its List and
 * Reminder records.
 *
 * The zone is listed with changes/zone. The records are kept, per Apple ID, in a catalog file
 * in the state folder (owner-only, replaced whole) with the zone's sync token, so that the next
 * run asks only for the changes since and still delivers every reminder; a token Apple refuses
 * means a full listing again, named as a notice.
 *
 * Delivered as the other sources do: one ReminderList per List record (a subtask under the
 * list of its top parent, right after that parent), each reminder with the VTODO of all its
 * fields as its text. A reminder Apple marks deleted, or one in a deleted list, is delivered
 * with the deleted mark. An account without the zone (reminders never upgraded, kept in
 * CalDAV) holds none here: a notice, not a failure.
 */
class ICloudReminders
{
public:
    enum class Listing { None, Full, Changes, FullAfterRefusedToken, NoZone };

    /** @p http and @p session must outlive the object; @p strStateFolder holds the catalog
     *  (the cookie folder's icloud/ subfolder; empty: nothing is kept between runs). */
    ICloudReminders(AppleHttp &http, const ICloudSession &session, const QString &strStateFolder,
                    CloudKitClient::GoOn fnGoOn);
    ~ICloudReminders();

    /** Lists into @p service. Failures and unreadable records through @p context; false when
     *  the listing could not be made or was stopped (the whole records listed until then are
     *  delivered; nothing is kept). */
    bool fetch(ReminderService &service, SourceContext &context);
    /** How many reminders the account holds (deleted ones included: they are recovered too).
     *  Apple gives no count: this lists the zone (only the changes when a catalog is kept).
     *  False, with why in @p pWhy, when it cannot. */
    bool count(qint64 *pCount, QString *pWhy);

    /** How the zone was listed in the last fetch or count. */
    Listing listing() const { return m_eListing; }

    /** The catalog file for @p strAppleId in @p strFolder; empty when @p strFolder is. */
    static QString stateFile(const QString &strFolder, const QString &strAppleId);

    static const QString kContainer;
    static const QString kZone;

private:
    struct Zone {
        QJsonObject jsonZoneId;
        QString strSyncToken;
        QHash<QString, CloudKitRecord> hashRecords; // List and Reminder records by name
    };

    ICloudReminders(const ICloudReminders &) = delete;
    ICloudReminders &operator=(const ICloudReminders &) = delete;

    bool goOn(const SourceContext *pContext) const;
    /** Brings @p pZone up to date: from the catalog with the changes, or listed whole. */
    CloudKitError update(Zone *pZone, SourceContext *pContext);
    CloudKitError listChanges(Zone *pZone, SourceContext *pContext);
    static void take(Zone *pZone, const CloudKitRecord &record);
    void deliver(const Zone &zone, ReminderService &service, SourceContext &context) const;
    bool loadZone(const QString &strFile, Zone *pZone) const;
    bool saveZone(const QString &strFile, const Zone &zone, QString *pWhy) const;
    void keep(const Zone &zone) const;

    const ICloudSession &m_session;
    QString m_strStateFolder;
    CloudKitClient::GoOn m_fnGoOn;
    CloudKitClient m_client;
    Listing m_eListing = Listing::None;
    // The progress of the listing under way.
    qint64 m_nTotal = 0;
    qint64 m_nDone = 0;
};
} // namespace cloud
