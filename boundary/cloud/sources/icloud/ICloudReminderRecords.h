#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QString>
#include <QStringList>

#include <memory>

class reminder;

namespace cloud
{
class CloudKitRecord;

/**
 * The records of iCloud Reminders (container com.apple.reminders, zone Reminders) as the
 * recovery knows them: a List record's name and deleted mark, and a Reminder record's fields,
 * made into the reminder the stages read with an iCalendar VTODO that carries every field
 * read, so that the reminders' .ics files hold what the account holds.
 */
class ICloudReminderRecords
{
public:
    /** What one Reminder record says. */
    struct Fields {
        QString strRecordName;
        QString strList;   // the List record it belongs to (List reference)
        QString strParent; // the reminder it is a subtask of (ParentReminder reference)
        QString strTitle;  // from TitleDocument
        QString strNotes;  // from NotesDocument
        QDateTime dtDue;   // invalid when none
        QDateTime dtStart;
        QDateTime dtCompleted;
        QDateTime dtCreated;
        QDateTime dtModified;
        QString strTimeZone;  // the reminder's own zone (IANA name), when given
        QStringList listTags; // the names of its Hashtag records
        int nPriority = 0;    // 0 none, 1 high, 5 medium, 9 low (as iCalendar's)
        bool bAllDay = false;
        bool bCompleted = false;
        bool bFlagged = false;
        bool bDeleted = false;
        // A document that could not be read, kept as it came (base64), so that the VTODO
        // still holds it.
        QByteArray byteRawTitle;
        QByteArray byteRawNotes;
        // Apple's records that belong to it and that the recovery does not read (alarms and
        // their triggers, recurrence rules, attachments), whole, so that the VTODO keeps them.
        QJsonArray arrayRelated;
    };

    static const QString kListType;
    static const QString kReminderType;
    static const QString kHashtagType;
    /** The record types kept whole in their reminder's VTODO, and the field naming the
     *  record they belong to ("Reminder", or "Alarm" for an alarm's trigger). */
    static bool isRelatedType(const QString &strType, QString *pOwnerField);

    /** The fields of a Reminder record; what cannot be read is named in @p pProblems. */
    static Fields read(const CloudKitRecord &record, QStringList *pProblems);
    /** A List record's name; empty when it has none. */
    static QString listName(const CloudKitRecord &record);
    /** A Hashtag record's tag, and in @p pReminder the reminder it belongs to; empty when it
     *  names none. */
    static QString hashtag(const CloudKitRecord &record, QString *pReminder);
    /** Whether a record says Deleted = 1 (Apple's Recently Deleted). */
    static bool isMarkedDeleted(const CloudKitRecord &record);

    /** The reminder the stages read, with its VTODO as originalText; @p bDeleted adds the
     *  deleted state of its list to its own. */
    static std::unique_ptr<reminder> toReminder(const Fields &fields, bool bDeleted);
    /** The VTODO of @p fields, in an iCalendar 2.0 text. */
    static QByteArray todoText(const Fields &fields);
};
} // namespace cloud
