#include "ImageRendition.h"

#include "CCommonUtils.h"
#include "MessageCapture.h"
#include "PhotoExif.h"
#include "RenditionMaker.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

namespace cloud
{
namespace
{
// The largest file read whole before it is decoded; a larger one is read as it is decoded.
constexpr qint64 kWholeReadBytes = 32LL * 1024 * 1024;

// The EXIF thumbnail stands for the picture only when it is large enough and has the
// picture's shape: some cameras letterbox a wide picture into a 4:3 thumbnail.
QImage usableThumbnail(const QString &strPath, const QSize &fullSize, int nShortSide)
{
    QByteArray byteThumb = PhotoExif::thumbnail(strPath);
    if (byteThumb.isEmpty())
        return QImage();
    QBuffer buffer(&byteThumb);
    buffer.open(QIODevice::ReadOnly);
    const QSize thumbSize = QImageReader(&buffer).size();
    if (qMin(thumbSize.width(), thumbSize.height()) < nShortSide ||
        !RenditionMaker::sameShape(thumbSize, fullSize))
        return QImage();
    buffer.seek(0);
    return CCommonUtils::safeloadImage(&buffer, nShortSide, nullptr);
}
} // namespace

QImage ImageRendition::decode(const QString &strPath, int nShortSide, int *pOrientation,
                              QString *pReason)
{
    *pOrientation = 1;
    QString strMessage;
    const common::MessageCapture capture(
        [&strMessage](const QString &strReason) { strMessage = strReason; });
    QFile file(strPath);
    if (!file.open(QIODevice::ReadOnly)) {
        *pReason = QStringLiteral("cannot read the file: %1").arg(file.errorString());
        return QImage();
    }
    QImageReader reader(&file);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(false);
    if (!reader.canRead()) {
        *pReason = QStringLiteral("not a picture or video");
        return QImage();
    }
    const QSize declared = reader.size();
    if (declared.isValid() &&
        qint64(declared.width()) * declared.height() > CCommonUtils::kMaxImagePixels) {
        *pReason = QStringLiteral("picture too large (%1x%2)")
                       .arg(declared.width())
                       .arg(declared.height());
        return QImage();
    }
    PhotoExif exif;
    if (exif.loadFromFile(strPath))
        *pOrientation = exif.orientation();

    QImage image = usableThumbnail(strPath, declared, nShortSide);
    if (image.isNull()) {
        // A picture of common size is read whole in one go: the decoder then takes it
        // straight from memory, where read a few kilobytes at a time it cost thousands of
        // system calls a picture.
        file.seek(0);
        QByteArray byteWhole;
        if (file.size() <= kWholeReadBytes)
            byteWhole = file.readAll();
        if (byteWhole.size() == file.size() && !byteWhole.isEmpty()) {
            QBuffer buffer(&byteWhole);
            buffer.open(QIODevice::ReadOnly);
            image = CCommonUtils::safeloadImage(&buffer, nShortSide, nullptr);
        } else {
            file.seek(0);
            image = CCommonUtils::safeloadImage(&file, nShortSide, nullptr);
        }
    }
    if (image.isNull()) {
        *pReason = strMessage.isEmpty() ? QStringLiteral("damaged picture")
                                        : QStringLiteral("damaged picture: %1").arg(strMessage);
    }
    return image;
}
} // namespace cloud
