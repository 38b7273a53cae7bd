#pragma once

#include "AccountFiles.h"

#include <QByteArray>
#include <QString>

class NoteService;

namespace cloud
{
class SourceContext;

/**
 * Reads the notes of an account export: one note per .txt file under the notes folder
 * ("[<folder>/]<title>/<title>[-N].txt"), its attachments being the other files of the
 * note's own folder in their numbered order, with dates, pinned and deleted marks from
 * "Notes Details.csv" where it names the note. Notes under a "Recently Deleted" folder are
 * deleted.
 *
 * Pairing attachments with notes: two notes with the same title share one folder, and the
 * export numbers both their text files and the attachments of the folder in one run each:
 * "<title>.txt", "<title>-1.txt", ... and "Attachment.jpeg", "Attachment-1.png", ...
 * - the notes of a folder are taken in the order of their number ("<title>.txt" is 0,
 *   "<title>-N.txt" is N; other names after them, by name), never by name, where "-"
 *   sorts before ".";
 * - the attachments are taken in the order of their number ("Attachment.jpeg" is 0,
 *   "Attachment-N.png" is N);
 * - each note, in turn, takes as many attachments as its text holds attachment marks
 *   (U+FFFC); the folder's last note takes whatever is left.
 *
 * A note file that is not valid UTF-8 is read as Windows-1252 and named in a warning.
 */
class NotesReader
{
public:
    /** Reads the notes under @p strNotesFolder among @p files, which must outlive it. */
    NotesReader(const AccountFiles &files, const QString &strNotesFolder,
                const QString &strDetailsCsv);

    /** Fills @p pService, one step per file; false once the context is stopped. Each
     *  attachment file's content reference is its path among the account's files. */
    bool read(NoteService *pService, SourceContext &context);

    static QStringList textFiles(const AccountFiles &files, const QString &strNotesFolder);

    /** A note file's text: UTF-8, else Windows-1252 (@p pWasUtf8 then false); without a
     *  byte-order mark, with "\n" line breaks. */
    static QString decodeText(const QByteArray &byteText, bool *pWasUtf8 = nullptr);

private:
    const AccountFiles &m_files;
    QString m_strNotesFolder;
    QString m_strDetailsCsv;
};
} // namespace cloud
