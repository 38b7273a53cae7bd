#include "HeifRendition.h"

#include "CCommonUtils.h"
#include "MessageCapture.h"
#include "RenditionMaker.h"

#include <QFile>

#include <libheif/heif.h>

#include <memory>
#include <mutex>
#include <vector>

namespace cloud
{
namespace
{
// libheif reads through these callbacks rather than opening the path itself, so that the
// path's encoding is Qt's business on every platform.
int64_t heifPosition(void *pUser)
{
    return static_cast<QFile *>(pUser)->pos();
}

int heifRead(void *pData, size_t nSize, void *pUser)
{
    auto *pFile = static_cast<QFile *>(pUser);
    return pFile->read(static_cast<char *>(pData), qint64(nSize)) == qint64(nSize) ? 0 : 1;
}

int heifSeek(int64_t nPosition, void *pUser)
{
    return static_cast<QFile *>(pUser)->seek(nPosition) ? 0 : 1;
}

heif_reader_grow_status heifWaitForSize(int64_t nTargetSize, void *pUser)
{
    return nTargetSize > static_cast<QFile *>(pUser)->size()
               ? heif_reader_grow_status_size_beyond_eof
               : heif_reader_grow_status_size_reached;
}

const heif_reader kReader = {1, heifPosition, heifRead, heifSeek, heifWaitForSize};

struct ContextFree {
    void operator()(heif_context *p) const { heif_context_free(p); }
};
struct HandleRelease {
    void operator()(heif_image_handle *p) const { heif_image_handle_release(p); }
};
struct ImageRelease {
    void operator()(heif_image *p) const { heif_image_release(p); }
};
struct OptionsFree {
    void operator()(heif_decoding_options *p) const { heif_decoding_options_free(p); }
};
using Handle = std::unique_ptr<heif_image_handle, HandleRelease>;

QString damaged(const heif_error &error)
{
    return QStringLiteral("damaged HEIF: %1")
        .arg(common::MessageCapture::shortReason(QString::fromUtf8(error.message)));
}

QSize sizeOf(const heif_image_handle *pHandle)
{
    return QSize(heif_image_handle_get_width(pHandle), heif_image_handle_get_height(pHandle));
}

// What decoding an image of @p size takes: libheif holds the planes and the RGB result.
bool withinBudget(const QSize &size)
{
    const qint64 nPixels = qint64(size.width()) * size.height();
    return size.width() > 0 && size.height() > 0 && nPixels <= CCommonUtils::kMaxImagePixels &&
           nPixels * 4 <= CCommonUtils::kMaxDecodeBytes;
}

// The smallest thumbnail that is still large enough and has the picture's shape; else,
// when the primary image is over the budget, the largest one there is. "Large enough" allows
// a sixteenth less than asked: a phone's 320x240 thumbnail serves a 256-pixel rendition, where
// decoding the 12-megapixel picture instead costs half a second and 100 MB.
Handle chooseThumbnail(heif_image_handle *pPrimary, int nShortSide, bool bPrimaryTooLarge)
{
    const int nCount = heif_image_handle_get_number_of_thumbnails(pPrimary);
    if (nCount <= 0 || nCount > 64)
        return Handle();
    std::vector<heif_item_id> vecIds(size_t(nCount), 0);
    heif_image_handle_get_list_of_thumbnail_IDs(pPrimary, vecIds.data(), nCount);
    const QSize primarySize = sizeOf(pPrimary);
    heif_item_id nLarge = 0, nLargest = 0; // the smallest one large enough, the largest one
    int nLargeShort = 0, nLargestShort = 0;
    for (heif_item_id nId : vecIds) {
        heif_image_handle *pThumb = nullptr;
        if (heif_image_handle_get_thumbnail(pPrimary, nId, &pThumb).code != heif_error_Ok)
            continue;
        const Handle thumb(pThumb);
        const QSize size = sizeOf(thumb.get());
        if (!withinBudget(size) || !RenditionMaker::sameShape(size, primarySize))
            continue;
        const int nShort = qMin(size.width(), size.height());
        if (nShort * 16 >= nShortSide * 15 && (nLargeShort == 0 || nShort < nLargeShort)) {
            nLarge = nId;
            nLargeShort = nShort;
        }
        if (nShort > nLargestShort) {
            nLargest = nId;
            nLargestShort = nShort;
        }
    }
    const int nChosenShort = nLargeShort > 0 ? nLargeShort : bPrimaryTooLarge ? nLargestShort : 0;
    if (nChosenShort == 0)
        return Handle();
    heif_image_handle *pChosen = nullptr;
    heif_image_handle_get_thumbnail(pPrimary, nLargeShort > 0 ? nLarge : nLargest, &pChosen);
    return Handle(pChosen);
}
} // namespace

QImage HeifRendition::decode(const QString &strPath, int nShortSide, QString *pReason)
{
#if LIBHEIF_NUMERIC_VERSION >= ((1 << 24) | (13 << 16))
    // Registers the decoders built as plugins; counted, and never undone, since other parts
    // of the host may use libheif too.
    static std::once_flag s_initialised;
    std::call_once(s_initialised, [] { heif_init(nullptr); });
#endif

    QFile file(strPath);
    if (!file.open(QIODevice::ReadOnly)) {
        *pReason = QStringLiteral("cannot read the file: %1").arg(file.errorString());
        return QImage();
    }
    std::unique_ptr<heif_context, ContextFree> context(heif_context_alloc());
    // The pool decodes several files at once: one thread per file is enough.
    heif_context_set_max_decoding_threads(context.get(), 0);
    heif_error error = heif_context_read_from_reader(context.get(), &kReader, &file, nullptr);
    if (error.code != heif_error_Ok) {
        *pReason = damaged(error);
        return QImage();
    }
    heif_image_handle *pPrimary = nullptr;
    error = heif_context_get_primary_image_handle(context.get(), &pPrimary);
    if (error.code != heif_error_Ok) {
        *pReason = damaged(error);
        return QImage();
    }
    const Handle primary(pPrimary);
    const QSize primarySize = sizeOf(pPrimary);
    const bool bPrimaryTooLarge = !withinBudget(primarySize);
    const Handle thumb = chooseThumbnail(pPrimary, nShortSide, bPrimaryTooLarge);
    if (bPrimaryTooLarge && !thumb) {
        *pReason = QStringLiteral("HEIF picture too large (%1x%2)")
                       .arg(primarySize.width())
                       .arg(primarySize.height());
        return QImage();
    }
    const heif_image_handle *pChosen = thumb ? thumb.get() : pPrimary;

    const bool bAlpha = heif_image_handle_has_alpha_channel(pChosen) != 0;
    std::unique_ptr<heif_decoding_options, OptionsFree> options(heif_decoding_options_alloc());
    options->convert_hdr_to_8bit = 1;
    heif_image *pImage = nullptr;
    error = heif_decode_image(pChosen, &pImage, heif_colorspace_RGB,
                              bAlpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB,
                              options.get());
    const std::unique_ptr<heif_image, ImageRelease> image(pImage);
    if (error.code != heif_error_Ok || !pImage) {
        *pReason = damaged(error);
        return QImage();
    }
    int nStride = 0;
    const uint8_t *pPlane =
        heif_image_get_plane_readonly(pImage, heif_channel_interleaved, &nStride);
    const int nWidth = heif_image_get_width(pImage, heif_channel_interleaved);
    const int nHeight = heif_image_get_height(pImage, heif_channel_interleaved);
    const int nBits = heif_image_get_bits_per_pixel(pImage, heif_channel_interleaved);
    if (!pPlane || nWidth <= 0 || nHeight <= 0 || nBits != (bAlpha ? 32 : 24) ||
        nStride < nWidth * nBits / 8) {
        *pReason = QStringLiteral("damaged HEIF: unexpected pixel layout");
        return QImage();
    }
    // A view of libheif's pixels, scaled (or copied) before they are released.
    const QImage view(pPlane, nWidth, nHeight, nStride,
                      bAlpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    const QImage scaled = RenditionMaker::scaledToShortSide(view, nShortSide);
    return scaled.size() == view.size() ? view.copy() : scaled;
}
} // namespace cloud
