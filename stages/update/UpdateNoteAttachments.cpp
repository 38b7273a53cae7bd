#include "icloudTypeDataUpdateThread.h"

#include "CloudData.h"
#include "FileFilterConfiguration.h"
#include "ImagePreparation.h"
#include "MVBackup.h"
#include "MVData.h"
#include "MVFileItem.h"
#include "MVNoteItem.h"
#include "NoteService.h"
#include "StageProgress.h"

#include <QFile>
#include <QMap>
#include <QVector>

#include <algorithm>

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

void icloudTypeDataUpdateThread::updateNoteAttachments(bool bStopped)
{
    NoteService *pService = m_pCloudData->getNote();
    if (!pService)
        return;
    MVData *pNotes = m_pBackup->getNote();
    MVData *pAttachments = m_pBackup->getNoteAttachment();
    const QList<note *> listNotes = pService->notes();

    // Attachment id → the chosen file's name, local path and rendition.
    QMap<QString, QString> mapFileNameById;
    QMap<QString, QString> mapFilePathById;
    QMap<QString, QString> mapThumbFileById;

    // The deleted notes' attachments are prepared first, so that a stop keeps them; their
    // items keep the notes' order all the same.
    QList<int> listOrder;
    for (int i = 0; i < listNotes.size(); ++i)
        listOrder.append(i);
    std::stable_partition(listOrder.begin(), listOrder.end(), [&listNotes](int nIndex) {
        return listNotes.at(nIndex) && listNotes.at(nIndex)->deleted;
    });
    // Per note, the items of its attachments in their order.
    QVector<QList<MVFileItem *>> vecItems(listNotes.size());

    // The item of one attachment; with a thumbnail when @p bPreview, else with the reason.
    const auto makeItem = [&](int nNote, const NoteAttachment &attachment, const NoteFile &file,
                              bool bPreview) {
        mapFileNameById.insert(attachment.id, file.fileName);
        // The download pass's rendition first: it is upright and small, and it exists also
        // for what Qt cannot read (HEIC, RAW, video, PDF).
        QImage *pThumbnail = nullptr;
        if (bPreview && !file.thumbFile.isEmpty())
            pThumbnail = makeThumbnail(file.thumbFile);
        if (bPreview && !pThumbnail)
            pThumbnail = makeThumbnail(file.filePath);
        const bool bMade = pThumbnail != nullptr;
        MVFileItem *pItem = makeFileItem(file.filePath, file.fileName, pThumbnail);
        if (!bMade) {
            // Copied all the same; only what should have given a picture is named for it
            // (a picture, a video, or a file the download pass failed to draw).
            const int nType = pItem->fileType();
            const bool bPicture = nType == FileFilterConfiguration::Image ||
                                  nType == FileFilterConfiguration::Video ||
                                  !file.renditionProblem.isEmpty();
            pItem->setNoPreviewReason(!bPreview                          ? stoppedBeforePreview()
                                      : !file.renditionProblem.isEmpty() ? file.renditionProblem
                                      : bPicture
                                          ? QStringLiteral("no picture could be read from it")
                                          : QStringLiteral("not a picture or video"));
            if (bPreview && bPicture)
                warnNoPreview(file.filePath, pItem->noPreviewReason());
        }
        vecItems[nNote].append(pItem);
        mapFilePathById.insert(attachment.id, file.filePath);
        if (!file.thumbFile.isEmpty())
            mapThumbFileById.insert(attachment.id, file.thumbFile);
    };

    const int nNotes = listNotes.size();
    for (int k = 1; k <= nNotes && !bStopped; ++k) {
        const int nNote = listOrder.at(k - 1);
        const note *pNote = listNotes.at(nNote);
        const int nAttachments = pNote ? pNote->attachments.size() : 0;
        if (nAttachments > 0) {
            const int nShare = 25 / nNotes;
            const int nBase = 5 + (25 * (k - 1)) / nNotes;
            for (int i = 1; i <= nAttachments; ++i) {
                const NoteAttachment *pAttachment = pNote->attachments.at(i - 1);
                const NoteFile *pFile = pAttachment ? chooseFile(*pNote, *pAttachment) : nullptr;
                if (pFile)
                    makeItem(nNote, *pAttachment, *pFile, true);
                if (!StageProgress::update(nBase + (nShare * i) / nAttachments)) {
                    bStopped = true;
                    break;
                }
            }
        }
        if (bStopped)
            break;
        StageProgress::count(QStringLiteral("Notes"), k, nNotes);
        if (!StageProgress::update(5 + (25 * k) / nNotes))
            bStopped = true;
    }
    // A stop keeps what the user deleted: the deleted notes' attachments not done yet are items
    // all the same, without a thumbnail.
    if (bStopped) {
        for (int nNote : qAsConst(listOrder)) {
            const note *pNote = listNotes.at(nNote);
            if (!pNote || !pNote->deleted)
                continue;
            for (const NoteAttachment *pAttachment : pNote->attachments) {
                const NoteFile *pFile = pAttachment && !mapFilePathById.contains(pAttachment->id)
                                            ? chooseFile(*pNote, *pAttachment)
                                            : nullptr;
                if (pFile)
                    makeItem(nNote, *pAttachment, *pFile, false);
            }
        }
    }
    for (const QList<MVFileItem *> &listItems : qAsConst(vecItems)) {
        for (MVFileItem *pItem : listItems)
            pAttachments->append(pItem);
    }

    // From here on a piece names its file rather than its attachment; a failed load leaves
    // the preview null, which is what the piece shows.
    const auto completePieces = [&](MVNoteItem *pItem, bool bPreview) {
        for (MVNoteItem::NotePiece *pPiece : pItem->notePieces()) {
            const QString strId = pPiece ? pPiece->attachmentId : QString();
            if (strId.isEmpty())
                continue;
            const QString strPath = mapFilePathById.value(strId);
            QImage preview;
            const QString strThumbFile = mapThumbFileById.value(strId);
            if (bPreview && (strThumbFile.isEmpty() || !loadDisplayImage(preview, strThumbFile)))
                loadDisplayImage(preview, strPath);
            pPiece->thumbnail = preview;
            pPiece->attachmentId = mapFileNameById.value(strId);
            pPiece->filePath = strPath;
            pPiece->thumbnailPath = strPath;
        }
    };

    // The notes' pieces, the deleted notes' first.
    QList<int> listItemOrder;
    for (int j = 0; j < pNotes->count(MVData::All); ++j)
        listItemOrder.append(j);
    std::stable_partition(listItemOrder.begin(), listItemOrder.end(), [pNotes](int nIndex) {
        const MVAbstractItem *pItem = pNotes->at(nIndex, false);
        return pItem && pItem->isDeleted();
    });
    const int nItems = listItemOrder.size();
    int nDone = 0;
    for (; nDone < nItems && !bStopped; ++nDone) {
        auto *pItem = dynamic_cast<MVNoteItem *>(pNotes->at(listItemOrder.at(nDone), false));
        if (pItem)
            completePieces(pItem, true);
        if (!StageProgress::update(30 + (20 * (nDone + 1)) / nItems))
            bStopped = true;
    }
    // At a stop, the deleted notes name their attachments' files all the same.
    for (; bStopped && nDone < nItems; ++nDone) {
        auto *pItem = dynamic_cast<MVNoteItem *>(pNotes->at(listItemOrder.at(nDone), false));
        if (pItem && pItem->isDeleted())
            completePieces(pItem, false);
    }
}
