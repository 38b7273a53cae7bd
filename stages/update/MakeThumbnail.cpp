#include "ImagePreparation.h"

#include "CCommonUtils.h"
#include "UprightRotation.h"

#include <QDir>
#include <QFileInfo>

namespace
{
const QLatin1String kOriginalPrefix("original_");
const QLatin1String kThumbPrefix("thumb_");

// A JPEG far larger than the thumbnail is decoded by the decoder at 1/2 to 1/8 scale, but
// never below this many pixels a side, so the final smooth scaling still has detail to
// work from. It cuts the decoding time of a 12-megapixel photo by about ten.
const int kDecodeMinSide = 300;

// Beyond this ratio of the long to the short side, scaling the short side up to the
// thumbnail edge would make a huge intermediate image (a 50000x5 picture would need
// 400 MB) of which only the middle square is kept.
const int kMaxAspect = 64;

QImage loadWithSibling(const QString &strPath, QSize *pFullSize)
{
    QImage image = CCommonUtils::safeloadImage(strPath, kDecodeMinSide, pFullSize);
    if (!image.isNull())
        return image;
    // The download pass stores a smaller rendition beside the original; only the prefix
    // is swapped, so a name that itself contains "original_" still finds its pair.
    const QFileInfo info(strPath);
    QString strName = info.fileName();
    if (strName.startsWith(kOriginalPrefix))
        strName.replace(0, kOriginalPrefix.size(), kThumbPrefix);
    return CCommonUtils::safeloadImage(info.dir().absoluteFilePath(strName), kDecodeMinSide,
                                       pFullSize);
}

bool isExtremeAspect(const QSize &size)
{
    return qint64(size.width()) > qint64(size.height()) * kMaxAspect ||
           qint64(size.height()) > qint64(size.width()) * kMaxAspect;
}

QImage trimExtremeAspect(const QImage &image)
{
    const int nWidth = image.width();
    const int nHeight = image.height();
    if (qint64(nWidth) > qint64(nHeight) * kMaxAspect) {
        const int nKeep = nHeight * kMaxAspect;
        return image.copy((nWidth - nKeep) / 2, 0, nKeep, nHeight);
    }
    if (qint64(nHeight) > qint64(nWidth) * kMaxAspect) {
        const int nKeep = nWidth * kMaxAspect;
        return image.copy(0, (nHeight - nKeep) / 2, nWidth, nKeep);
    }
    return image;
}
} // namespace

QImage *makeThumbnail(const QString &strPath)
{
    QSize sizeFull;
    QImage image = loadWithSibling(strPath, &sizeFull);
    if (image.isNull())
        return nullptr;
    // The orientation belongs to the file asked for, also when the pixels came from its
    // smaller rendition.
    if (rotateUpright(image, strPath) % 180 != 0)
        sizeFull.transpose();

    const int nEdge = int(image.devicePixelRatio()) * 100;
    if (sizeFull.width() > nEdge || sizeFull.height() > nEdge) {
        // The size the whole picture scales to, so that a reduced decode ends in the same
        // geometry as a full one.
        QSize sizeTarget = sizeFull.scaled(nEdge, nEdge, Qt::KeepAspectRatioByExpanding);
        if (isExtremeAspect(image.size())) {
            image = trimExtremeAspect(image);
            sizeTarget = image.size().scaled(nEdge, nEdge, Qt::KeepAspectRatioByExpanding);
        }
        image = image.scaled(sizeTarget, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    if (image.isNull())
        return nullptr;

    // Pixels outside a small image come out as zeros, centring the picture in the square.
    QRect rectCrop(0, 0, nEdge, nEdge);
    rectCrop.moveCenter(image.rect().center());
    return new QImage(image.copy(rectCrop));
}
