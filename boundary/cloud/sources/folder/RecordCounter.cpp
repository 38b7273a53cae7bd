#include "RecordCounter.h"

#include "CloudData.h"
#include "CsvReader.h"
#include "ICalendarReader.h"
#include "NotesReader.h"
#include "VCardReader.h"

#include <QFileInfo>
#include <QHash>

namespace cloud
{
namespace
{
// Lines that are, apart from blanks and case, one of the given markers.
QHash<QByteArray, qint64> countLines(const AccountFiles &files, const QStringList &listFiles,
                                     const QList<QByteArray> &listMarkers)
{
    QHash<QByteArray, qint64> hashCounts;
    for (const QString &strFile : listFiles) {
        QByteArray byteText;
        if (!files.read(strFile, &byteText, nullptr))
            continue;
        // A byte-order mark is not part of the first line.
        int nStart = byteText.startsWith("\xEF\xBB\xBF") ? 3 : 0;
        // Lines end in LF, CRLF or, from old Macs, a lone CR.
        const char *pText = byteText.constData();
        const int nSize = byteText.size();
        while (nStart < nSize) {
            int nEnd = nStart;
            while (nEnd < nSize && pText[nEnd] != '\n' && pText[nEnd] != '\r')
                ++nEnd;
            // Only short lines can be markers; the rest is not copied.
            if (nEnd - nStart <= 64) {
                const QByteArray byteLine = byteText.mid(nStart, nEnd - nStart).trimmed().toUpper();
                if (listMarkers.contains(byteLine))
                    ++hashCounts[byteLine];
            }
            nStart = nEnd + 1;
        }
    }
    return hashCounts;
}

// What a fetch leaves out of the files' cards and to-dos: group cards (no contacts) and
// iCloud's placeholder to-dos.
qint64 leftOut(const AccountFiles &files, const QStringList &listFiles,
               int (*pfnCount)(const QByteArray &))
{
    qint64 nCount = 0;
    for (const QString &strFile : listFiles) {
        QByteArray byteText;
        if (files.read(strFile, &byteText, nullptr))
            nCount += pfnCount(byteText);
    }
    return nCount;
}

qint64 csvRows(const AccountFiles &files, const QString &strCsv)
{
    QByteArray byteText;
    if (!files.read(strCsv, &byteText, nullptr))
        return 0;
    qint64 nRows = 0;
    const QList<QStringList> listRows = CsvReader::parse(byteText);
    for (int i = 1; i < listRows.size(); ++i) {
        if (!listRows.at(i).isEmpty() && !listRows.at(i).first().trimmed().isEmpty())
            ++nRows;
    }
    return nRows;
}
} // namespace

RecordCount RecordCounter::count(const AccountLayout &layout, const QSet<int> &setTypes)
{
    RecordCount count;
    if (setTypes.contains(CloudData::Contacts))
        count.nContacts =
            countLines(layout.files, layout.listVCards, {"BEGIN:VCARD"}).value("BEGIN:VCARD") -
            leftOut(layout.files, layout.listVCards, &VCardReader::groupCardCount);
    if (setTypes.contains(CloudData::Calendar) || setTypes.contains(CloudData::Reminders)) {
        const QHash<QByteArray, qint64> hashCounts =
            countLines(layout.files, layout.listICalendars, {"BEGIN:VEVENT", "BEGIN:VTODO"});
        if (setTypes.contains(CloudData::Calendar))
            count.nEvents = hashCounts.value("BEGIN:VEVENT");
        if (setTypes.contains(CloudData::Reminders))
            count.nReminders =
                hashCounts.value("BEGIN:VTODO") -
                leftOut(layout.files, layout.listICalendars, &ICalendarReader::placeholderCount);
    }
    if (setTypes.contains(CloudData::Notes)) {
        const QStringList listNotes = NotesReader::textFiles(layout.files, layout.strNotesFolder);
        count.nNotes = listNotes.size();
        QSet<QString> setFolders;
        for (const QString &strNote : listNotes)
            setFolders.insert(QFileInfo(strNote).absolutePath());
        count.nNoteAttachments = 0;
        for (const QString &strFolder : qAsConst(setFolders)) {
            for (const QString &strFile : layout.files.filesIn(strFolder)) {
                if (QFileInfo(strFile).suffix().compare(QLatin1String("txt"), Qt::CaseInsensitive))
                    ++count.nNoteAttachments;
            }
        }
    }
    if (setTypes.contains(CloudData::Photos)) {
        count.nPhotoFiles = 0;
        count.nAlbumEntries = 0;
        for (const AccountLayout::PhotoPart &part : layout.listPhotoParts) {
            count.nPhotoFiles += part.listPhotoFiles.size() + part.listDeletedFiles.size();
            for (const QString &strCsv : part.listAlbumCsvs)
                count.nAlbumEntries += csvRows(layout.files, strCsv);
        }
        count.nAlbumEntries += count.nPhotoFiles;
    }
    return count;
}
} // namespace cloud
