/*
 * Turns a camera RAW file into the picture its embedded preview holds, through one LibRaw object
 * per call, without developing the sensor data. decode() installs handlers that record LibRaw's
 * first complaint in a RawComplaint owned by the call, opens the file, and bounds the preview's
 * claimed length and pixels before unpack_thumb() and dcraw_make_mem_thumb() load it. A JPEG
 * preview goes through CCommonUtils::safeloadImage(); a bitmap preview goes through fromBitmap().
 * orientationOf() then maps LibRaw's flip to an EXIF orientation.
 */
#include "RawRendition.h"

#include "CCommonUtils.h"
#include "MessageCapture.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>

#include <libraw/libraw.h>

#include <climits>
#include <cstring>
#include <memory>

namespace cloud
{
namespace
{
// LibRaw prints its complaints to stderr unless given handlers; these keep the first one
// for the reason instead.
struct RawComplaint {
    // Stays empty until the first complaint; later complaints are ignored, so the reason names the
    // earliest fault.
    QString strText;
};

// A negative offset means the data ran out, not a damaged byte at a known place.
void onDataError(void *pUser, const char *, const int nOffset)
{
    auto *pComplaint = static_cast<RawComplaint *>(pUser);
    if (pComplaint->strText.isEmpty())
        pComplaint->strText = nOffset < 0 ? QStringLiteral("unexpected end of data")
                                          : QStringLiteral("damaged data at byte %1").arg(nOffset);
}

void onMemoryError(void *pUser, const char *, const char *pszWhere)
{
    auto *pComplaint = static_cast<RawComplaint *>(pUser);
    if (pComplaint->strText.isEmpty())
        pComplaint->strText =
            QStringLiteral("out of memory in %1").arg(QString::fromUtf8(pszWhere));
}

// Frees the preview with LibRaw's own call, on every return path of decode().
struct ThumbFree {
    void operator()(libraw_processed_image_t *p) const { LibRaw::dcraw_clear_mem(p); }
};

// An 8- or 16-bit RGB or grey bitmap preview, high bytes only.
QImage fromBitmap(const libraw_processed_image_t *pThumb)
{
    const int nWidth = pThumb->width;
    const int nHeight = pThumb->height;
    const int nColours = pThumb->colors;
    // Any depth other than 8 or 16 bits leaves nBytes at zero, and the check below rejects that
    // layout.
    const int nBytes = pThumb->bits == 16 ? 2 : pThumb->bits == 8 ? 1 : 0;
    // Checked before any pixels are allocated. For example, a 160×120 RGB preview at 8 bits needs
    // data_size of at least 160·120·3·1 = 57,600 bytes.
    if (nWidth <= 0 || nHeight <= 0 || nBytes == 0 || (nColours != 1 && nColours != 3) ||
        qint64(nWidth) * nHeight > CCommonUtils::kMaxImagePixels ||
        quint64(nWidth) * quint64(nHeight) * quint64(nColours * nBytes) > pThumb->data_size)
        return QImage();
    QImage image(nWidth, nHeight,
                 nColours == 3 ? QImage::Format_RGB888 : QImage::Format_Grayscale8);
    if (image.isNull())
        return QImage();
    // Counts samples, not bytes. For 100 pixels of RGB at 16 bits that is 300 samples and 600
    // input bytes per row, hence the extra factor nBytes on the input offset.
    const int nRowBytes = nWidth * nColours;
    for (int y = 0; y < nHeight; ++y) {
        const unsigned char *pIn = pThumb->data + qint64(y) * nRowBytes * nBytes;
        uchar *pOut = image.scanLine(y);
        if (nBytes == 1) {
            std::memcpy(pOut, pIn, size_t(nRowBytes));
        } else {
            // LibRaw hands 16-bit samples in the machine's byte order.
            const auto *pSamples = reinterpret_cast<const quint16 *>(pIn);
            // Keeps the high byte of each sample: 0xABCD becomes 0xAB.
            for (int i = 0; i < nRowBytes; ++i)
                pOut[i] = uchar(pSamples[i] >> 8);
        }
    }
    return image;
}
} // namespace

QImage RawRendition::decode(const QString &strPath, int nShortSide, int *pOrientation,
                            QString *pReason, bool *pIsRaw)
{
    *pOrientation = 1;
    // Cleared only when LibRaw rejects the format, so a TIFF caller falls back to Qt's readers
    // only then, not for a damaged RAW.
    if (pIsRaw)
        *pIsRaw = true;
    // LibRaw's object holds large tables: on the heap, not on a worker's small stack.
    auto raw = std::make_unique<LibRaw>(LIBRAW_OPTIONS_NONE);
    RawComplaint complaint;
    raw->set_dataerror_handler(onDataError, &complaint);
    raw->set_memerror_handler(onMemoryError, &complaint);
    // Prefers the handler's recorded complaint over LibRaw's generic text for the error code.
    const auto damaged = [&complaint](int nError) {
        return QStringLiteral("damaged RAW: %1")
            .arg(complaint.strText.isEmpty() ? QString::fromUtf8(libraw_strerror(nError))
                                             : complaint.strText);
    };
#ifdef _WIN32
    // Windows takes the UTF-16 path directly; elsewhere QFile::encodeName gives the local 8-bit
    // file name.
    int nError = raw->open_file(reinterpret_cast<const wchar_t *>(strPath.utf16()));
#else
    int nError = raw->open_file(QFile::encodeName(strPath).constData());
#endif
    if (nError == LIBRAW_FILE_UNSUPPORTED) {
        if (pIsRaw)
            *pIsRaw = false;
        *pReason = QStringLiteral("not a picture or video");
        return QImage();
    }
    if (nError != LIBRAW_SUCCESS) {
        *pReason = damaged(nError);
        return QImage();
    }
    const libraw_thumbnail_t &thumbnail = raw->imgdata.thumbnail;
    // The preview's length comes from the file: bounded by the file before LibRaw allocates it.
    const qint64 nFileSize = QFileInfo(strPath).size();
    if (thumbnail.tlength == 0) {
        *pReason = QStringLiteral("RAW file without a preview");
        return QImage();
    }
    // Widened to qint64 so that a large width times height cannot overflow before the pixel limit
    // is checked.
    if (qint64(thumbnail.tlength) > nFileSize ||
        qint64(thumbnail.twidth) * thumbnail.theight > CCommonUtils::kMaxImagePixels) {
        *pReason = QStringLiteral("damaged RAW: preview larger than the file allows");
        return QImage();
    }
    nError = raw->unpack_thumb();
    if (nError != LIBRAW_SUCCESS) {
        *pReason = nError == LIBRAW_NO_THUMBNAIL ? QStringLiteral("RAW file without a preview")
                                                 : damaged(nError);
        return QImage();
    }
    const std::unique_ptr<libraw_processed_image_t, ThumbFree> thumb(
        raw->dcraw_make_mem_thumb(&nError));
    if (!thumb) {
        *pReason = damaged(nError);
        return QImage();
    }
    QImage image;
    if (thumb->type == LIBRAW_IMAGE_JPEG) {
        // Wraps the preview's bytes without copying them; thumb owns the bytes and outlives the
        // buffer. The size is clamped to INT_MAX.
        QByteArray byteJpeg =
            QByteArray::fromRawData(reinterpret_cast<const char *>(thumb->data),
                                    int(qMin<quint64>(thumb->data_size, INT_MAX)));
        QBuffer buffer(&byteJpeg);
        buffer.open(QIODevice::ReadOnly);
        QString strMessage;
        // Each message replaces the previous one, so only the last message seen during the load
        // goes into the reason.
        const common::MessageCapture capture(
            [&strMessage](const QString &strReason) { strMessage = strReason; });
        image = CCommonUtils::safeloadImage(&buffer, nShortSide, nullptr);
        if (image.isNull()) {
            *pReason =
                QStringLiteral("damaged RAW preview%1")
                    .arg(strMessage.isEmpty() ? QString() : QStringLiteral(": ") + strMessage);
            return QImage();
        }
    } else {
        image = fromBitmap(thumb.get());
        if (image.isNull()) {
            *pReason = QStringLiteral("damaged RAW preview: unexpected bitmap layout");
            return QImage();
        }
    }
    *pOrientation = orientationOf(raw->imgdata.sizes.flip);
    return image;
}

int RawRendition::orientationOf(int nFlip)
{
    // Flip 3 is a half turn, 5 a quarter anticlockwise, 6 a quarter clockwise; the others add
    // mirrors.
    static constexpr int kOrientations[] = {1, 2, 4, 3, 5, 8, 6, 7};
    // The flip is the table's index: flip 6 gives 6, flip 5 gives 8, flip 3 gives 3, and flip 0 or
    // a value out of range gives 1.
    return nFlip >= 0 && nFlip < 8 ? kOrientations[nFlip] : 1;
}
} // namespace cloud
