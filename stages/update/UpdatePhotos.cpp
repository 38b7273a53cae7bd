#include "icloudTypeDataUpdateThread.h"

#include "CloudData.h"
#include "ImagePreparation.h"
#include "MVBackup.h"
#include "MVData.h"
#include "MVFileItem.h"
#include "PhotoService.h"
#include "StageProgress.h"

#include <QHash>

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

    // A photo listed by several albums is one file: its thumbnail is made once (its items
    // share the compressed bytes), and a file that yields no picture is named once. A null
    // image marks such a file.
    QHash<const PhotoAsset *, CompressedImage> hashThumbnails;
    int nAdded = 0;
    for (const PhotoAlbum *pAlbum : listAlbums) {
        if (!pAlbum)
            continue;
        const bool bDeletedAlbum = pAlbum->title() == kRecentlyDeleted;
        const QList<PhotoAsset *> listPhotos = pAlbum->photos();
        for (const PhotoAsset *pPhoto : listPhotos) {
            if (!pPhoto)
                continue;
            auto it = hashThumbnails.find(pPhoto);
            if (it == hashThumbnails.end()) {
                QImage *pMade = makeThumbnail(pPhoto->thumbFile());
                if (!pMade)
                    pMade = makeThumbnail(pPhoto->originalFile());
                it = hashThumbnails.insert(pPhoto,
                                           pMade ? CompressedImage(*pMade) : CompressedImage());
                delete pMade;
                // A file the download pass could not make available was named there.
                if (it->isNull() && !pPhoto->originalFile().isEmpty())
                    m_pCloudData->reportProblem(
                        1, QStringLiteral("%1: left out, no picture could be read from it%2")
                               .arg(pPhoto->sourceName().isEmpty() ? pPhoto->originalFile()
                                                                   : pPhoto->sourceName(),
                                    pPhoto->renditionProblem().isEmpty()
                                        ? QString()
                                        : QStringLiteral(" (%1)").arg(pPhoto->renditionProblem())));
            }
            if (it->isNull())
                continue;
            MVFileItem *pItem = makeFileItem(pPhoto->originalFile(), pPhoto->fileName(), nullptr);
            pItem->setThumbnail(*it);
            pItem->detailInfoToUpdate().albumTitle = pAlbum->title();
            if (bDeletedAlbum)
                pItem->setDeleted(true, 1);
            pItem->detailInfoToUpdate().createTime =
                pPhoto->dtCreat().toString(QStringLiteral("MM-dd-yyyy hh:mm"));
            pItem->detailInfoToUpdate().createTimeSource = dateSourceText(pPhoto->dateSource());
            pCameraRoll->append(pItem);
            ++nAdded;
            StageProgress::count(QStringLiteral("Photos"), nAdded, nTotal);
            if (!StageProgress::update(50 + (nAdded * 45) / nTotal))
                return;
        }
    }
}
