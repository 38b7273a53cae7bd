#include "ICloudReminderRecords.h"

#include "CloudKitRecord.h"
#include "ICloudTopotext.h"
#include "reminder.h"

#include <KCalendarCore/ICalFormat>
#include <KCalendarCore/MemoryCalendar>
#include <KCalendarCore/Todo>

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimeZone>

namespace cloud
{
namespace
{
QString tr(const char *pszText)
{
    return QCoreApplication::translate("cloud::ICloudReminderRecords", pszText);
}

// Where Apple's fields have no iCalendar property of their own, the VTODO says them in
// properties of this tool's own.
const QByteArray kFlaggedProperty("X-ICLOUD-FLAGGED");
const QByteArray kListProperty("X-ICLOUD-LIST");
const QByteArray kRawTitleProperty("X-ICLOUD-TITLEDOCUMENT");
const QByteArray kRawNotesProperty("X-ICLOUD-NOTESDOCUMENT");
const QByteArray kRelatedProperty("X-ICLOUD-RELATED");

/** A document field's bytes: ENCRYPTED_BYTES, or a STRING holding base64. */
QByteArray documentBytes(const CloudKitRecord &record, const QString &strField, bool *pPresent)
{
    *pPresent = record.hasField(strField) && !record.isNull(strField);
    if (!*pPresent)
        return QByteArray();
    bool bOk = false;
    QByteArray byteData = record.bytes(strField, &bOk);
    if (bOk)
        return byteData;
    const QString strText = record.string(strField, &bOk);
    if (bOk)
        return QByteArray::fromBase64(strText.toLatin1());
    return QByteArray();
}

/** Reads the document field @p strField into @p pText; false, with why, when it holds one
 *  that cannot be read (@p pRaw then gets the field's value as it came, base64 as a rule).
 *  Absent: true, empty. */
bool readDocument(const CloudKitRecord &record, const QString &strField, QString *pText,
                  QByteArray *pRaw, QString *pWhy)
{
    bool bPresent = false;
    const QByteArray byteStored = documentBytes(record, strField, &bPresent);
    if (!bPresent)
        return true;
    const QJsonValue value = record.rawValue(strField);
    const QByteArray byteRaw =
        value.isString() ? value.toString().toUtf8()
                         : QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    if (byteStored.isEmpty()) {
        // An empty document is an empty text.
        if (value.isString() && value.toString().isEmpty())
            return true;
        *pRaw = byteRaw;
        *pWhy = tr("the field holds no base64 text");
        return false;
    }
    ICloudTopotext::Text text;
    if (!ICloudTopotext::decodeDocument(byteStored, &text, pWhy)) {
        *pRaw = byteRaw;
        return false;
    }
    *pText = text.strText;
    return true;
}

QDateTime inZone(const QDateTime &dt, const QString &strZone)
{
    if (!dt.isValid() || strZone.isEmpty())
        return dt;
    const QTimeZone zone(strZone.toUtf8());
    return zone.isValid() ? dt.toTimeZone(zone) : dt;
}
} // namespace

const QString ICloudReminderRecords::kListType = QStringLiteral("List");
const QString ICloudReminderRecords::kReminderType = QStringLiteral("Reminder");
const QString ICloudReminderRecords::kHashtagType = QStringLiteral("Hashtag");

bool ICloudReminderRecords::isRelatedType(const QString &strType, QString *pOwnerField)
{
    if (strType == QLatin1String("AlarmTrigger")) {
        *pOwnerField = QStringLiteral("Alarm");
        return true;
    }
    *pOwnerField = QStringLiteral("Reminder");
    return strType == QLatin1String("Alarm") || strType == QLatin1String("RecurrenceRule") ||
           strType == QLatin1String("Attachment");
}

QString ICloudReminderRecords::hashtag(const CloudKitRecord &record, QString *pReminder)
{
    *pReminder = record.reference(QStringLiteral("Reminder"));
    bool bOk = false;
    const QString strName = record.string(QStringLiteral("Name"), &bOk);
    if (bOk)
        return strName;
    // Apple keeps some texts of Reminders as bytes.
    return QString::fromUtf8(record.bytes(QStringLiteral("Name")));
}

bool ICloudReminderRecords::isMarkedDeleted(const CloudKitRecord &record)
{
    bool bOk = false;
    return record.int64(QStringLiteral("Deleted"), &bOk) != 0 && bOk;
}

QString ICloudReminderRecords::listName(const CloudKitRecord &record)
{
    return record.string(QStringLiteral("Name"));
}

ICloudReminderRecords::Fields ICloudReminderRecords::read(const CloudKitRecord &record,
                                                          QStringList *pProblems)
{
    Fields fields;
    fields.strRecordName = record.recordName();
    fields.strList = record.reference(QStringLiteral("List"));
    fields.strParent = record.reference(QStringLiteral("ParentReminder"));
    QString strWhy;
    if (!readDocument(record, QStringLiteral("TitleDocument"), &fields.strTitle,
                      &fields.byteRawTitle, &strWhy))
        pProblems->append(tr("iCloud Reminders: the title of reminder %1 could not be read (%2); "
                             "it is kept undecoded in its iCalendar text")
                              .arg(fields.strRecordName, strWhy));
    if (!readDocument(record, QStringLiteral("NotesDocument"), &fields.strNotes,
                      &fields.byteRawNotes, &strWhy))
        pProblems->append(tr("iCloud Reminders: the notes of reminder %1 could not be read (%2); "
                             "they are kept undecoded in its iCalendar text")
                              .arg(fields.strRecordName, strWhy));
    fields.dtDue = record.timestamp(QStringLiteral("DueDate"));
    fields.dtStart = record.timestamp(QStringLiteral("StartDate"));
    fields.dtCompleted = record.timestamp(QStringLiteral("CompletionDate"));
    fields.dtCreated = record.timestamp(QStringLiteral("CreationDate"));
    if (!fields.dtCreated.isValid())
        fields.dtCreated = record.created();
    fields.dtModified = record.timestamp(QStringLiteral("LastModifiedDate"));
    if (!fields.dtModified.isValid())
        fields.dtModified = record.modified();
    fields.strTimeZone = record.string(QStringLiteral("TimeZone"));
    bool bOk = false;
    const qint64 nPriority = record.int64(QStringLiteral("Priority"), &bOk);
    if (bOk && nPriority >= 0 && nPriority <= 9)
        fields.nPriority = int(nPriority);
    else if (bOk)
        pProblems->append(tr("iCloud Reminders: reminder %1 has the priority %2, which is not "
                             "one of 0 to 9; it is recovered without one")
                              .arg(fields.strRecordName)
                              .arg(nPriority));
    fields.bAllDay = record.int64(QStringLiteral("AllDay")) != 0;
    fields.bCompleted = record.int64(QStringLiteral("Completed")) != 0;
    fields.bFlagged = record.int64(QStringLiteral("Flagged")) != 0;
    fields.bDeleted = isMarkedDeleted(record);
    return fields;
}

std::unique_ptr<reminder> ICloudReminderRecords::toReminder(const Fields &fields, bool bDeleted)
{
    auto pReminder = std::make_unique<reminder>();
    pReminder->id = fields.strRecordName;
    pReminder->title = fields.strTitle;
    pReminder->content = fields.strNotes;
    pReminder->date = inZone(fields.dtDue, fields.strTimeZone);
    pReminder->deleted = fields.bDeleted || bDeleted;
    pReminder->completed = fields.bCompleted || fields.dtCompleted.isValid();
    pReminder->completedDate = fields.dtCompleted;
    pReminder->priority = fields.nPriority;
    pReminder->textList = fields.listTags;
    pReminder->flagged = fields.bFlagged;
    pReminder->parentId = fields.strParent;
    pReminder->originalText = todoText(fields);
    return pReminder;
}

QByteArray ICloudReminderRecords::todoText(const Fields &fields)
{
    KCalendarCore::Todo::Ptr pTodo(new KCalendarCore::Todo);
    // The record's name is the reminder's identity in the account: importing the file back
    // updates it rather than making a copy.
    pTodo->setUid(fields.strRecordName);
    pTodo->setSummary(fields.strTitle);
    if (!fields.strNotes.isEmpty())
        pTodo->setDescription(fields.strNotes);
    if (fields.dtCreated.isValid())
        pTodo->setCreated(fields.dtCreated);
    if (fields.dtStart.isValid())
        pTodo->setDtStart(inZone(fields.dtStart, fields.strTimeZone));
    if (fields.dtDue.isValid())
        pTodo->setDtDue(inZone(fields.dtDue, fields.strTimeZone));
    if (fields.bAllDay && (fields.dtDue.isValid() || fields.dtStart.isValid()))
        pTodo->setAllDay(true);
    pTodo->setPriority(fields.nPriority);
    if (!fields.listTags.isEmpty())
        pTodo->setCategories(fields.listTags);
    if (fields.dtCompleted.isValid())
        pTodo->setCompleted(fields.dtCompleted);
    else if (fields.bCompleted)
        pTodo->setCompleted(true);
    if (!fields.strParent.isEmpty())
        pTodo->setRelatedTo(fields.strParent, KCalendarCore::Incidence::RelTypeParent);
    if (fields.bFlagged)
        pTodo->setNonKDECustomProperty(kFlaggedProperty, QStringLiteral("TRUE"));
    if (!fields.strList.isEmpty())
        pTodo->setNonKDECustomProperty(kListProperty, fields.strList);
    if (!fields.byteRawTitle.isEmpty())
        pTodo->setNonKDECustomProperty(kRawTitleProperty, QString::fromUtf8(fields.byteRawTitle));
    if (!fields.byteRawNotes.isEmpty())
        pTodo->setNonKDECustomProperty(kRawNotesProperty, QString::fromUtf8(fields.byteRawNotes));
    if (!fields.arrayRelated.isEmpty())
        pTodo->setNonKDECustomProperty(
            kRelatedProperty,
            QString::fromUtf8(QJsonDocument(fields.arrayRelated).toJson(QJsonDocument::Compact)));
    // Set last: every setter above marks the to-do as modified now.
    if (fields.dtModified.isValid())
        pTodo->setLastModified(fields.dtModified);

    KCalendarCore::MemoryCalendar::Ptr pCalendar(
        new KCalendarCore::MemoryCalendar(QTimeZone::utc()));
    pCalendar->addTodo(pTodo);
    KCalendarCore::ICalFormat format;
    return format.toString(pCalendar).toUtf8();
}
} // namespace cloud
