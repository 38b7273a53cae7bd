#pragma once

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
 */
class NotesReader
{
public:
    NotesReader(const QString &strNotesFolder, const QString &strDetailsCsv);

    /** Fills @p pService, one step per file; false once the context is stopped. Each
     *  attachment file's content reference is its local path. */
    bool read(NoteService *pService, SourceContext &context);

    static QStringList textFiles(const QString &strNotesFolder);

private:
    QString m_strNotesFolder;
    QString m_strDetailsCsv;
};
} // namespace cloud
