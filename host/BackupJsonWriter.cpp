#include "BackupJsonWriter.h"

#include "ImageExport.h"
#include "MVBackup.h"
#include "MVCalendarItem.h"
#include "MVContactItem.h"
#include "MVContactPrivate.h"
#include "MVContactProperty.h"
#include "MVData.h"
#include "MVFileItem.h"
#include "MVNoteItem.h"

#include <QDateTime>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent>

#include <atomic>
#include <iterator>

namespace
{
QJsonValue textOrNull(const QString &strText)
{
    return strText.isEmpty() ? QJsonValue() : QJsonValue(strText);
}

QString sortText(const QVariant &value)
{
    if (value.type() == QVariant::DateTime)
        return value.toDateTime().toString(Qt::ISODate);
    if (value.type() == QVariant::Date)
        return value.toDate().toString(Qt::ISODate);
    return value.toString();
}

QJsonArray contactProperties(const MVContactPrivate &detail)
{
    QJsonArray properties;
    for (const MVContactProperty *pProperty : detail.properties()) {
        QJsonObject property{{QStringLiteral("id"), double(pProperty->propID())},
                             {QStringLiteral("type"), pProperty->propType()},
                             {QStringLiteral("label"), pProperty->propLabel()},
                             {QStringLiteral("value"), pProperty->displayText()}};
        const auto listPairs = pProperty->propKeyValues();
        if (!listPairs.isEmpty()) {
            QJsonArray pairs;
            for (const auto &pair : listPairs)
                pairs.append(QJsonObject{{QStringLiteral("key"), pair.first},
                                         {QStringLiteral("value"), pair.second}});
            property.insert(QStringLiteral("keyValues"), pairs);
        }
        properties.append(property);
    }
    return properties;
}

QJsonObject contactDetails(const MVContactPrivate &detail)
{
    return QJsonObject{{QStringLiteral("firstName"), detail.m_strFirstName},
                       {QStringLiteral("lastName"), detail.m_strLastName},
                       {QStringLiteral("middleName"), detail.m_strMiddleName},
                       {QStringLiteral("prefix"), detail.m_strPrefix},
                       {QStringLiteral("suffix"), detail.m_strSuffix},
                       {QStringLiteral("nickName"), detail.m_strNickName},
                       {QStringLiteral("note"), detail.m_strNote},
                       {QStringLiteral("jobTitle"), detail.m_strJobTitle},
                       {QStringLiteral("organization"), detail.m_strOrganization},
                       {QStringLiteral("birthday"), detail.m_strBirthday},
                       {QStringLiteral("department"), detail.m_strDepartment}};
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
    const char *pszFile;
};
const ListOf kLists[] = {{2, &MVBackup::getContact, "contacts.json"},
                         {27, &MVBackup::getNote, "notes.json"},
                         {30, &MVBackup::getReminder, "reminders.json"},
                         {29, &MVBackup::getCalendar, "calendar.json"},
                         {27, &MVBackup::getNoteAttachment, "note-attachments.json"},
                         {21, &MVBackup::getCamareRoll, "photos.json"}};
} // namespace

BackupJsonWriter::BackupJsonWriter(const QString &strOutput, const ImageExport &images)
    : m_strOutput(strOutput), m_images(images)
{
}

QJsonObject BackupJsonWriter::itemObject(const MVAbstractItem &item) const
{
    QJsonObject object;
    QJsonArray columns;
    for (int i = 0; i < item.columnCount(); ++i)
        columns.append(item.hasValue(i) ? QJsonValue(item.value(i)) : QJsonValue());
    object.insert(QStringLiteral("columns"), columns);
    QJsonObject sortValues;
    for (int nColumn : item.sortColumns())
        sortValues.insert(QString::number(nColumn), sortText(item.sortValue(nColumn)));
    object.insert(QStringLiteral("sortValues"), sortValues);
    object.insert(QStringLiteral("deleted"), item.isDeleted());
    object.insert(QStringLiteral("size"), double(item.size()));

    if (const auto *pFile = dynamic_cast<const MVFileItem *>(&item)) {
        object.insert(QStringLiteral("filePath"), pFile->filePath());
        object.insert(QStringLiteral("fileType"), pFile->fileType());
        object.insert(QStringLiteral("createTime"), pFile->detailInfo().createTime);
        if (!pFile->detailInfo().createTimeSource.isEmpty())
            object.insert(QStringLiteral("createTimeSource"), pFile->detailInfo().createTimeSource);
        if (!pFile->detailInfo().albumTitle.isEmpty())
            object.insert(QStringLiteral("album"), pFile->detailInfo().albumTitle);
        object.insert(QStringLiteral("thumbnail"), textOrNull(m_images.thumbnailOf(pFile)));
        if (m_recovered)
            object.insert(QStringLiteral("recoveredFile"),
                          textOrNull(m_recovered(pFile, pFile->filePath())));
    } else if (const auto *pNote = dynamic_cast<const MVNoteItem *>(&item)) {
        QJsonArray pieces;
        for (const MVNoteItem::NotePiece *pPiece : pNote->notePieces()) {
            if (!pPiece)
                continue;
            pieces.append(
                QJsonObject{{QStringLiteral("type"), pPiece->type},
                            {QStringLiteral("content"), pPiece->content},
                            {QStringLiteral("text"), pPiece->text},
                            {QStringLiteral("fileName"), pPiece->fileName},
                            {QStringLiteral("displayName"), pPiece->displayName},
                            {QStringLiteral("attachmentId"), pPiece->attachmentId},
                            {QStringLiteral("contentType"), pPiece->contentType},
                            {QStringLiteral("filePath"), pPiece->filePath},
                            {QStringLiteral("thumbnailPath"), pPiece->thumbnailPath},
                            {QStringLiteral("preview"), textOrNull(m_images.previewOf(pPiece))},
                            {QStringLiteral("recoveredFile"),
                             textOrNull(m_recovered && !pPiece->filePath.isEmpty()
                                            ? m_recovered(nullptr, pPiece->filePath)
                                            : QString())}});
        }
        object.insert(QStringLiteral("pieces"), pieces);
    } else if (const auto *pContact = dynamic_cast<const MVContactItem *>(&item)) {
        const MVContactPrivate *pDetail = pContact->detailContent();
        object.insert(QStringLiteral("properties"),
                      pDetail ? contactProperties(*pDetail) : QJsonArray());
        if (pDetail)
            object.insert(QStringLiteral("details"), contactDetails(*pDetail));
    } else if (const auto *pEvent = dynamic_cast<const MVCalendarItem *>(&item)) {
        object.insert(QStringLiteral("allDay"), pEvent->allDay() != 0);
    }
    return object;
}

QByteArray BackupJsonWriter::itemsText(const MVData &list, int nFirst, int nEnd) const
{
    QByteArray byteText;
    for (int i = nFirst; i < nEnd; ++i) {
        if (const MVAbstractItem *pItem = list.at(i, false))
            byteText +=
                kItemSeparator + QJsonDocument(itemObject(*pItem)).toJson(QJsonDocument::Compact);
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
    for (int nList = 0; nList < int(std::size(kLists)); ++nList) {
        if (!setCategories.contains(kLists[nList].nCategory))
            continue;
        const MVData *pList = (backup.*kLists[nList].getList)();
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
        QSaveFile file(QDir(m_strOutput).filePath(QLatin1String(kLists[nList].pszFile)));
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
        if (!bOk)
            *pError =
                QStringLiteral("Cannot write %1: %2").arg(file.fileName(), file.errorString());
    }
    // The parts still to come refer to this object and the backup: they end, unmade, first.
    bStopped = true;
    for (Part &part : listParts)
        part.text.waitForFinished();
    return bOk;
}
