#include "NoteFiles.h"

#include "ItemColumns.h"
#include "MVBackup.h"
#include "MVData.h"
#include "MVNoteItem.h"
#include "OutputJobs.h"
#include "OutputManifest.h"
#include "SafeFileName.h"

#include <QDir>
#include <QFileInfo>

NoteFiles::NoteFiles(const QString &strOutput, OutputManifest *pManifest)
    : m_strOutput(strOutput), m_pManifest(pManifest)
{
}

void NoteFiles::plan(const MVBackup &backup)
{
    const MVData *pNotes = backup.getNote();
    QHash<QString, common::SafeFileName> hashFolders; // note folders within each parent
    for (int i = 0; i < pNotes->count(MVData::All); ++i) {
        const auto *pNote = dynamic_cast<const MVNoteItem *>(pNotes->at(i, false));
        if (!pNote)
            continue;
        // The folder names are the same in every language: a rerun must find its own files.
        QString strParent = QStringLiteral("notes");
        if (pNote->isDeleted())
            strParent += QStringLiteral("/Recently Deleted");
        else if (!pNote->value(ItemColumns::Note::Folder).isEmpty())
            strParent += QLatin1Char('/') +
                         common::SafeFileName::reduce(pNote->value(ItemColumns::Note::Folder));
        const QString strTitle = common::SafeFileName::reduce(
            pNote->value(ItemColumns::Note::Title), QStringLiteral("Untitled"));
        const QString strFolder =
            strParent + QLatin1Char('/') + hashFolders[strParent].unique(strTitle);
        const QDateTime modified = pNote->sortValue(ItemColumns::Note::Date).toDateTime();

        common::SafeFileName names;
        Note planned;
        planned.modified = modified;
        planned.bDeleted = pNote->isDeleted();
        planned.strText =
            strFolder + QLatin1Char('/') + names.unique(strTitle + QStringLiteral(".txt"));
        if (m_pManifest)
            planned.strText = m_pManifest->place(planned.strText);
        QString strBody;
        for (const MVNoteItem::NotePiece *pPiece : pNote->notePieces()) {
            if (!pPiece)
                continue;
            if (pPiece->type == 0) {
                strBody += pPiece->text.isEmpty() ? pPiece->content : pPiece->text;
                continue;
            }
            const QString strName =
                pPiece->fileName.isEmpty() ? pPiece->displayName : pPiece->fileName;
            strBody += QStringLiteral("[%1]").arg(strName);
            if (pPiece->filePath.isEmpty() || !QFileInfo(pPiece->filePath).isFile())
                continue;
            QString strRelative = strFolder + QLatin1Char('/') + names.unique(strName);
            if (m_pManifest)
                strRelative = m_pManifest->place(strRelative);
            planned.listCopies.append({pPiece->filePath, strRelative});
            if (!m_hashRecovered.contains(pPiece->filePath))
                m_hashRecovered.insert(pPiece->filePath, strRelative);
        }
        planned.byteBody = strBody.toUtf8();
        m_hashTexts.insert(i, planned.strText);
        m_listNotes.append(planned);
    }
}

int NoteFiles::fileCount() const
{
    int nFiles = 0;
    for (const Note &note : m_listNotes)
        nFiles += 1 + note.listCopies.size();
    return nFiles;
}

void NoteFiles::write(OutputJobs &jobs, bool bDeleted) const
{
    const QDir output(m_strOutput);
    for (const Note &note : m_listNotes) {
        if (note.bDeleted != bDeleted)
            continue;
        for (const auto &copy : note.listCopies)
            jobs.copy(copy.first, output.filePath(copy.second), note.modified);
        jobs.write(output.filePath(note.strText), note.byteBody, note.modified);
    }
}
