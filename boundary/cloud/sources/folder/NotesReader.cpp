/*
 * Turns an export's notes folder into notes. It first reads the optional details CSV into rows
 * queued per title. It then walks each folder holding .txt notes: notes are sorted by their number
 * suffix, and the folder's other files by attachment number. Attachments are handed out in that
 * order, each note taking one per attachment mark in its text and the folder's last note taking
 * the rest. Folders above a note's title folder become note folders, and a "Recently Deleted"
 * folder marks its notes deleted. Each note file costs one progress step.
 */
#include "NotesReader.h"

#include "AccountLayout.h"
#include "CsvReader.h"
#include "ExportDates.h"
#include "NoteService.h"
#include "SourceContext.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <QSet>
#include <QTextCodec>

#include <algorithm>
#include <limits>

namespace cloud
{
namespace
{
// U+FFFC, the object replacement character, stands in a note's text where an attachment sits; each
// one claims the folder's next attachment file.
const QChar kAttachmentMark(0xFFFC);

// The dates and flags of one CSV row; rows are queued under their title and handed out front
// first.
struct DetailRow {
    QDateTime created;
    QDateTime modified;
    bool bPinned = false;
    bool bDeleted = false;
};

// Returns an empty map when there is no CSV, or when it cannot be read, is not text or has no
// Title column; each case but the first is reported, and notes then fall back to their file times.
QMap<QString, QList<DetailRow>> readDetails(const AccountFiles &files, const QString &strCsv,
                                            SourceContext &context)
{
    QMap<QString, QList<DetailRow>> mapRows;
    if (strCsv.isEmpty())
        return mapRows;
    QByteArray byteText;
    QString strError;
    if (!files.read(strCsv, &byteText, &strError)) {
        context.report(
            SourceContext::IoError,
            QStringLiteral("Cannot read %1: %2").arg(files.displayName(strCsv), strError));
        return mapRows;
    }
    if (!CsvReader::isText(byteText)) {
        context.report(SourceContext::BadData,
                       QStringLiteral("Not a CSV text: %1").arg(files.displayName(strCsv)));
        return mapRows;
    }
    const QList<QStringList> listRows = CsvReader::parse(byteText);
    const QStringList listHeader = listRows.value(0);
    const int nTitle = CsvReader::column(listHeader, {QStringLiteral("Title")});
    if (nTitle < 0) {
        context.report(SourceContext::BadData,
                       QStringLiteral("No Title column in %1").arg(files.displayName(strCsv)));
        return mapRows;
    }
    // A missing optional column gives a negative index; QStringList::value() then returns an empty
    // string, so that field is parsed from empty text.
    const int nCreated = CsvReader::column(listHeader, {QStringLiteral("Created On")});
    const int nModified = CsvReader::column(listHeader, {QStringLiteral("Modified On")});
    const int nPinned = CsvReader::column(listHeader, {QStringLiteral("Pinned")});
    const int nDeleted = CsvReader::column(listHeader, {QStringLiteral("Deleted")});
    for (int i = 1; i < listRows.size(); ++i) {
        const QStringList &listRow = listRows.at(i);
        DetailRow row;
        row.created = ExportDates::noteDate(listRow.value(nCreated));
        row.modified = ExportDates::noteDate(listRow.value(nModified));
        row.bPinned = ExportDates::flag(listRow.value(nPinned));
        row.bDeleted = ExportDates::flag(listRow.value(nDeleted));
        // The title is trimmed because it is matched against a note's title folder name; rows of
        // one title keep their file order, so the nth note of that title gets the nth row.
        mapRows[listRow.value(nTitle).trimmed()].append(row);
    }
    return mapRows;
}

/** "Attachment-3.png" → 3, "Attachment.jpeg" → 0: the order Apple numbers them in. */
int attachmentNumber(const QString &strFileName)
{
    // Matches on the base name before the last dot: "Attachment-3" gives 3; a name without a
    // trailing "-N" gives 0.
    static const QRegularExpression s_number(QStringLiteral("-(\\d+)$"));
    const QRegularExpressionMatch match = s_number.match(QFileInfo(strFileName).completeBaseName());
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}

QString contentTypeOf(const QString &strFileName)
{
    // Known suffixes map to Apple's uniform type identifiers; any other suffix falls back to the
    // MIME type Qt guesses from the extension alone.
    static const QMap<QString, QString> s_types = {
        {QStringLiteral("jpg"), QStringLiteral("public.jpeg")},
        {QStringLiteral("jpeg"), QStringLiteral("public.jpeg")},
        {QStringLiteral("png"), QStringLiteral("public.png")},
        {QStringLiteral("heic"), QStringLiteral("public.heic")},
        {QStringLiteral("gif"), QStringLiteral("com.compuserve.gif")},
        {QStringLiteral("tiff"), QStringLiteral("public.tiff")},
        {QStringLiteral("pdf"), QStringLiteral("com.adobe.pdf")},
        {QStringLiteral("mov"), QStringLiteral("com.apple.quicktime-movie")},
        {QStringLiteral("mp4"), QStringLiteral("public.mpeg-4")},
        {QStringLiteral("txt"), QStringLiteral("public.plain-text")}};
    const QString strSuffix = QFileInfo(strFileName).suffix().toLower();
    const QString strType = s_types.value(strSuffix);
    if (!strType.isEmpty())
        return strType;
    return QMimeDatabase().mimeTypeForFile(strFileName, QMimeDatabase::MatchExtension).name();
}

QString summaryOf(const QString &strText)
{
    const QStringList listLines = strText.split(QLatin1Char('\n'));
    for (int i = 1; i < listLines.size(); ++i) {
        QString strLine = listLines.at(i);
        strLine.remove(kAttachmentMark);
        strLine = strLine.trimmed();
        if (!strLine.isEmpty())
            return strLine.left(100);
    }
    return QString();
}

/** A note file's place among the notes of one title: "<title>.txt" 0, "<title>-N.txt" N;
 *  any other name after them. */
int noteNumber(const QString &strFile)
{
    // Example: "Trip/Trip.txt" gives 0 and "Trip/Trip-2.txt" gives 2, while "Trip/Other.txt" and
    // "Trip/Trip-x.txt" give the int maximum and sort last in their found order.
    const QFileInfo info(strFile);
    const QString strTitle = info.dir().dirName();
    const QString strBase = info.completeBaseName();
    if (strBase == strTitle)
        return 0;
    if (strBase.startsWith(strTitle + QLatin1Char('-'))) {
        bool bNumber = false;
        const int nNumber = strBase.mid(strTitle.size() + 1).toInt(&bNumber);
        if (bNumber && nNumber >= 0)
            return nNumber;
    }
    return std::numeric_limits<int>::max();
}

bool isDeletedFolder(const QString &strName)
{
    // Matches only the whole name "Recently Deleted" or "RecentlyDeleted", in any case.
    static const QRegularExpression s_deleted(QStringLiteral("^recently ?deleted$"),
                                              QRegularExpression::CaseInsensitiveOption);
    return s_deleted.match(strName).hasMatch();
}
} // namespace

NotesReader::NotesReader(const AccountFiles &files, const QString &strNotesFolder,
                         const QString &strDetailsCsv)
    : m_files(files), m_strNotesFolder(strNotesFolder), m_strDetailsCsv(strDetailsCsv)
{
}

// Decodes as strict UTF-8 first; any invalid or truncated sequence makes the whole text decode as
// Windows-1252 instead. A leading byte order mark is dropped and CRLF becomes LF in either case.
QString NotesReader::decodeText(const QByteArray &byteText, bool *pWasUtf8)
{
    QTextCodec::ConverterState state;
    QString strText =
        QTextCodec::codecForName("UTF-8")->toUnicode(byteText.constData(), byteText.size(), &state);
    // Remaining characters mean the bytes ended inside a multibyte sequence.
    const bool bUtf8 = state.invalidChars == 0 && state.remainingChars == 0;
    // Notes written on Windows before UTF-8 was usual come in its Western code page.
    if (!bUtf8)
        strText = QTextCodec::codecForName("Windows-1252")->toUnicode(byteText);
    if (pWasUtf8)
        *pWasUtf8 = bUtf8;
    if (strText.startsWith(QChar(0xFEFF)))
        strText.remove(0, 1);
    strText.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return strText;
}

// The same list that fetch() counts progress steps from, so the one step per file taken in read()
// matches that total.
QStringList NotesReader::textFiles(const AccountFiles &files, const QString &strNotesFolder)
{
    if (strNotesFolder.isEmpty())
        return QStringList();
    return files.filesBelow(strNotesFolder, {QStringLiteral("txt")});
}

bool NotesReader::read(NoteService *pService, SourceContext &context)
{
    // Not const: read() takes rows out of it as notes claim them.
    QMap<QString, QList<DetailRow>> mapDetails = readDetails(m_files, m_strDetailsCsv, context);
    const QDir notesDir(m_strNotesFolder);

    // Notes of one folder share its other files as attachments, in note order.
    QMap<QString, QStringList> mapNotesByDir;
    // Notes are grouped by the absolute path of the folder they lie in; attachments are shared
    // only within such a group.
    for (const QString &strFile : textFiles(m_files, m_strNotesFolder))
        mapNotesByDir[QFileInfo(strFile).absolutePath()].append(strFile);

    QSet<QString> setFolders;
    for (auto it = mapNotesByDir.cbegin(); it != mapNotesByDir.cend(); ++it) {
        QStringList listAttachments;
        // Every file directly in the note's folder that is not .txt is an attachment; the stable
        // sort keeps the listed order among equal numbers, such as several unnumbered files.
        for (const QString &strFile : m_files.filesIn(it.key())) {
            if (QFileInfo(strFile).suffix().compare(QLatin1String("txt"), Qt::CaseInsensitive) != 0)
                listAttachments.append(strFile);
        }
        std::stable_sort(listAttachments.begin(), listAttachments.end(),
                         [](const QString &a, const QString &b) {
                             return attachmentNumber(a) < attachmentNumber(b);
                         });
        int nNextAttachment = 0;
        // Natural name order would put "<title>-1.txt" before "<title>.txt".
        QStringList listTexts = it.value();
        std::stable_sort(
            listTexts.begin(), listTexts.end(),
            [](const QString &a, const QString &b) { return noteNumber(a) < noteNumber(b); });
        for (int nNote = 0; nNote < listTexts.size(); ++nNote) {
            const QString &strFile = listTexts.at(nNote);
            QByteArray byteText;
            QString strError;
            if (!m_files.read(strFile, &byteText, &strError)) {
                context.report(SourceContext::IoError,
                               QStringLiteral("Cannot read %1: %2")
                                   .arg(m_files.displayName(strFile), strError));
                // An unreadable note still costs its step, so that progress reaches the total
                // fetch() counted.
                if (!context.step())
                    return false;
                continue;
            }
            bool bUtf8 = true;
            const QString strText = decodeText(byteText, &bUtf8);
            if (!bUtf8)
                context.report(SourceContext::BadData,
                               QStringLiteral("%1: not UTF-8 text; read as Windows-1252")
                                   .arg(m_files.displayName(strFile)));

            // Example: "Work/Recently Deleted/Trip/Trip-2.txt" gives the title "Trip" and the
            // folder "Work/Recently Deleted", and marks the note deleted; the relative path is
            // also the note's id.
            const QString strRelative = notesDir.relativeFilePath(strFile);
            QStringList listParts = strRelative.split(QLatin1Char('/'));
            auto *pNote = new note;
            pNote->id = strRelative;
            pNote->text = strText;
            pNote->summary = summaryOf(strText);
            // A note lying directly in the notes folder has no title folder, so its own base name
            // is its title.
            pNote->title = listParts.size() >= 2 ? listParts.at(listParts.size() - 2)
                                                 : QFileInfo(strFile).completeBaseName();
            const QStringList listFolder = listParts.mid(0, qMax(0, listParts.size() - 2));
            for (const QString &strPart : listFolder) {
                if (isDeletedFolder(strPart))
                    pNote->deleted = true;
            }
            if (!listFolder.isEmpty()) {
                pNote->folderId = listFolder.join(QLatin1Char('/'));
                // A folder entry is made once per distinct path, the first time a note in it
                // appears; only that exact path gets an entry, not the folders above it.
                if (!setFolders.contains(pNote->folderId)) {
                    setFolders.insert(pNote->folderId);
                    auto *pFolder = new note;
                    pFolder->id = pNote->folderId;
                    pFolder->title = listFolder.last();
                    pService->appendFolder(pFolder);
                }
            }
            // operator[] adds an empty list for a title without rows, which leaves the note on its
            // fallbacks below.
            QList<DetailRow> &listRows = mapDetails[pNote->title];
            if (!listRows.isEmpty()) {
                const DetailRow row = listRows.takeFirst();
                pNote->date = row.modified;
                pNote->created = row.created;
                pNote->pinned = row.bPinned;
                pNote->deleted = pNote->deleted || row.bDeleted;
            }
            // Without a CSV date the file's modification time, in UTC, is used, and the creation
            // date falls back to that same date.
            if (!pNote->date.isValid())
                pNote->date = m_files.lastModified(strFile).toUTC();
            if (!pNote->created.isValid())
                pNote->created = pNote->date;

            // Each mark takes the next file; the folder's last note takes any left over.
            int nTake = strText.count(kAttachmentMark);
            // Example: with five files and three notes holding one, none and one mark, the first
            // note takes file 0, the second none and the last files 1 to 4. The loop bound keeps a
            // note from taking more files than remain.
            if (nNote == listTexts.size() - 1)
                nTake = listAttachments.size() - nNextAttachment;
            for (int i = 0; i < nTake && nNextAttachment < listAttachments.size(); ++i) {
                const QString strAttachment = listAttachments.at(nNextAttachment++);
                const QFileInfo attachmentInfo(strAttachment);
                auto *pAttachment = new NoteAttachment;
                pAttachment->id = notesDir.relativeFilePath(strAttachment);
                pAttachment->contentType = contentTypeOf(attachmentInfo.fileName());
                pAttachment->fileGroupId = pAttachment->id;
                auto *pGroup = new NoteFileGroup;
                NoteFile noteFile;
                noteFile.size = m_files.size(strAttachment);
                noteFile.fileName = attachmentInfo.fileName();
                noteFile.contentRef = strAttachment;
                pGroup->files.append(noteFile);
                pNote->attachments.append(pAttachment);
                pNote->fileGroups.insert(pAttachment->fileGroupId, pGroup);
                pNote->attachmentIds.append(pAttachment->id);
            }
            pService->appendNote(pNote);
            if (!context.step())
                return false;
        }
    }
    return true;
}
} // namespace cloud
