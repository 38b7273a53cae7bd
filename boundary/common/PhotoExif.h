#pragma once

#include "common_export.h"

#include <QByteArray>
#include <QDateTime>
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

    /**
     * When a JPEG's picture was taken, from its EXIF block: DateTimeOriginal, else
     * DateTimeDigitized, else DateTime; with the zone of the matching OffsetTime tag when
     * there is one, else as local time. Invalid for a file without a readable date (or
     * not a JPEG). Reads at most the first 128 KiB.
     */
    static QDateTime dateTaken(const QString &strPath);
    /** As dateTaken(), from the first bytes of a file (at least kDateHeadBytes of it, or
     *  the whole file when it is shorter). */
    static QDateTime dateTakenFromHead(const QByteArray &byteHead);
    static constexpr qint64 kDateHeadBytes = 128 * 1024;

    /**
     * The thumbnail a JPEG carries in its EXIF block (the JPEG bytes of IFD1), stored in the
     * same orientation as the picture itself. Empty when the file is not a JPEG, has no
     * thumbnail, or the thumbnail's offsets lie outside the block. Reads at most the first
     * 128 KiB.
     */
    static QByteArray thumbnail(const QString &strPath);

private:
    int m_nOrientation = 1;
};
