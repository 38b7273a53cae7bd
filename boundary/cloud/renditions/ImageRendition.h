#pragma once

#include <QImage>
#include <QString>

namespace cloud
{
/**
 * The still-image path of RenditionMaker: JPEG and every other format Qt reads. Uses the
 * JPEG's EXIF thumbnail when it is at least as large as needed and has the picture's shape,
 * otherwise decodes the file itself at the cheapest reduced scale that is still large enough.
 * Safe to call from several threads at once.
 */
class ImageRendition
{
public:
    /**
     * The picture of @p strPath as stored (not yet turned), its short side @p nShortSide or
     * more where the file allows; @p pOrientation receives the EXIF orientation that makes it
     * upright (1 when none). A null image, with @p pReason, when the file cannot be read.
     */
    static QImage decode(const QString &strPath, int nShortSide, int *pOrientation,
                         QString *pReason);
};
} // namespace cloud
