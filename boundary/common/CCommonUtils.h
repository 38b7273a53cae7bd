#pragma once

#include "common_export.h"

#include <QDateTime>
#include <QImage>
#include <QString>

class QIODevice;
class QImageReader;

/**
 * Small helpers shared by the recovery modules: display texts for date-times and a safe
 * image loader. All functions are static, stateless and safe to call from any thread.
 */
class COMMON_EXPORT CCommonUtils
{
public:
    /** The date-time as "yyyy-MM-dd hh:mm" when @p bShowTime is true, as "yyyy-MM-dd"
     *  otherwise; an empty text for an invalid date-time. */
    static QString datetimeToMinute(const QDateTime &dateTime, bool bShowTime);

    /** As datetimeToMinute(), but a date that carries no year leaves the year out
     *  ("MM-dd hh:mm" / "MM-dd"). Apple stores year-less dates (birthdays, anniversaries)
     *  with the year 1604. */
    static QString datetimeToMinuteCheckNoYear(const QDateTime &dateTime, bool bShowTime);

    /** The year Apple writes into dates that have none. */
    static constexpr int kNoYear = 1604;

    /**
     * Loads an image file, choosing the decoder by the content, not by the file name.
     * Returns a null image when the file cannot be read or decoded, when it declares no
     * size or one beyond kMaxImagePixels, or when decoding it would take more than
     * kMaxDecodeBytes (all checked before any pixel memory is allocated). A JPEG over that
     * budget is decoded at the reduced scale that fits it. Never crashes on a damaged file.
     */
    static QImage safeloadImage(const QString &strPath);

    /**
     * As safeloadImage(), but a JPEG may be decoded at a reduced scale (1/2, 1/4 or 1/8,
     * which the decoder does cheaply) as long as both sides stay at least @p nMinSide
     * pixels (or further, to fit kMaxDecodeBytes); other formats decode in full. @p pFullSize (may
     * be null) receives the size the file declares, also when the image was reduced; an invalid
     * size when the file cannot be read.
     */
    static QImage safeloadImage(const QString &strPath, int nMinSide, QSize *pFullSize);

    /**
     * As safeloadImage(strPath, nMinSide, pFullSize), for an image held by @p pDevice (for
     * example one embedded in another file), read from its current position. The decoders'
     * own messages are emitted as Qt messages: a caller that wants them kept off the terminal
     * holds a common::MessageCapture around the call.
     */
    static QImage safeloadImage(QIODevice *pDevice, int nMinSide, QSize *pFullSize);

    /** The largest image safeloadImage() decodes, in pixels (200 megapixels). */
    static constexpr qint64 kMaxImagePixels = 200LL * 1000 * 1000;
    /** The most memory one decode may take (256 MiB: 64 megapixels of four bytes). */
    static constexpr qint64 kMaxDecodeBytes = 256LL * 1024 * 1024;

private:
    static QImage loadFromReader(QImageReader &reader, int nMinSide, QSize *pFullSize);
};
