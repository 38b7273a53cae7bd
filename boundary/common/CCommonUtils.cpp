#include "CCommonUtils.h"

#include "Log.h"
#include "MessageCapture.h"

#include <QImageReader>

namespace
{
QString formatDateTime(const QDateTime &dateTime, bool bShowTime, bool bWithYear)
{
    if (!dateTime.isValid())
        return QString();
    QString strFormat = bWithYear ? QStringLiteral("yyyy-MM-dd") : QStringLiteral("MM-dd");
    if (bShowTime)
        strFormat += QStringLiteral(" hh:mm");
    return dateTime.toString(strFormat);
}

// Four bytes a pixel: what the decoders allocate for a colour image.
qint64 decodedBytes(const QSize &size, int nDenominator)
{
    const qint64 nWidth = (size.width() + nDenominator - 1) / nDenominator;
    const qint64 nHeight = (size.height() + nDenominator - 1) / nDenominator;
    return nWidth * nHeight * 4;
}
} // namespace

QString CCommonUtils::datetimeToMinute(const QDateTime &dateTime, bool bShowTime)
{
    return formatDateTime(dateTime, bShowTime, true);
}

QString CCommonUtils::datetimeToMinuteCheckNoYear(const QDateTime &dateTime, bool bShowTime)
{
    return formatDateTime(dateTime, bShowTime, dateTime.date().year() != kNoYear);
}

QImage CCommonUtils::safeloadImage(const QString &strPath)
{
    return safeloadImage(strPath, 0, nullptr);
}

QImage CCommonUtils::safeloadImage(const QString &strPath, int nMinSide, QSize *pFullSize)
{
    if (pFullSize)
        *pFullSize = QSize();
    // No file named: nothing to read (and no warning from the file engine).
    if (strPath.isEmpty())
        return QImage();
    // The decoders' complaints ("Corrupt JPEG data", "libpng error") would reach the
    // terminal without the file's name: they go to the log with it instead.
    const common::MessageCapture capture([&strPath](const QString &strReason) {
        Log("IMAGE", 2, "%s: %s", qUtf8Printable(strPath), qUtf8Printable(strReason));
    });
    QImageReader reader(strPath);
    return loadFromReader(reader, nMinSide, pFullSize);
}

QImage CCommonUtils::safeloadImage(QIODevice *pDevice, int nMinSide, QSize *pFullSize)
{
    if (pFullSize)
        *pFullSize = QSize();
    if (!pDevice)
        return QImage();
    QImageReader reader(pDevice);
    return loadFromReader(reader, nMinSide, pFullSize);
}

QImage CCommonUtils::loadFromReader(QImageReader &reader, int nMinSide, QSize *pFullSize)
{
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(false);
    if (!reader.canRead())
        return QImage();
    // The declared size is read from the header, so a decompression bomb is refused
    // before any pixel memory is allocated. Without a declared size the memory a decode
    // takes cannot be bounded, so such a file is not decoded at all.
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        return QImage();
    const qint64 nPixels = qint64(size.width()) * size.height();
    if (nPixels > kMaxImagePixels)
        return QImage();
    int nDenominator = 1;
    if (reader.format() == "jpeg") {
        // As much reduction as the caller allows, then as much as the budget needs.
        for (int nCandidate : {8, 4, 2}) {
            if (nMinSide > 0 && size.width() / nCandidate >= nMinSide &&
                size.height() / nCandidate >= nMinSide) {
                nDenominator = nCandidate;
                break;
            }
        }
        while (nDenominator < 8 && decodedBytes(size, nDenominator) > kMaxDecodeBytes)
            nDenominator *= 2;
    }
    if (decodedBytes(size, nDenominator) > kMaxDecodeBytes)
        return QImage();
    if (nDenominator > 1) {
        // The decoder's own rounding (up), so no second scaling step follows.
        reader.setScaledSize(QSize((size.width() + nDenominator - 1) / nDenominator,
                                   (size.height() + nDenominator - 1) / nDenominator));
    }
    QImage image;
    if (!reader.read(&image))
        return QImage();
    if (qint64(image.width()) * image.height() > kMaxImagePixels)
        return QImage();
    if (pFullSize)
        *pFullSize = nDenominator > 1 ? size : image.size();
    return image;
}
