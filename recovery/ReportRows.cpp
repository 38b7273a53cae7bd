#include "ReportRows.h"

#include "Categories.h"
#include "CategoryIds.h"
#include "FileFilterConfiguration.h"
#include "ItemColumns.h"
#include "MVBackup.h"
#include "MVCalendarItem.h"
#include "MVContactItem.h"
#include "MVContactPrivate.h"
#include "MVContactProperty.h"
#include "MVData.h"
#include "MVFileItem.h"

#include <QDateTime>

namespace
{
// Not an item column: the event's all-day mark.
constexpr int kAllDay = -1;

struct Table {
    QList<int> listColumns; // item columns; kAllDay: the event's all-day mark
    QStringList listHeaders;
    QList<int> listDates; // the columns (of listColumns) that hold dates
};

Table tableOf(ReportRows::Kind eKind)
{
    switch (eKind) {
    case ReportRows::Contacts:
        return {{ItemColumns::Contact::Name, ItemColumns::Contact::Organisation,
                 ItemColumns::Contact::Phones, ItemColumns::Contact::Emails,
                 ItemColumns::Contact::Urls},
                {QCoreApplication::translate("ReportRows", "Name"),
                 QCoreApplication::translate("ReportRows", "Organisation"),
                 QCoreApplication::translate("ReportRows", "Phones"),
                 QCoreApplication::translate("ReportRows", "E-mails"),
                 QCoreApplication::translate("ReportRows", "URLs")},
                {}};
    case ReportRows::Reminders:
        return {{ItemColumns::Reminder::Title, ItemColumns::Reminder::List,
                 ItemColumns::Reminder::State, ItemColumns::Reminder::Date,
                 ItemColumns::Reminder::Tags, ItemColumns::Reminder::Notes},
                {QCoreApplication::translate("ReportRows", "Title"),
                 QCoreApplication::translate("ReportRows", "List"),
                 QCoreApplication::translate("ReportRows", "Status"),
                 QCoreApplication::translate("ReportRows", "Due"),
                 QCoreApplication::translate("ReportRows", "Tags"),
                 QCoreApplication::translate("ReportRows", "Notes", "a reminder's notes")},
                {ItemColumns::Reminder::Date}};
    case ReportRows::Calendar:
        return {{ItemColumns::Event::Title, ItemColumns::Event::Location, ItemColumns::Event::Start,
                 ItemColumns::Event::End, kAllDay, ItemColumns::Event::Description,
                 ItemColumns::Event::Calendar},
                {QCoreApplication::translate("ReportRows", "Title"),
                 QCoreApplication::translate("ReportRows", "Location"),
                 QCoreApplication::translate("ReportRows", "Start"),
                 QCoreApplication::translate("ReportRows", "End"),
                 QCoreApplication::translate("ReportRows", "All day"),
                 QCoreApplication::translate("ReportRows", "Description"),
                 QCoreApplication::translate("ReportRows", "Calendar", "an event's calendar")},
                {ItemColumns::Event::Start, ItemColumns::Event::End}};
    default:
        return {};
    }
}

QString propertyKind(int nType)
{
    switch (nType) {
    case MVContactProperty::Phone:
        return QCoreApplication::translate("ReportRows", "Phone");
    case MVContactProperty::Email:
        return QCoreApplication::translate("ReportRows", "E-mail");
    case MVContactProperty::Address:
        return QCoreApplication::translate("ReportRows", "Address");
    case MVContactProperty::Date:
        return QCoreApplication::translate("ReportRows", "Date");
    case MVContactProperty::InstantMessage:
        return QCoreApplication::translate("ReportRows", "Messaging");
    case MVContactProperty::Url:
        return QCoreApplication::translate("ReportRows", "URL");
    case MVContactProperty::Group:
        return QCoreApplication::translate("ReportRows", "Group", "a group of contacts");
    default:
        return QCoreApplication::translate("ReportRows", "Other");
    }
}

// Every property a contact holds for the details of its row: label, value, label, value...
// (one array a contact, not one a property: a view of 100,000 contacts is a quarter smaller).
QJsonArray contactDetails(const MVContactItem &contact)
{
    QJsonArray details;
    const MVContactPrivate *pDetail = contact.detailContent();
    if (!pDetail)
        return details;
    const QPair<const char *, QString> fields[] = {
        {QT_TRANSLATE_NOOP("ReportRows", "Prefix"), pDetail->m_strPrefix},
        {QT_TRANSLATE_NOOP("ReportRows", "First name"), pDetail->m_strFirstName},
        {QT_TRANSLATE_NOOP("ReportRows", "Middle name"), pDetail->m_strMiddleName},
        {QT_TRANSLATE_NOOP("ReportRows", "Last name"), pDetail->m_strLastName},
        {QT_TRANSLATE_NOOP("ReportRows", "Suffix"), pDetail->m_strSuffix},
        {QT_TRANSLATE_NOOP("ReportRows", "Nickname"), pDetail->m_strNickName},
        {QT_TRANSLATE_NOOP("ReportRows", "Organisation"), pDetail->m_strOrganization},
        {QT_TRANSLATE_NOOP("ReportRows", "Department"), pDetail->m_strDepartment},
        {QT_TRANSLATE_NOOP("ReportRows", "Job title"), pDetail->m_strJobTitle},
        {QT_TRANSLATE_NOOP("ReportRows", "Birthday"), pDetail->m_strBirthday}};
    for (const auto &field : fields) {
        if (!field.second.isEmpty())
            details << QCoreApplication::translate("ReportRows", field.first) << field.second;
    }
    for (const MVContactProperty *pProperty : pDetail->properties()) {
        const QString strKind = propertyKind(pProperty->propType());
        const QString strLabel = pProperty->propLabel();
        details << (strLabel.isEmpty() ? strKind : QStringLiteral("%1 (%2)").arg(strKind, strLabel))
                << pProperty->displayText();
    }
    if (!pDetail->m_strNote.isEmpty())
        details << QCoreApplication::translate("ReportRows", "Note") << pDetail->m_strNote;
    return details;
}

QJsonValue textOrNull(const QString &strText)
{
    return strText.isEmpty() ? QJsonValue() : QJsonValue(strText);
}

// "MM-dd-yyyy hh:mm", the files' and notes' own date text.
const QString kItemDateFormat = QStringLiteral("MM-dd-yyyy hh:mm");
} // namespace

ReportRows::ReportRows(Kind eKind, const MVBackup &backup, const ReportLinks &links)
    : m_eKind(eKind), m_links(links)
{
    const MVData *lists[] = {backup.getContact(),  backup.getNote(),     backup.getNoteAttachment(),
                             backup.getReminder(), backup.getCalendar(), backup.getCamareRoll()};
    m_pList = lists[eKind];
    if (eKind == Photos) {
        // One row per file however many albums list it.
        QHash<QString, int> hashFiles;
        for (int i = 0; i < m_pList->count(MVData::All); ++i) {
            const auto *pItem = dynamic_cast<const MVFileItem *>(m_pList->at(i, false));
            if (!pItem)
                continue;
            const QString strKey =
                pItem->filePath().isEmpty() ? QStringLiteral("#%1").arg(i) : pItem->filePath();
            auto it = hashFiles.constFind(strKey);
            if (it == hashFiles.constEnd()) {
                it = hashFiles.insert(strKey, m_listFiles.size());
                m_listFiles.append(QVector<int>());
            }
            m_listFiles[it.value()].append(i);
        }
    } else if (eKind == Attachments) {
        // An attachment is labelled with its note: the notes' pieces name the files.
        const MVData *pNotes = backup.getNote();
        for (int i = 0; i < pNotes->count(MVData::All); ++i) {
            const auto *pNote = dynamic_cast<const MVNoteItem *>(pNotes->at(i, false));
            if (!pNote)
                continue;
            for (const MVNoteItem::NotePiece *pPiece : pNote->notePieces()) {
                if (pPiece && !pPiece->filePath.isEmpty() &&
                    !m_hashNoteOf.contains(pPiece->filePath))
                    m_hashNoteOf.insert(pPiece->filePath,
                                        {pNote->value(ItemColumns::Note::Title), i});
            }
        }
    }
}

QString ReportRows::keyOf(Kind eKind)
{
    // The view of a category is named as the category; the notes' attachments have their own.
    switch (eKind) {
    case Contacts:
        return Categories::nameOf(CategoryIds::Contacts);
    case Notes:
        return Categories::nameOf(CategoryIds::Notes);
    case Attachments:
        return QStringLiteral("attachments"); // a key, not translated
    case Reminders:
        return Categories::nameOf(CategoryIds::Reminders);
    case Calendar:
        return Categories::nameOf(CategoryIds::Calendar);
    case Photos:
        return Categories::nameOf(CategoryIds::Photos);
    }
    return QString();
}

QString ReportRows::title() const
{
    static const char *const s_titles[] = {QT_TR_NOOP("Contacts"),         QT_TR_NOOP("Notes"),
                                           QT_TR_NOOP("Note attachments"), QT_TR_NOOP("Reminders"),
                                           QT_TR_NOOP("Calendar"),         QT_TR_NOOP("Photos")};
    return tr(s_titles[m_eKind]);
}

QJsonArray ReportRows::columns() const
{
    return QJsonArray::fromStringList(tableOf(m_eKind).listHeaders);
}

int ReportRows::count() const
{
    return m_eKind == Photos ? m_listFiles.size() : m_pList->count(MVData::All);
}

QString ReportRows::isoDate(const QVariant &sortValue, const QString &strText)
{
    QDateTime date = sortValue.toDateTime();
    if (!date.isValid() && sortValue.type() == QVariant::String)
        date = QDateTime::fromString(sortValue.toString(), Qt::ISODate);
    if (!date.isValid())
        date = QDateTime::fromString(strText, kItemDateFormat);
    if (!date.isValid())
        return strText;
    // A day without a time (all-day events, birthdays) stays a day.
    const bool bDayOnly = !strText.isEmpty() && !strText.contains(QLatin1Char(':'));
    return date.toString(bDayOnly ? QStringLiteral("yyyy-MM-dd")
                                  : QStringLiteral("yyyy-MM-dd HH:mm"));
}

QJsonObject ReportRows::row(int nIndex) const
{
    switch (m_eKind) {
    case Notes:
        return noteRow(nIndex);
    case Photos:
        return photoRow(m_listFiles.at(nIndex));
    case Attachments:
        if (const auto *pItem = dynamic_cast<const MVFileItem *>(m_pList->at(nIndex, false)))
            return attachmentRow(*pItem);
        return {};
    default:
        if (const MVAbstractItem *pItem = m_pList->at(nIndex, false))
            return tableRow(*pItem);
        return {};
    }
}

QJsonObject ReportRows::tableRow(const MVAbstractItem &item) const
{
    const Table table = tableOf(m_eKind);
    QJsonArray cells;
    for (int nColumn : table.listColumns) {
        if (nColumn == kAllDay) {
            const auto *pEvent = dynamic_cast<const MVCalendarItem *>(&item);
            cells.append(pEvent && pEvent->allDay() ? tr("yes") : tr("no"));
        } else if (table.listDates.contains(nColumn)) {
            cells.append(isoDate(item.sortValue(nColumn), item.value(nColumn)));
        } else {
            cells.append(item.value(nColumn));
        }
    }
    QJsonObject row{{QStringLiteral("cells"), cells},
                    {QStringLiteral("deleted"), item.isDeleted()}};
    if (const auto *pContact = dynamic_cast<const MVContactItem *>(&item))
        row.insert(QStringLiteral("details"), contactDetails(*pContact));
    return row;
}

QJsonObject ReportRows::noteRow(int nIndex) const
{
    const auto *pNote = dynamic_cast<const MVNoteItem *>(m_pList->at(nIndex, false));
    if (!pNote)
        return {};
    QJsonArray pieces;
    for (const MVNoteItem::NotePiece *pPiece : pNote->notePieces()) {
        if (!pPiece)
            continue;
        if (pPiece->type == 0) {
            pieces.append(QJsonObject{{QStringLiteral("text"), pPiece->content}});
            continue;
        }
        const QString strName = !pPiece->displayName.isEmpty() ? pPiece->displayName
                                : !pPiece->fileName.isEmpty()  ? pPiece->fileName
                                                               : pPiece->contentType;
        pieces.append(
            QJsonObject{{QStringLiteral("name"), strName},
                        {QStringLiteral("file"),
                         textOrNull(pPiece->filePath.isEmpty() || !m_links.recovered
                                        ? QString()
                                        : m_links.recovered(nullptr, pPiece->filePath))},
                        {QStringLiteral("preview"),
                         textOrNull(m_links.preview ? m_links.preview(pPiece) : QString())}});
    }
    return QJsonObject{{QStringLiteral("id"), nIndex},
                       {QStringLiteral("title"), pNote->value(ItemColumns::Note::Title)},
                       {QStringLiteral("folder"), pNote->value(ItemColumns::Note::Folder)},
                       {QStringLiteral("date"), isoDate(pNote->sortValue(ItemColumns::Note::Date),
                                                        pNote->value(ItemColumns::Note::Date))},
                       {QStringLiteral("deleted"), pNote->isDeleted()},
                       {QStringLiteral("textFile"),
                        textOrNull(m_links.noteText ? m_links.noteText(nIndex) : QString())},
                       {QStringLiteral("pieces"), pieces}};
}

QJsonObject ReportRows::attachmentRow(const MVFileItem &item) const
{
    const QPair<QString, int> note = m_hashNoteOf.value(item.filePath(), {QString(), -1});
    QJsonObject row{
        {QStringLiteral("name"), item.value(ItemColumns::File::Name)},
        {QStringLiteral("note"), note.first},
        {QStringLiteral("noteId"), note.second},
        {QStringLiteral("size"), double(item.size())},
        {QStringLiteral("deleted"), item.isDeleted()},
        {QStringLiteral("thumb"),
         textOrNull(m_links.thumbnail ? m_links.thumbnail(&item) : QString())},
        {QStringLiteral("file"),
         textOrNull(m_links.recovered ? m_links.recovered(&item, item.filePath()) : QString())}};
    if (!item.noPreviewReason().isEmpty())
        row.insert(QStringLiteral("noPreview"), item.noPreviewReason());
    return row;
}

QJsonObject ReportRows::photoRow(const QVector<int> &listItems) const
{
    QJsonArray albums;
    bool bDeleted = false;
    bool bFavorite = false;
    bool bHidden = false;
    QString strThumbnail;
    QString strRecovered;
    const MVFileItem *pFirst = nullptr;
    for (int nItem : listItems) {
        const auto *pItem = static_cast<const MVFileItem *>(m_pList->at(nItem, false));
        if (!pFirst)
            pFirst = pItem;
        const QString strAlbum = pItem->detailInfo().albumTitle;
        if (!strAlbum.isEmpty() && !albums.contains(strAlbum))
            albums.append(strAlbum);
        bDeleted = bDeleted || pItem->isDeleted();
        bFavorite = bFavorite || pItem->isFavorite();
        bHidden = bHidden || pItem->isHidden();
        if (strThumbnail.isEmpty() && m_links.thumbnail)
            strThumbnail = m_links.thumbnail(pItem);
        // The copy in the file's own folder rather than under "Recently Deleted".
        if (m_links.recovered && (strRecovered.isEmpty() || !pItem->isDeleted())) {
            const QString strCopy = m_links.recovered(pItem, pItem->filePath());
            if (!strCopy.isEmpty())
                strRecovered = strCopy;
        }
    }
    if (!pFirst)
        return {};
    const MVFileItem::DetailInfo &detail = pFirst->detailInfo();
    QJsonObject row{{QStringLiteral("name"), pFirst->value(ItemColumns::File::Name)},
                    {QStringLiteral("date"), isoDate(QVariant(), detail.createTime)},
                    {QStringLiteral("size"), double(pFirst->size())},
                    {QStringLiteral("deleted"), bDeleted},
                    {QStringLiteral("video"), pFirst->fileType() == FileFilterConfiguration::Video},
                    {QStringLiteral("albums"), albums},
                    {QStringLiteral("thumb"), textOrNull(strThumbnail)},
                    {QStringLiteral("file"), textOrNull(strRecovered)}};
    if (!detail.createTimeSource.isEmpty())
        row.insert(QStringLiteral("dateSource"), detail.createTimeSource);
    if (!pFirst->noPreviewReason().isEmpty())
        row.insert(QStringLiteral("noPreview"), pFirst->noPreviewReason());
    if (detail.createTime.isEmpty())
        row.insert(QStringLiteral("dateUnknown"), true);
    // Marked, not dropped: a hidden photo is listed like any other.
    if (bFavorite)
        row.insert(QStringLiteral("favorite"), true);
    if (bHidden)
        row.insert(QStringLiteral("hidden"), true);
    return row;
}
