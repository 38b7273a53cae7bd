#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

namespace cloud
{
/**
 * Makes the small upright picture (the "thumb file") shown for a photo, a video or an
 * attachment: HEIC/HEIF, QuickTime and MP4 videos (Live Photo halves included), camera RAW
 * and DNG through their embedded preview, the first page of a PDF, and every still format Qt
 * reads.
 *
 * The format is chosen by the file's content, never by its name. Damaged or hostile files
 * give a null image and a reason, never a crash or an unbounded decode: pictures over
 * CCommonUtils::kMaxImagePixels are refused before any pixel memory is allocated and a video
 * is read for a bounded number of packets. The libraries' own messages never reach the
 * terminal; the last one of a failed file goes into its reason.
 *
 * All functions may be called from several threads at once: every call uses its own decoders.
 */
class RenditionMaker
{
public:
    /** The short side of a rendition unless the caller asks for another. */
    static constexpr int kShortSide = 256;
    /** The JPEG quality renditions are written with. */
    static constexpr int kJpegQuality = 85;

    /** What a file's first bytes say it is. */
    enum class Format {
        Unknown, // nothing recognised: Qt's readers are still tried
        Image,   // JPEG, PNG, GIF, BMP, WebP
        Heif,    // HEIC, HEIF, AVIF
        Video,   // QuickTime, MP4, M4V, 3GP
        Raw,     // a camera RAW format that is not a TIFF (CR3, RAF, ORF, RW2, ...)
        Tiff,    // a TIFF structure: DNG and most camera RAW, or a plain TIFF
        Pdf,     // a PDF document: its first page
    };

    /**
     * The upright picture of the file at @p strPath, scaled down so that its short side is
     * @p nShortSide (a smaller picture keeps its size: nothing is scaled up). EXIF
     * orientations (mirrors included), HEIF transformations, a video's display matrix and a
     * RAW file's flip are applied. Returns a null image when the file cannot be made into a
     * picture; @p pReason (may be null) then receives a short reason for a person, such as
     * "not a picture or video", "damaged HEIF: ..." or "no video stream".
     */
    Q_REQUIRED_RESULT static QImage make(const QString &strPath, int nShortSide = kShortSide,
                                         QString *pReason = nullptr);

    /**
     * Writes @p image as a JPEG of quality kJpegQuality to @p strPath, replacing the file
     * there only once the new one is complete (a failed write leaves no partial file).
     * Transparent parts are laid on white. The file carries no EXIF orientation: its pixels
     * are already upright. Returns false, with @p pReason (may be null), when it cannot.
     */
    Q_REQUIRED_RESULT static bool writeJpeg(const QImage &image, const QString &strPath,
                                            QString *pReason = nullptr);

    /** Whether a file named @p strFileName is worth a rendition by its name: a picture, a
     *  video or a PDF. Other files (audio, text, archives) are not drawn at all, so that
     *  having no picture is no fault of theirs. */
    static bool isDrawnByName(const QString &strFileName);

    /** The format @p byteHead (the first bytes of a file; 64 are enough) shows. */
    static Format formatOf(const QByteArray &byteHead);

    /** @p size scaled so that its short side is @p nShortSide, keeping its shape; @p size
     *  itself when its short side is already that short or shorter. */
    static QSize fittedSize(const QSize &size, int nShortSide);

    /** @p image scaled smoothly to fittedSize(); the image itself when that is its size. */
    static QImage scaledToShortSide(const QImage &image, int nShortSide);

    /** Whether two sizes have the same shape, within 2 %, so that a thumbnail of one can
     *  stand for a picture of the other. */
    static bool sameShape(const QSize &first, const QSize &second);
};
} // namespace cloud
