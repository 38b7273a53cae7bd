#pragma once

#include "NoteRecords.h"
#include "cloud_export.h"

#include <QList>

/** The notes and note folders fetched from the account. Owns them. */
class CLOUD_EXPORT NoteService
{
public:
    NoteService();
    ~NoteService();

    /** The notes, borrowed. */
    QList<note *> notes() const { return m_listNotes; }
    /** The folders (records with id and title), borrowed. */
    QList<note *> folder() const { return m_listFolders; }

    /** Take ownership of the record and append it. */
    void appendNote(note *pNote);
    void appendFolder(note *pFolder);

private:
    NoteService(const NoteService &) = delete;
    NoteService &operator=(const NoteService &) = delete;

    QList<note *> m_listNotes;
    QList<note *> m_listFolders;
};
