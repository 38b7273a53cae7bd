#pragma once

#include "RecordList.h"
#include "cloud_export.h"
#include "note.h"

/** The notes and note folders fetched from the account. Owns them. */
class CLOUD_EXPORT NoteService
{
public:
    /** The notes, borrowed. */
    QList<note *> notes() const { return m_notes.items(); }
    /** The folders (records with id and title), borrowed. */
    QList<note *> folder() const { return m_folders.items(); }

    /** Take ownership of the record and append it. */
    void appendNote(note *pNote) { m_notes.append(pNote); }
    void appendFolder(note *pFolder) { m_folders.append(pFolder); }

private:
    RecordList<note> m_notes;
    RecordList<note> m_folders;
};
