#include "RecordCounter.h"

#include "CloudData.h"
#include "CsvReader.h"
#include "NotesReader.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>

namespace cloud
{
namespace
{
// Lines that are, apart from blanks and case, one of the given markers.
QHash<QByteArray, qint64> countLines(const QStringList &listFiles,
                                     const QList<QByteArray> &listMarkers)
{
    QHash<QByteArray, qint64> hashCounts;
    for (const QString &strFile : listFiles) {
        QFile file(strFile);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        while (!file.atEnd()) {
            const QByteArray byteLine = file.readLine(4096).trimmed().toUpper();
            if (listMarkers.contains(byteLine))
                ++hashCounts[byteLine];
        }
    }
    return hashCounts;
}

qint64 csvRows(const QString &strCsv)
{
    QFile file(strCsv);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    qint64 nRows = 0;
    const QList<QStringList> listRows = CsvReader::parse(file.readAll());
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
        count.nContacts = countLines(layout.listVCards, {"BEGIN:VCARD"}).value("BEGIN:VCARD");
    if (setTypes.contains(CloudData::Calendar) || setTypes.contains(CloudData::Reminders)) {
        const QHash<QByteArray, qint64> hashCounts =
            countLines(layout.listICalendars, {"BEGIN:VEVENT", "BEGIN:VTODO"});
        if (setTypes.contains(CloudData::Calendar))
            count.nEvents = hashCounts.value("BEGIN:VEVENT");
        if (setTypes.contains(CloudData::Reminders))
            count.nReminders = hashCounts.value("BEGIN:VTODO");
    }
    if (setTypes.contains(CloudData::Notes)) {
        const QStringList listNotes = NotesReader::textFiles(layout.strNotesFolder);
        count.nNotes = listNotes.size();
        QSet<QString> setFolders;
        for (const QString &strNote : listNotes)
            setFolders.insert(QFileInfo(strNote).absolutePath());
        count.nNoteAttachments = 0;
        for (const QString &strFolder : qAsConst(setFolders)) {
            for (const QString &strFile : AccountLayout::filesIn(strFolder)) {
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
                count.nAlbumEntries += csvRows(strCsv);
        }
        count.nAlbumEntries += count.nPhotoFiles;
    }
    return count;
}
} // namespace cloud
