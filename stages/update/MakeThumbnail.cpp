#include "ImagePreparation.h"

#include "CCommonUtils.h"
#include "UprightRotation.h"

#include <QDir>
#include <QFileInfo>

namespace
{
const QLatin1String kOriginalPrefix("original_");
const QLatin1String kThumbPrefix("thumb_");

// Beyond this ratio of the long to the short side, scaling the short side up to the
// thumbnail edge would make a huge intermediate image (a 50000x5 picture would need
// 400 MB) of which only the middle square is kept.
const int kMaxAspect = 64;

QImage loadWithSibling(const QString &strPath)
{
    QImage image = CCommonUtils::safeloadImage(strPath);
    if (!image.isNull())
        return image;
    // The download pass stores a smaller rendition beside the original; only the prefix
    // is swapped, so a name that itself contains "original_" still finds its pair.
    const QFileInfo info(strPath);
    QString strName = info.fileName();
    if (strName.startsWith(kOriginalPrefix))
        strName.replace(0, kOriginalPrefix.size(), kThumbPrefix);
    return CCommonUtils::safeloadImage(info.dir().absoluteFilePath(strName));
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
    QImage image = loadWithSibling(strPath);
    if (image.isNull())
        return nullptr;
    // The orientation belongs to the file asked for, also when the pixels came from its
    // smaller rendition.
    rotateUpright(image, strPath);

    const int nEdge = int(image.devicePixelRatio()) * 100;
    if (image.width() > nEdge || image.height() > nEdge)
        image = trimExtremeAspect(image).scaled(QSize(nEdge, nEdge), Qt::KeepAspectRatioByExpanding,
                                                Qt::SmoothTransformation);
    if (image.isNull())
        return nullptr;

    // Pixels outside a small image come out as zeros, centring the picture in the square.
    QRect rectCrop(0, 0, nEdge, nEdge);
    rectCrop.moveCenter(image.rect().center());
    return new QImage(image.copy(rectCrop));
}
