#include "RenditionMaker.h"

#include "HeifRendition.h"
#include "ImageRendition.h"
#include "PdfRendition.h"
#include "RawRendition.h"
#include "UprightRotation.h"
#include "VideoRendition.h"

#include "FileFilterConfiguration.h"

#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QTemporaryFile>

#include <cmath>
#include <filesystem>
#include <system_error>

namespace cloud
{
namespace
{
// ISO base media files (HEIF and MP4 alike) name what they are in the brands of their
// first box: the major brand, then the compatible ones.
QList<QByteArray> brandsOf(const QByteArray &byteHead)
{
    QList<QByteArray> listBrands;
    if (byteHead.size() < 12 || byteHead.mid(4, 4) != "ftyp")
        return listBrands;
    const quint32 nBoxSize =
        (quint32(quint8(byteHead.at(0))) << 24) | (quint32(quint8(byteHead.at(1))) << 16) |
        (quint32(quint8(byteHead.at(2))) << 8) | quint32(quint8(byteHead.at(3)));
    const int nEnd = int(qMin<quint32>(nBoxSize, quint32(byteHead.size())));
    listBrands.append(byteHead.mid(8, 4));
    for (int nAt = 16; nAt + 4 <= nEnd; nAt += 4)
        listBrands.append(byteHead.mid(nAt, 4));
    return listBrands;
}

// "BM" alone starts many texts; a bitmap also names the size of its header (offset 14).
bool isBitmap(const QByteArray &byteHead)
{
    if (byteHead.size() < 18 || !byteHead.startsWith("BM"))
        return false;
    const int nHeader = quint8(byteHead.at(14)) | (quint8(byteHead.at(15)) << 8);
    return byteHead.at(16) == 0 && byteHead.at(17) == 0 &&
           QList<int>{12, 40, 52, 56, 64, 108, 124}.contains(nHeader);
}

// Transparent parts on white: JPEG has no alpha, and Qt would otherwise drop it to black.
QImage opaqueOnWhite(const QImage &image)
{
    if (!image.hasAlphaChannel())
        return image.convertToFormat(QImage::Format_RGB32);
    const QImage premultiplied = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage opaque(premultiplied.size(), QImage::Format_RGB32);
    for (int y = 0; y < premultiplied.height(); ++y) {
        const QRgb *pIn = reinterpret_cast<const QRgb *>(premultiplied.constScanLine(y));
        QRgb *pOut = reinterpret_cast<QRgb *>(opaque.scanLine(y));
        for (int x = 0; x < premultiplied.width(); ++x) {
            const int nClear = 255 - qAlpha(pIn[x]);
            pOut[x] = qRgb(qRed(pIn[x]) + nClear, qGreen(pIn[x]) + nClear, qBlue(pIn[x]) + nClear);
        }
    }
    return opaque;
}

void setReason(QString *pReason, const QString &strReason)
{
    if (pReason)
        *pReason = strReason;
}
} // namespace

bool RenditionMaker::isDrawnByName(const QString &strFileName)
{
    const QFileInfo name(strFileName);
    const int nType = FileFilterConfiguration::instance()->getFileType(name.fileName());
    return nType == FileFilterConfiguration::Image || nType == FileFilterConfiguration::Video ||
           name.suffix().compare(QLatin1String("pdf"), Qt::CaseInsensitive) == 0;
}

RenditionMaker::Format RenditionMaker::formatOf(const QByteArray &byteHead)
{
    const auto startsWith = [&byteHead](const char *pszMagic, int nLength) {
        return byteHead.startsWith(QByteArray::fromRawData(pszMagic, nLength));
    };
    if (startsWith("\xff\xd8\xff", 3) || startsWith("\x89PNG\r\n\x1a\n", 8) ||
        startsWith("GIF87a", 6) || startsWith("GIF89a", 6) || isBitmap(byteHead) ||
        (startsWith("RIFF", 4) && byteHead.mid(8, 4) == "WEBP"))
        return Format::Image;
    // Olympus and Panasonic RAW files start like a TIFF with their own magic number.
    if (startsWith("IIRO", 4) || startsWith("IIRS", 4) || startsWith("MMOR", 4) ||
        startsWith("IIU\0", 4) || startsWith("FUJIFILMCCD-RAW", 15) || startsWith("FOVb", 4) ||
        startsWith("\0MRM", 4) ||
        (startsWith("II\x1a\0\0\0", 6) && byteHead.mid(6, 8) == "HEAPCCDR"))
        return Format::Raw;
    if (startsWith("II*\0", 4) || startsWith("MM\0*", 4))
        return Format::Tiff;
    if (startsWith("%PDF-", 5))
        return Format::Pdf;
    const QList<QByteArray> listBrands = brandsOf(byteHead);
    if (!listBrands.isEmpty()) {
        static const QList<QByteArray> kHeifBrands = {"heic", "heix", "hevc", "hevx", "heim",
                                                      "heis", "hevm", "hevs", "mif1", "msf1",
                                                      "mif2", "avif", "avis"};
        if (listBrands.first() == "crx ")
            return Format::Raw;
        if (kHeifBrands.contains(listBrands.first()))
            return Format::Heif;
        // A video may list "mif1" among its brands only if it also holds still images;
        // the major brand decides above, the compatible ones only for unknown major brands.
        for (const QByteArray &byteBrand : listBrands) {
            if (byteBrand == "heic" || byteBrand == "mif1")
                return Format::Heif;
        }
        return Format::Video;
    }
    // QuickTime files older than the ftyp box start with one of these.
    static const QList<QByteArray> kQuickTimeBoxes = {"moov", "mdat", "wide",
                                                      "free", "skip", "pnot"};
    if (byteHead.size() >= 8 && kQuickTimeBoxes.contains(byteHead.mid(4, 4)))
        return Format::Video;
    return Format::Unknown;
}

QImage RenditionMaker::make(const QString &strPath, int nShortSide, QString *pReason)
{
    setReason(pReason, QString());
    if (nShortSide <= 0) {
        setReason(pReason, QStringLiteral("no rendition size"));
        return QImage();
    }
    QFile file(strPath);
    if (strPath.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        setReason(pReason, QStringLiteral("cannot read the file: %1").arg(file.errorString()));
        return QImage();
    }
    const Format format = formatOf(file.read(64));
    file.close();

    QString strReason;
    int nOrientation = 1;
    QImage image;
    switch (format) {
    case Format::Heif:
        image = HeifRendition::decode(strPath, nShortSide, &strReason);
        break;
    case Format::Pdf:
        image = PdfRendition::decode(strPath, nShortSide, &strReason);
        break;
    case Format::Video:
        image = VideoRendition::decode(strPath, nShortSide, &nOrientation, &strReason);
        break;
    case Format::Raw:
        image = RawRendition::decode(strPath, nShortSide, &nOrientation, &strReason);
        break;
    case Format::Tiff: {
        bool bIsRaw = true;
        image = RawRendition::decode(strPath, nShortSide, &nOrientation, &strReason, &bIsRaw);
        // A TIFF that LibRaw does not know is an ordinary picture, or a damaged one.
        if (!bIsRaw) {
            image = ImageRendition::decode(strPath, nShortSide, &nOrientation, &strReason);
            if (image.isNull())
                strReason = QStringLiteral("damaged RAW or TIFF");
        }
        break;
    }
    case Format::Image:
    case Format::Unknown:
        image = ImageRendition::decode(strPath, nShortSide, &nOrientation, &strReason);
        if (image.isNull() && format == Format::Unknown)
            strReason = QStringLiteral("not a picture or video");
        break;
    }
    if (image.isNull()) {
        setReason(pReason,
                  strReason.isEmpty() ? QStringLiteral("not a picture or video") : strReason);
        return QImage();
    }
    // Scaled before it is turned: turning the small picture is the cheaper order.
    image = scaledToShortSide(image, nShortSide);
    rotateUpright(image, nOrientation);
    return image;
}

bool RenditionMaker::writeJpeg(const QImage &image, const QString &strPath, QString *pReason)
{
    setReason(pReason, QString());
    if (image.isNull()) {
        setReason(pReason, QStringLiteral("no picture to write"));
        return false;
    }
    // Written beside its name and renamed over it once whole, as QSaveFile does, but not synced
    // to disk: an entry is a cache's, checked whole (its JPEG markers) before it is reused and
    // made again otherwise, and a sync for each of thousands of small files kept a worker
    // waiting on the disk while its core idled.
    QTemporaryFile file(strPath + QStringLiteral(".XXXXXX.part"));
    if (!file.open()) {
        setReason(pReason, QStringLiteral("cannot write %1: %2").arg(strPath, file.errorString()));
        return false;
    }
    QImageWriter writer(&file, "jpeg");
    writer.setQuality(kJpegQuality);
    if (!writer.write(opaqueOnWhite(image))) {
        setReason(pReason,
                  QStringLiteral("cannot write %1: %2").arg(strPath, writer.errorString()));
        return false;
    }
    file.close();
    if (file.error() != QFileDevice::NoError) {
        setReason(pReason, QStringLiteral("cannot write %1: %2").arg(strPath, file.errorString()));
        return false;
    }
    std::error_code error;
    std::filesystem::rename(std::filesystem::u8path(file.fileName().toStdString()),
                            std::filesystem::u8path(strPath.toStdString()), error);
    if (error) {
        setReason(pReason, QStringLiteral("cannot write %1: %2")
                               .arg(strPath, QString::fromStdString(error.message())));
        return false;
    }
    // Renamed: nothing is left to remove.
    file.setAutoRemove(false);
    return true;
}

QSize RenditionMaker::fittedSize(const QSize &size, int nShortSide)
{
    const int nShort = qMin(size.width(), size.height());
    if (nShortSide <= 0 || nShort <= nShortSide)
        return size;
    const auto scaled = [&](int nSide) {
        return qMax(1, int(std::lround(double(nSide) * nShortSide / nShort)));
    };
    return size.width() == nShort ? QSize(nShortSide, scaled(size.height()))
                                  : QSize(scaled(size.width()), nShortSide);
}

QImage RenditionMaker::scaledToShortSide(const QImage &image, int nShortSide)
{
    const QSize target = fittedSize(image.size(), nShortSide);
    if (image.isNull() || target == image.size())
        return image;
    return image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

bool RenditionMaker::sameShape(const QSize &first, const QSize &second)
{
    if (first.isEmpty() || second.isEmpty())
        return false;
    const double dFirst = double(first.width()) / first.height();
    const double dSecond = double(second.width()) / second.height();
    return std::abs(dFirst - dSecond) <= 0.02 * dSecond;
}
} // namespace cloud
