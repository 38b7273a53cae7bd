#include "BackupJsonWriter.h"

#include "Categories.h"
#include "CategoryIds.h"
#include "ImageExport.h"
#include "MVBackup.h"
#include "MVCalendarItem.h"
#include "MVContactItem.h"
#include "MVContactPrivate.h"
#include "MVContactProperty.h"
#include "MVData.h"
#include "MVFileItem.h"
#include "MVNoteItem.h"
#include "MVReminderItem.h"
#include "OutputManifest.h"

#include <QDateTime>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMap>
#include <QSaveFile>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent>

#include <atomic>

namespace
{
// The lists are written as QJsonDocument::toJson(QJsonDocument::Compact) writes them, but
// straight into text: building a QJsonObject per item took most of the writing of the lists.
// Members go in the order of their names, as QJsonObject keeps them; a text that needs escaping
// is escaped by Qt itself.
void appendText(QByteArray &json, const QString &strText)
{
    const int nLength = strText.size();
    const QChar *pText = strText.constData();
    for (int i = 0; i < nLength; ++i) {
        const ushort u = pText[i].unicode();
        if (u < 0x20 || u >= 0x7f || u == '"' || u == '\\') {
            const QByteArray byteArray =
                QJsonDocument(QJsonArray{strText}).toJson(QJsonDocument::Compact);
            json.append(byteArray.constData() + 1, byteArray.size() - 2); // without [ and ]
            return;
        }
    }
    const int nStart = json.size();
    json.resize(nStart + nLength + 2);
    char *pOut = json.data() + nStart;
    *pOut++ = '"';
    for (int i = 0; i < nLength; ++i)
        *pOut++ = char(pText[i].unicode());
    *pOut = '"';
}

void appendTextOrNull(QByteArray &json, const QString &strText)
{
    if (strText.isEmpty())
        json += "null";
    else
        appendText(json, strText);
}

void appendNumber(QByteArray &json, double dNumber)
{
    json += qIsFinite(dNumber) ? QByteArray::number(dNumber, 'g', QLocale::FloatingPointShortest)
                               : QByteArrayLiteral("null");
}

void appendBool(QByteArray &json, bool bValue)
{
    json += bValue ? "true" : "false";
}

// Starts the member @p pszName of the object being written, whose value follows; the members of
// an object are given in the order of their names.
QByteArray &member(QByteArray &json, const char *pszName)
{
    json += json.endsWith('{') ? "\"" : ",\"";
    json += pszName;
    json += "\":";
    return json;
}

QString sortText(const QVariant &value)
{
    if (value.type() == QVariant::DateTime)
        return value.toDateTime().toString(Qt::ISODate);
    if (value.type() == QVariant::Date)
        return value.toDate().toString(Qt::ISODate);
    return value.toString();
}

void appendContactProperties(QByteArray &json, const MVContactPrivate &detail)
{
    json += '[';
    bool bFirst = true;
    for (const MVContactProperty *pProperty : detail.properties()) {
        if (!bFirst)
            json += ',';
        bFirst = false;
        json += '{';
        appendNumber(member(json, "id"), double(pProperty->propID()));
        const auto listPairs = pProperty->propKeyValues();
        if (!listPairs.isEmpty()) {
            member(json, "keyValues") += '[';
            for (int i = 0; i < listPairs.size(); ++i) {
                if (i > 0)
                    json += ',';
                json += '{';
                appendText(member(json, "key"), listPairs.at(i).first);
                appendText(member(json, "value"), listPairs.at(i).second);
                json += '}';
            }
            json += ']';
        }
        appendText(member(json, "label"), pProperty->propLabel());
        appendNumber(member(json, "type"), pProperty->propType());
        appendText(member(json, "value"), pProperty->displayText());
        json += '}';
    }
    json += ']';
}

void appendContactDetails(QByteArray &json, const MVContactPrivate &detail)
{
    json += '{';
    appendText(member(json, "birthday"), detail.m_strBirthday);
    appendText(member(json, "department"), detail.m_strDepartment);
    appendText(member(json, "firstName"), detail.m_strFirstName);
    appendText(member(json, "jobTitle"), detail.m_strJobTitle);
    appendText(member(json, "lastName"), detail.m_strLastName);
    appendText(member(json, "middleName"), detail.m_strMiddleName);
    appendText(member(json, "nickName"), detail.m_strNickName);
    appendText(member(json, "note"), detail.m_strNote);
    appendText(member(json, "organization"), detail.m_strOrganization);
    // Only where the contact has a picture. A card may give its picture as a link that only
    // this sign-in can follow: the bytes fetched are kept here, base64.
    if (!detail.m_bytePhoto.isEmpty())
        appendText(member(json, "photo"), QString::fromLatin1(detail.m_bytePhoto.toBase64()));
    appendText(member(json, "prefix"), detail.m_strPrefix);
    appendText(member(json, "suffix"), detail.m_strSuffix);
    json += '}';
}

// What comes before each item in a list; the first item goes without the comma.
const QByteArray kItemSeparator = QByteArrayLiteral(",\n        ");
// How many items of a list one worker turns into text at a time.
constexpr int kItemsPerPart = 2000;

// The lists by manager category id (the note-attachments list goes with notes), in the order
// they are written.
struct ListOf {
    int nCategory;
    MVData *(MVBackup::*getList)() const;
    QString strFile;
};
const QVector<ListOf> &lists()
{
    static const QVector<ListOf> s_lists{
        {CategoryIds::Contacts, &MVBackup::getContact, Categories::listOf(CategoryIds::Contacts)},
        {CategoryIds::Notes, &MVBackup::getNote, Categories::listOf(CategoryIds::Notes)},
        {CategoryIds::Reminders, &MVBackup::getReminder,
         Categories::listOf(CategoryIds::Reminders)},
        {CategoryIds::Calendar, &MVBackup::getCalendar, Categories::listOf(CategoryIds::Calendar)},
        {CategoryIds::Notes, &MVBackup::getNoteAttachment, Categories::noteAttachmentsList()},
        {CategoryIds::Photos, &MVBackup::getCamareRoll, Categories::listOf(CategoryIds::Photos)}};
    return s_lists;
}
} // namespace

BackupJsonWriter::BackupJsonWriter(const QString &strOutput, const ImageExport &images)
    : m_strOutput(strOutput), m_images(images)
{
}

void BackupJsonWriter::appendItem(QByteArray &json, const MVAbstractItem &item) const
{
    const auto *pFile = dynamic_cast<const MVFileItem *>(&item);
    const auto *pNote = dynamic_cast<const MVNoteItem *>(&item);
    const auto *pContact = dynamic_cast<const MVContactItem *>(&item);
    const auto *pEvent = dynamic_cast<const MVCalendarItem *>(&item);
    const auto *pReminder = dynamic_cast<const MVReminderItem *>(&item);
    const MVContactPrivate *pDetail = pContact ? pContact->detailContent() : nullptr;
    json += '{';
    if (pFile && !pFile->detailInfo().albumTitle.isEmpty())
        appendText(member(json, "album"), pFile->detailInfo().albumTitle);
    if (pEvent)
        appendBool(member(json, "allDay"), pEvent->allDay() != 0);
    member(json, "columns") += '[';
    for (int i = 0; i < item.columnCount(); ++i) {
        if (i > 0)
            json += ',';
        if (item.hasValue(i))
            appendText(json, item.value(i));
        else
            json += "null";
    }
    json += ']';
    // A reminder's details that have no column, each written only when the source gives it.
    if (pReminder && pReminder->completedDate().isValid())
        appendText(member(json, "completedDate"), pReminder->completedDate().toString(Qt::ISODate));
    if (pFile) {
        const MVFileItem::DetailInfo &detail = pFile->detailInfo();
        if (detail.createTime.isEmpty())
            member(json, "createTime") += "null";
        else
            appendText(member(json, "createTime"), detail.createTime);
        if (!detail.createTimeSource.isEmpty())
            appendText(member(json, "createTimeSource"), detail.createTimeSource);
        // A photo (every photo is in an album) with no date anywhere: said so, rather than
        // given the time of some copy of its file.
        if (detail.createTime.isEmpty() && !detail.albumTitle.isEmpty())
            appendBool(member(json, "dateUnknown"), true);
    }
    appendBool(member(json, "deleted"), item.isDeleted());
    if (pDetail)
        appendContactDetails(member(json, "details"), *pDetail);
    if (pFile) {
        // The account's own marks on a photo, written only when set.
        if (!pFile->detailInfo().expungeTime.isEmpty())
            appendText(member(json, "expungeTime"), pFile->detailInfo().expungeTime);
        if (pFile->isFavorite())
            appendBool(member(json, "favorite"), true);
        appendText(member(json, "filePath"), pFile->filePath());
        appendNumber(member(json, "fileType"), pFile->fileType());
    }
    if (pReminder && pReminder->isFlagged())
        appendBool(member(json, "flagged"), true);
    if (pFile) {
        if (pFile->isHidden())
            appendBool(member(json, "hidden"), true);
        if (!pFile->detailInfo().mediaKind.isEmpty())
            appendText(member(json, "mediaKind"), pFile->detailInfo().mediaKind);
        // A file without a thumbnail says why; it is recovered (copied) all the same.
        if (!pFile->noPreviewReason().isEmpty())
            appendText(member(json, "noPreview"), pFile->noPreviewReason());
    }
    if (pReminder && !pReminder->parentUid().isEmpty())
        appendText(member(json, "parentUid"), pReminder->parentUid());
    if (pNote) {
        member(json, "pieces") += '[';
        bool bFirst = true;
        for (const MVNoteItem::NotePiece *pPiece : pNote->notePieces()) {
            if (!pPiece)
                continue;
            if (!bFirst)
                json += ',';
            bFirst = false;
            json += '{';
            appendText(member(json, "attachmentId"), pPiece->attachmentId);
            appendText(member(json, "content"), pPiece->content);
            appendText(member(json, "contentType"), pPiece->contentType);
            appendText(member(json, "displayName"), pPiece->displayName);
            appendText(member(json, "fileName"), pPiece->fileName);
            appendText(member(json, "filePath"), pPiece->filePath);
            appendTextOrNull(member(json, "preview"), m_images.previewOf(pPiece));
            appendTextOrNull(member(json, "recoveredFile"),
                             m_recovered && !pPiece->filePath.isEmpty()
                                 ? m_recovered(nullptr, pPiece->filePath)
                                 : QString());
            appendText(member(json, "text"), pPiece->text);
            appendText(member(json, "thumbnailPath"), pPiece->thumbnailPath);
            appendNumber(member(json, "type"), pPiece->type);
            json += '}';
        }
        json += ']';
    }
    if (pReminder && pReminder->priority() != 0)
        appendNumber(member(json, "priority"), pReminder->priority());
    if (pContact) {
        if (pDetail)
            appendContactProperties(member(json, "properties"), *pDetail);
        else
            member(json, "properties") += "[]";
    }
    if (pFile && m_recovered)
        appendTextOrNull(member(json, "recoveredFile"), m_recovered(pFile, pFile->filePath()));
    appendNumber(member(json, "size"), double(item.size()));
    // By column number as text ("10" before "2"); a column given twice keeps its last value.
    QMap<QString, QString> mapSortValues;
    for (int nColumn : item.sortColumns())
        mapSortValues.insert(QString::number(nColumn), sortText(item.sortValue(nColumn)));
    member(json, "sortValues") += '{';
    for (auto it = mapSortValues.cbegin(); it != mapSortValues.cend(); ++it)
        appendText(member(json, qPrintable(it.key())), it.value());
    json += '}';
    if (pFile)
        appendTextOrNull(member(json, "thumbnail"), m_images.thumbnailOf(pFile));
    if (pReminder && !pReminder->uid().isEmpty())
        appendText(member(json, "uid"), pReminder->uid());
    json += '}';
}

QByteArray BackupJsonWriter::itemsText(const MVData &list, int nFirst, int nEnd) const
{
    QByteArray byteText;
    for (int i = nFirst; i < nEnd; ++i) {
        if (const MVAbstractItem *pItem = list.at(i, false)) {
            byteText += kItemSeparator;
            appendItem(byteText, *pItem);
        }
    }
    return byteText;
}

bool BackupJsonWriter::write(const MVBackup &backup, const QSet<int> &setCategories,
                             QString *pError) const
{
    // The items become text a part at a time on a worker per core, in the order of the files,
    // while this thread writes each part out as soon as it is made: every core works on the
    // lists, and no list is held as one document.
    QThreadPool pool;
    pool.setMaxThreadCount(qMax(1, QThread::idealThreadCount()));
    struct Part {
        int nList;
        QFuture<QByteArray> text;
    };
    std::atomic<bool> bStopped{false};
    QList<Part> listParts;
    const QVector<ListOf> &listLists = lists();
    for (int nList = 0; nList < listLists.size(); ++nList) {
        if (!setCategories.contains(listLists.at(nList).nCategory))
            continue;
        const MVData *pList = (backup.*listLists.at(nList).getList)();
        const int nItems = pList->count(MVData::All);
        for (int nFirst = 0; nFirst < nItems || nFirst == 0; nFirst += kItemsPerPart) {
            const int nEnd = qMin(nItems, nFirst + kItemsPerPart);
            listParts.append(
                {nList, QtConcurrent::run(&pool, [this, pList, nFirst, nEnd, &bStopped] {
                     return bStopped ? QByteArray() : itemsText(*pList, nFirst, nEnd);
                 })});
        }
    }
    bool bOk = true;
    for (int nPart = 0; bOk && nPart < listParts.size();) {
        const int nList = listParts.at(nPart).nList;
        const QString &strName = listLists.at(nList).strFile;
        QSaveFile file(
            QDir(m_strOutput).filePath(m_pManifest ? m_pManifest->place(strName) : strName));
        bOk = file.open(QIODevice::WriteOnly) && file.write("{\n    \"items\": [") >= 0;
        bool bFirst = true;
        for (; bOk && nPart < listParts.size() && listParts.at(nPart).nList == nList; ++nPart) {
            QByteArray byteText = listParts[nPart].text.result();
            // Each item comes after a separator, but for the list's first.
            if (bFirst && !byteText.isEmpty()) {
                byteText.remove(0, 1);
                bFirst = false;
            }
            bOk = file.write(byteText) >= 0;
        }
        bOk = bOk && file.write(bFirst ? "]\n}\n" : "\n    ]\n}\n") >= 0 && file.commit();
        if (bOk && m_pManifest)
            m_pManifest->written(file.fileName());
        if (!bOk)
            *pError = tr("Cannot write %1: %2").arg(file.fileName(), file.errorString());
    }
    // The parts still to come refer to this object and the backup: they end, unmade, first.
    bStopped = true;
    for (Part &part : listParts)
        part.text.waitForFinished();
    return bOk;
}
