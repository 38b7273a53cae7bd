#pragma once

#include <QImage>
#include <QString>

namespace cloud
{
/**
 * The camera RAW and DNG path of RenditionMaker, through LibRaw: the preview the camera
 * embedded (JPEG or bitmap), never the sensor data, which would take seconds to develop.
 * Safe to call from several threads at once: every call has its own LibRaw object.
 */
class RawRendition
{
public:
    /**
     * The embedded preview of @p strPath as stored, its short side @p nShortSide or more where
     * the preview allows; @p pOrientation receives the EXIF-numbered orientation LibRaw's flip
     * asks for. A null image, with @p pReason, when the file has no usable preview;
     * @p pIsRaw (may be null) is set false when LibRaw does not know the file's format at all.
     */
    static QImage decode(const QString &strPath, int nShortSide, int *pOrientation,
                         QString *pReason, bool *pIsRaw = nullptr);

    /** The orientation (1 to 8, as EXIF numbers them) of LibRaw's flip value (0 to 7: bit 2
     *  transposes, bit 1 flips the rows, bit 0 the columns); 1 for any other value. */
    static int orientationOf(int nFlip);
};
} // namespace cloud
