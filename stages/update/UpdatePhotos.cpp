#include "icloudTypeDataUpdateThread.h"

#include "CloudData.h"
#include "ImagePreparation.h"
#include "MVBackup.h"
#include "MVData.h"
#include "MVFileItem.h"
#include "PhotoService.h"
#include "StageProgress.h"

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
    case PhotoAsset::DateFromFileTime:
        return QStringLiteral("file time");
    case PhotoAsset::DateFromDetails:
        break;
    }
    return QString();
}
} // namespace

void icloudTypeDataUpdateThread::updatePhotos()
{
    PhotoService *pService = m_pCloudData->getPhotos();
    if (!pService)
        return;
    MVData *pCameraRoll = m_pBackup->getCamareRoll();
    const QList<PhotoAlbum *> listAlbums = pService->albums();

    int nTotal = 0;
    for (const PhotoAlbum *pAlbum : listAlbums) {
        if (pAlbum)
            nTotal += pAlbum->photos().count();
    }

    int nAdded = 0;
    for (const PhotoAlbum *pAlbum : listAlbums) {
        if (!pAlbum)
            continue;
        const bool bDeletedAlbum = pAlbum->title() == kRecentlyDeleted;
        const QList<PhotoAsset *> listPhotos = pAlbum->photos();
        for (const PhotoAsset *pPhoto : listPhotos) {
            if (!pPhoto)
                continue;
            QImage *pThumbnail = makeThumbnail(pPhoto->thumbFile());
            if (!pThumbnail)
                pThumbnail = makeThumbnail(pPhoto->originalFile());
            if (!pThumbnail)
                continue;
            MVFileItem *pItem =
                makeFileItem(pPhoto->originalFile(), pPhoto->fileName(), pThumbnail);
            if (bDeletedAlbum)
                pItem->setDeleted(true, 1);
            pItem->detailInfoToUpdate().createTime =
                pPhoto->dtCreat().toString(QStringLiteral("MM-dd-yyyy hh:mm"));
            pItem->detailInfoToUpdate().createTimeSource = dateSourceText(pPhoto->dateSource());
            pCameraRoll->append(pItem);
            ++nAdded;
            if (!StageProgress::update(50 + (nAdded * 45) / nTotal))
                return;
        }
    }
}
