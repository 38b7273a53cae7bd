#pragma once

#include <QImage>
#include <QString>

namespace cloud
{
/**
 * The HEIC/HEIF path of RenditionMaker, through libheif. Uses the file's own thumbnail when it
 * is at least as large as needed, otherwise decodes the primary image; the file's
 * transformations (rotation, mirror, crop) are applied, so the result is upright. Safe to call
 * from several threads at once: every call has its own libheif context.
 */
class HeifRendition
{
public:
    /**
     * The upright picture of @p strPath scaled down to a short side of @p nShortSide (never
     * up). A null image, with @p pReason ("damaged HEIF: <libheif's message>", ...), when the
     * file cannot be decoded or is larger than the decode budget allows.
     */
    static QImage decode(const QString &strPath, int nShortSide, QString *pReason);
};
} // namespace cloud
