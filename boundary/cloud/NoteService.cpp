#include "NoteService.h"

NoteService::NoteService() = default;

NoteService::~NoteService()
{
    qDeleteAll(m_listNotes);
    qDeleteAll(m_listFolders);
}

void NoteService::appendNote(note *pNote)
{
    if (pNote)
        m_listNotes.append(pNote);
}

void NoteService::appendFolder(note *pFolder)
{
    if (pFolder)
        m_listFolders.append(pFolder);
}
