#include "CCommonUtils.h"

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
    QImageReader reader(strPath);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(false);
    if (!reader.canRead())
        return QImage();
    // The declared size is read from the header, so a decompression bomb is refused
    // before any pixel memory is allocated.
    const QSize size = reader.size();
    if (size.isValid() && qint64(size.width()) * size.height() > kMaxImagePixels)
        return QImage();
    bool bReduced = false;
    if (nMinSide > 0 && size.isValid() && reader.format() == "jpeg") {
        for (int nDenominator : {8, 4, 2}) {
            if (size.width() / nDenominator >= nMinSide &&
                size.height() / nDenominator >= nMinSide) {
                // The decoder's own rounding (up), so no second scaling step follows.
                reader.setScaledSize(QSize((size.width() + nDenominator - 1) / nDenominator,
                                           (size.height() + nDenominator - 1) / nDenominator));
                bReduced = true;
                break;
            }
        }
    }
    QImage image;
    if (!reader.read(&image))
        return QImage();
    if (qint64(image.width()) * image.height() > kMaxImagePixels)
        return QImage();
    if (pFullSize)
        *pFullSize = bReduced ? size : image.size();
    return image;
}
