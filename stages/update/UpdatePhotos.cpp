#include "icloudTypeDataUpdateThread.h"

#include "CloudData.h"
#include "ImagePreparation.h"
#include "MVBackup.h"
#include "MVData.h"
#include "MVFileItem.h"
#include "PhotoService.h"
#include "PreparationPool.h"
#include "StageProgress.h"

#include <QHash>
#include <QSet>
#include <QVector>

#include <algorithm>
#include <memory>

namespace
{
const QLatin1String kRecentlyDeleted("Recently Deleted");

QString dateSourceText(PhotoAsset::DateSource eSource)
{
    switch (eSource) {
    case PhotoAsset::DateFromExif:
        return QStringLiteral("EXIF");
    case PhotoAsset::DateFromImport:
        return QStringLiteral("import date");
    case PhotoAsset::DateUnknown:
    case PhotoAsset::DateFromDetails:
        break;
    }
    return QString();
}
} // namespace

void icloudTypeDataUpdateThread::updatePhotos(bool bStopped)
{
    PhotoService *pService = m_pCloudData->getPhotos();
    if (!pService)
        return;
    MVData *pCameraRoll = m_pBackup->getCamareRoll();
    const QList<PhotoAlbum *> listAlbums = pService->albums();

    // Every album entry, in the order the items are listed.
    struct Entry {
        const PhotoAlbum *pAlbum;
        const PhotoAsset *pPhoto;
        bool bDeleted;
    };
    QList<Entry> listEntries;
    for (const PhotoAlbum *pAlbum : listAlbums) {
        if (!pAlbum)
            continue;
        const bool bDeletedAlbum = pAlbum->title() == kRecentlyDeleted;
        const QList<PhotoAsset *> listPhotos = pAlbum->photos();
        for (const PhotoAsset *pPhoto : listPhotos) {
            if (pPhoto)
                listEntries.append({pAlbum, pPhoto, bDeletedAlbum});
        }
    }
    // The deleted photos are prepared first, so that a stop keeps them; the items keep the
    // albums' order all the same.
    QList<int> listOrder;
    for (int i = 0; i < listEntries.size(); ++i)
        listOrder.append(i);
    std::stable_partition(listOrder.begin(), listOrder.end(),
                          [&listEntries](int nIndex) { return listEntries.at(nIndex).bDeleted; });

    // A photo listed by several albums is one file: its thumbnail is made once (its items
    // share the compressed bytes), and a file without a preview is named once.
    struct Prepared {
        CompressedImage thumbnail;
        QString strNoPreview; // why there is no thumbnail
    };
    QHash<const PhotoAsset *, Prepared> hashPrepared;
    QVector<bool> vecReady(listEntries.size(), false);
    const int nTotal = listEntries.size();
    int nAdded = 0;
    if (!bStopped) {
        // The files whose thumbnails are made, in the order the loop below first meets their
        // photos; copied here, so that the workers read nothing of the account.
        struct Files {
            QString strThumb;
            QString strOriginal;
        };
        QVector<Files> vecFiles;
        QSet<const PhotoAsset *> setSeen;
        for (int nIndex : qAsConst(listOrder)) {
            const PhotoAsset *pPhoto = listEntries.at(nIndex).pPhoto;
            if (!setSeen.contains(pPhoto)) {
                setSeen.insert(pPhoto);
                vecFiles.append({pPhoto->thumbFile(), pPhoto->originalFile()});
            }
        }
        PreparationPool<CompressedImage> pool(
            m_nWorkers, vecFiles.size(),
            [&vecFiles](int nFile) {
                const Files &files = vecFiles.at(nFile);
                std::unique_ptr<QImage> pMade(makeThumbnail(files.strThumb));
                if (!pMade)
                    pMade.reset(makeThumbnail(files.strOriginal));
                return pMade ? CompressedImage(*pMade) : CompressedImage();
            },
            &StageProgress::hold);
        int nFile = 0;
        for (int nIndex : qAsConst(listOrder)) {
            const PhotoAsset *pPhoto = listEntries.at(nIndex).pPhoto;
            auto it = hashPrepared.find(pPhoto);
            if (it == hashPrepared.end()) {
                Prepared prepared;
                // Not made for a stop: the photo is left to the stopped path below.
                if (!pool.take(nFile++, prepared.thumbnail)) {
                    bStopped = true;
                    break;
                }
                if (prepared.thumbnail.isNull() && isEditSidecar(pPhoto->fileName())) {
                    prepared.strNoPreview = QStringLiteral("an edit file, it holds no picture");
                } else if (prepared.thumbnail.isNull()) {
                    // The original is copied whether or not a picture can be drawn from it.
                    prepared.strNoPreview = pPhoto->renditionProblem().isEmpty()
                                                ? QStringLiteral("no picture could be read from it")
                                                : pPhoto->renditionProblem();
                    // A file the download pass could not make available was named there.
                    if (!pPhoto->originalFile().isEmpty())
                        warnNoPreview(pPhoto->sourceName().isEmpty() ? pPhoto->originalFile()
                                                                     : pPhoto->sourceName(),
                                      prepared.strNoPreview);
                }
                it = hashPrepared.insert(pPhoto, prepared);
            }
            // Neither an original nor a picture: nothing to recover.
            if (it->thumbnail.isNull() && pPhoto->originalFile().isEmpty())
                continue;
            vecReady[nIndex] = true;
            ++nAdded;
            StageProgress::count(QStringLiteral("Photos"), nAdded, nTotal);
            if (!StageProgress::update(50 + (nAdded * 45) / nTotal)) {
                bStopped = true;
                break;
            }
        }
        pool.cancel();
        m_nPrepared += pool.preparedCount();
    }
    // A stop keeps what the user deleted: the deleted photos not prepared yet are items all
    // the same, without a thumbnail, as long as their originals are there.
    if (bStopped) {
        for (int nIndex : qAsConst(listOrder)) {
            const Entry &entry = listEntries.at(nIndex);
            if (!entry.bDeleted || vecReady.at(nIndex) || entry.pPhoto->originalFile().isEmpty())
                continue;
            if (!hashPrepared.contains(entry.pPhoto))
                hashPrepared.insert(entry.pPhoto, {CompressedImage(), stoppedBeforePreview()});
            vecReady[nIndex] = true;
        }
    }

    for (int i = 0; i < listEntries.size(); ++i) {
        if (!vecReady.at(i))
            continue;
        const Entry &entry = listEntries.at(i);
        const Prepared &prepared = hashPrepared[entry.pPhoto];
        const PhotoAsset *pPhoto = entry.pPhoto;
        MVFileItem *pItem = makeFileItem(pPhoto->originalFile(), pPhoto->fileName(), nullptr);
        pItem->setThumbnail(prepared.thumbnail);
        pItem->setNoPreviewReason(prepared.strNoPreview);
        pItem->setFavorite(pPhoto->isFavorite());
        pItem->setHidden(pPhoto->isHidden());
        pItem->detailInfoToUpdate().albumTitle = entry.pAlbum->title();
        if (entry.bDeleted)
            pItem->setDeleted(true, 1);
        pItem->detailInfoToUpdate().createTime =
            pPhoto->dtCreat().toString(QStringLiteral("MM-dd-yyyy hh:mm"));
        pItem->detailInfoToUpdate().createTimeSource = dateSourceText(pPhoto->dateSource());
        pItem->detailInfoToUpdate().mediaKind = pPhoto->mediaKind();
        if (pPhoto->expungeDate().isValid())
            pItem->detailInfoToUpdate().expungeTime =
                pPhoto->expungeDate().toUTC().toString(Qt::ISODate);
        pCameraRoll->append(pItem);
    }
}
