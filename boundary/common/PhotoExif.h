#pragma once

#include "common_export.h"

#include <QString>

/**
 * Reads the EXIF orientation of one image file. Make one on the stack per file.
 */
class COMMON_EXPORT PhotoExif
{
public:
    PhotoExif();
    ~PhotoExif();

    /** Reads the file's orientation. Returns true when the file could be read as an image
     *  (with or without an orientation tag); false for a missing or unreadable file. */
    bool loadFromFile(const QString &strPath);

    /** The EXIF orientation tag (1 to 8), 1 when the file has none or an invalid value. */
    int orientation() const { return m_nOrientation; }

    /** The clockwise angle that makes the picture upright: orientation 3 → 180,
     *  6 → 90, 8 → 270; 0 for every other orientation. */
    int getRotateAngle() const;

private:
    int m_nOrientation = 1;
};
