#include "icloudTypeDataUpdateThread.h"

#include "CloudData.h"
#include "ImagePreparation.h"
#include "MVBackup.h"
#include "MVData.h"
#include "MVFileItem.h"
#include "MVNoteItem.h"
#include "NoteService.h"
#include "StageProgress.h"

#include <QFile>
#include <QMap>

namespace
{
// The largest existing file of the attachment's group; null when none has a positive size.
const NoteFile *chooseFile(const note &record, const NoteAttachment &attachment)
{
    const NoteFileGroup *pGroup = record.fileGroups.value(attachment.fileGroupId, nullptr);
    if (!pGroup)
        return nullptr;
    const NoteFile *pChosen = nullptr;
    qint64 nChosenSize = 0;
    for (const NoteFile &file : pGroup->files) {
        // The size decides first, so the disk is asked only about files that would win.
        if (file.size > nChosenSize && QFile::exists(file.filePath)) {
            pChosen = &file;
            nChosenSize = file.size;
        }
    }
    return pChosen;
}
} // namespace

void icloudTypeDataUpdateThread::updateNoteAttachments()
{
    NoteService *pService = m_pCloudData->getNote();
    if (!pService)
        return;
    MVData *pNotes = m_pBackup->getNote();
    MVData *pAttachments = m_pBackup->getNoteAttachment();
    const QList<note *> listNotes = pService->notes();

    // Attachment id → the chosen file's name and local path.
    QMap<QString, QString> mapFileNameById;
    QMap<QString, QString> mapFilePathById;

    const int nNotes = listNotes.size();
    for (int k = 1; k <= nNotes; ++k) {
        const note *pNote = listNotes.at(k - 1);
        const int nAttachments = pNote ? pNote->attachments.size() : 0;
        if (nAttachments > 0) {
            const int nShare = 25 / nNotes;
            const int nBase = 5 + (25 * (k - 1)) / nNotes;
            for (int i = 1; i <= nAttachments; ++i) {
                const NoteAttachment *pAttachment = pNote->attachments.at(i - 1);
                const NoteFile *pFile = pAttachment ? chooseFile(*pNote, *pAttachment) : nullptr;
                if (pFile) {
                    mapFileNameById.insert(pAttachment->id, pFile->fileName);
                    QImage *pThumbnail = makeThumbnail(pFile->filePath);
                    pAttachments->append(
                        makeFileItem(pFile->filePath, pFile->fileName, pThumbnail));
                    mapFilePathById.insert(pAttachment->id, pFile->filePath);
                }
                if (!StageProgress::update(nBase + (nShare * i) / nAttachments))
                    return;
            }
        }
        StageProgress::count(QStringLiteral("Notes"), k, nNotes);
        if (!StageProgress::update(5 + (25 * k) / nNotes))
            return;
    }

    const int nItems = pNotes->count(MVData::All);
    for (int j = 0; j < pNotes->count(MVData::All); ++j) {
        auto *pItem = dynamic_cast<MVNoteItem *>(pNotes->at(j, false));
        if (pItem) {
            const QList<MVNoteItem::NotePiece *> listPieces = pItem->notePieces();
            for (MVNoteItem::NotePiece *pPiece : listPieces) {
                const QString strId = pPiece ? pPiece->attachmentId : QString();
                if (strId.isEmpty())
                    continue;
                const QString strPath = mapFilePathById.value(strId);
                // A failed load leaves the preview null, which is what the piece shows.
                QImage preview;
                loadDisplayImage(preview, strPath);
                pPiece->thumbnail = preview;
                // From here on the piece names its file rather than its attachment.
                pPiece->attachmentId = mapFileNameById.value(strId);
                pPiece->filePath = strPath;
                pPiece->thumbnailPath = strPath;
            }
        }
        if (!StageProgress::update(30 + (20 * (j + 1)) / nItems))
            return;
    }
}
