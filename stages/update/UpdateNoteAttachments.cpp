#include "icloudTypeDataUpdateThread.h"

#include "CloudData.h"
#include "CompressedImage.h"
#include "FileFilterConfiguration.h"
#include "ImagePreparation.h"
#include "MVBackup.h"
#include "MVData.h"
#include "MVFileItem.h"
#include "MVNoteItem.h"
#include "NoteService.h"
#include "PreparationPool.h"
#include "StageProgress.h"

#include <QFile>
#include <QMap>
#include <QStringList>
#include <QVector>

#include <algorithm>
#include <memory>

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

    // Attachment id → the chosen file's name and local path.
    QMap<QString, QString> mapFileNameById;
    QMap<QString, QString> mapFilePathById;
    // Attachment id → the download pass's rendition of the chosen file, where it made one.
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

    // The item of one attachment; with the thumbnail made for it when @p bPreview, else with
    // the reason.
    const auto makeItem = [&](int nNote, const NoteAttachment &attachment, const NoteFile &file,
                              bool bPreview, const CompressedImage &thumbnail) {
        mapFileNameById.insert(attachment.id, file.fileName);
        const bool bMade = bPreview && !thumbnail.isNull();
        MVFileItem *pItem = makeFileItem(file.filePath, file.fileName, nullptr);
        if (bMade)
            pItem->setThumbnail(thumbnail);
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
    if (!bStopped) {
        // The chosen file of every attachment, in the order of the loop below, and the paths
        // the workers make thumbnails of (they read nothing of the account).
        QVector<const NoteFile *> vecChosen;
        QVector<const NoteFile *> vecFiles;
        for (int nNote : qAsConst(listOrder)) {
            const note *pNote = listNotes.at(nNote);
            if (!pNote)
                continue;
            for (const NoteAttachment *pAttachment : pNote->attachments) {
                const NoteFile *pFile = pAttachment ? chooseFile(*pNote, *pAttachment) : nullptr;
                vecChosen.append(pFile);
                if (pFile)
                    vecFiles.append(pFile);
            }
        }
        PreparationPool<CompressedImage> pool(
            m_nWorkers, vecFiles.size(),
            [&vecFiles](int nPath) {
                // The download pass's rendition first: it is upright and small, and it exists
                // also for what Qt cannot read (HEIC, RAW, video, PDF).
                const NoteFile &file = *vecFiles.at(nPath);
                std::unique_ptr<QImage> pMade;
                if (!file.thumbFile.isEmpty())
                    pMade.reset(makeThumbnail(file.thumbFile));
                if (!pMade)
                    pMade.reset(makeThumbnail(file.filePath));
                return pMade ? CompressedImage(*pMade) : CompressedImage();
            },
            &StageProgress::hold);
        int nChosen = 0;
        int nPath = 0;
        for (int k = 1; k <= nNotes && !bStopped; ++k) {
            const int nNote = listOrder.at(k - 1);
            const note *pNote = listNotes.at(nNote);
            const int nAttachments = pNote ? pNote->attachments.size() : 0;
            if (nAttachments > 0) {
                const int nShare = 25 / nNotes;
                const int nBase = 5 + (25 * (k - 1)) / nNotes;
                for (int i = 1; i <= nAttachments; ++i) {
                    const NoteAttachment *pAttachment = pNote->attachments.at(i - 1);
                    const NoteFile *pFile = vecChosen.at(nChosen++);
                    if (pFile) {
                        CompressedImage thumbnail;
                        // Not made for a stop: left to the stopped path below.
                        if (!pool.take(nPath++, thumbnail)) {
                            bStopped = true;
                            break;
                        }
                        makeItem(nNote, *pAttachment, *pFile, true, thumbnail);
                    }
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
        pool.cancel();
        m_nPrepared += pool.preparedCount();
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
                    makeItem(nNote, *pAttachment, *pFile, false, CompressedImage());
            }
        }
    }
    for (const QList<MVFileItem *> &listItems : qAsConst(vecItems)) {
        for (MVFileItem *pItem : listItems)
            pAttachments->append(pItem);
    }

    // From here on a piece names its file rather than its attachment; a failed load leaves
    // the preview null, which is what the piece shows. The previews come in the order of the
    // pieces that name an attachment.
    const auto completePieces = [&](MVNoteItem *pItem,
                                    const QVector<CompressedImage> &vecPreviews) {
        int nPreview = 0;
        for (MVNoteItem::NotePiece *pPiece : pItem->notePieces()) {
            const QString strId = pPiece ? pPiece->attachmentId : QString();
            if (strId.isEmpty())
                continue;
            const QString strPath = mapFilePathById.value(strId);
            pPiece->thumbnail = vecPreviews.value(nPreview++);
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
    if (!bStopped) {
        // Per note item, the renditions (where made) and files of its attachment pieces, for
        // the workers.
        QVector<QVector<QPair<QString, QString>>> vecPaths(nItems);
        for (int j = 0; j < nItems; ++j) {
            auto *pItem = dynamic_cast<MVNoteItem *>(pNotes->at(listItemOrder.at(j), false));
            if (!pItem)
                continue;
            for (const MVNoteItem::NotePiece *pPiece : pItem->notePieces()) {
                if (pPiece && !pPiece->attachmentId.isEmpty())
                    vecPaths[j].append({mapThumbFileById.value(pPiece->attachmentId),
                                        mapFilePathById.value(pPiece->attachmentId)});
            }
        }
        PreparationPool<QVector<CompressedImage>> pool(
            m_nWorkers, nItems,
            [&vecPaths](int nItem) {
                QVector<CompressedImage> vecPreviews;
                for (const QPair<QString, QString> &paths : vecPaths.at(nItem)) {
                    QImage preview;
                    if (paths.first.isEmpty() || !loadDisplayImage(preview, paths.first))
                        loadDisplayImage(preview, paths.second);
                    vecPreviews.append(CompressedImage(preview));
                }
                return vecPreviews;
            },
            &StageProgress::hold);
        for (; nDone < nItems; ++nDone) {
            QVector<CompressedImage> vecPreviews;
            // Not made for a stop: left to the stopped path below.
            if (!pool.take(nDone, vecPreviews)) {
                bStopped = true;
                break;
            }
            auto *pItem = dynamic_cast<MVNoteItem *>(pNotes->at(listItemOrder.at(nDone), false));
            if (pItem)
                completePieces(pItem, vecPreviews);
            if (!StageProgress::update(30 + (20 * (nDone + 1)) / nItems)) {
                bStopped = true;
                ++nDone;
                break;
            }
        }
        pool.cancel();
        m_nPrepared += pool.preparedCount();
    }
    // At a stop, the deleted notes name their attachments' files all the same.
    for (; bStopped && nDone < nItems; ++nDone) {
        auto *pItem = dynamic_cast<MVNoteItem *>(pNotes->at(listItemOrder.at(nDone), false));
        if (pItem && pItem->isDeleted())
            completePieces(pItem, QVector<CompressedImage>());
    }
}
