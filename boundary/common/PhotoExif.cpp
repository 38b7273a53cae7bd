/*
 * Reads photo metadata: the orientation comes from Qt's image reader, while the date taken and the
 * embedded thumbnail come from walking the EXIF TIFF structure in a JPEG's first bytes. exifOf()
 * cuts the TIFF block out of its APP1 segment, TiffBlock answers bounded reads of its directories
 * and entries, and dateTaken() and thumbnail() combine the two. An out-of-range read yields 0,
 * which callers treat as an absent value.
 */
#include "PhotoExif.h"

#include <QFile>
#include <QImageIOHandler>
#include <QImageReader>

PhotoExif::PhotoExif() = default;
PhotoExif::~PhotoExif() = default;

bool PhotoExif::loadFromFile(const QString &strPath)
{
    // Reset first, so a failed load leaves orientation 1, the unrotated value.
    m_nOrientation = 1;
    if (strPath.isEmpty())
        return false;
    QImageReader reader(strPath);
    reader.setDecideFormatFromContent(true);
    if (!reader.canRead())
        return false;
    // Qt's image plugins parse the EXIF block (JPEG, and PNG/HEIF where the plugin
    // supports it) and expose the orientation as a transformation.
    switch (int(reader.transformation())) {
    case QImageIOHandler::TransformationMirror:
        m_nOrientation = 2;
        break;
    case QImageIOHandler::TransformationRotate180:
        m_nOrientation = 3;
        break;
    case QImageIOHandler::TransformationFlip:
        m_nOrientation = 4;
        break;
    case QImageIOHandler::TransformationFlipAndRotate90:
        m_nOrientation = 5;
        break;
    case QImageIOHandler::TransformationRotate90:
        m_nOrientation = 6;
        break;
    case QImageIOHandler::TransformationMirrorAndRotate90:
        m_nOrientation = 7;
        break;
    case QImageIOHandler::TransformationRotate270:
        m_nOrientation = 8;
        break;
    default:
        m_nOrientation = 1;
        break;
    }
    return true;
}

int PhotoExif::getRotateAngle() const
{
    // Only the pure rotations give an angle. Mirrored orientations 2, 4, 5 and 7 give 0, the same
    // as 1.
    switch (m_nOrientation) {
    case 3:
        return 180;
    case 6:
        return 90;
    case 8:
        return 270;
    default:
        return 0;
    }
}

namespace
{
// A TIFF structure inside an EXIF block; every read is checked against its end.
class TiffBlock
{
public:
    // The byte order comes from the first two bytes: "II" reads little-endian and anything else
    // reads big-endian.
    explicit TiffBlock(const QByteArray &byteData)
        : m_byteData(byteData), m_bLittle(byteData.startsWith("II"))
    {
    }
    bool valid() const
    {
        return m_byteData.size() >= 8 &&
               (m_byteData.startsWith("II") || m_byteData.startsWith("MM"));
    }
    quint32 read(int nOffset, int nBytes) const
    {
        // Written as nOffset > size - nBytes so the bound check cannot overflow. An out-of-range
        // read returns 0.
        if (nOffset < 0 || nOffset > m_byteData.size() - nBytes)
            return 0;
        quint32 nValue = 0;
        for (int i = 0; i < nBytes; ++i) {
            // Bytes are added most significant first, so for little-endian the loop walks them
            // backwards. For example, bytes 01 02 give 0x0201 in "II" order and 0x0102 in "MM"
            // order.
            const quint32 nByte = quint8(m_byteData.at(nOffset + (m_bLittle ? nBytes - 1 - i : i)));
            nValue = (nValue << 8) | nByte;
        }
        return nValue;
    }
    // The ASCII value of @p nTag in the directory at @p nDirectory; empty when absent.
    QByteArray text(quint32 nDirectory, quint16 nTag) const
    {
        const quint32 nEntry = entry(nDirectory, nTag);
        if (!nEntry || read(int(nEntry) + 2, 2) != 2)
            return QByteArray();
        const quint32 nCount = read(int(nEntry) + 4, 4);
        if (nCount == 0 || nCount > 64)
            return QByteArray();
        // Values of up to four bytes sit inside the entry itself at +8; longer values lie at the
        // offset stored there. Texts over 64 bytes are refused.
        const quint32 nAt = nCount <= 4 ? nEntry + 8 : read(int(nEntry) + 8, 4);
        if (nAt > quint32(m_byteData.size()) || nCount > quint32(m_byteData.size()) - nAt)
            return QByteArray();
        return m_byteData.mid(int(nAt), int(nCount)).split('\0').first().trimmed();
    }
    quint32 pointer(quint32 nDirectory, quint16 nTag) const
    {
        const quint32 nEntry = entry(nDirectory, nTag);
        return nEntry ? read(int(nEntry) + 8, 4) : 0;
    }
    quint32 firstDirectory() const { return read(4, 4); }
    quint32 nextDirectory(quint32 nDirectory) const
    {
        if (nDirectory == 0 || nDirectory > quint32(m_byteData.size()))
            return 0;
        const quint32 nEntries = read(int(nDirectory), 2);
        // The next-directory offset follows the entries. For example, a directory at 8 with 3
        // entries keeps it at 8 + 2 + 36 = 46.
        return read(int(nDirectory + 2 + 12 * nEntries), 4);
    }
    // The LONG (or SHORT) value of @p nTag in the directory at @p nDirectory; 0 when absent.
    quint32 number(quint32 nDirectory, quint16 nTag) const
    {
        const quint32 nEntry = entry(nDirectory, nTag);
        if (!nEntry)
            return 0;
        const quint32 nType = read(int(nEntry) + 2, 2);
        // A type other than 3 or 4 gives 0, the same as an absent tag.
        return nType == 3 ? read(int(nEntry) + 8, 2) : nType == 4 ? read(int(nEntry) + 8, 4) : 0;
    }
    QByteArray bytes(quint32 nOffset, quint32 nLength) const
    {
        if (nLength == 0 || nOffset > quint32(m_byteData.size()) ||
            nLength > quint32(m_byteData.size()) - nOffset)
            return QByteArray();
        return m_byteData.mid(int(nOffset), int(nLength));
    }

private:
    quint32 entry(quint32 nDirectory, quint16 nTag) const
    {
        if (nDirectory == 0 || nDirectory > quint32(m_byteData.size()))
            return 0;
        const quint32 nEntries = read(int(nDirectory), 2);
        // Each entry is 12 bytes and follows the 2-byte count. The scan stops after 512 entries or
        // where an entry would run past the block.
        for (quint32 i = 0; i < nEntries && i < 512; ++i) {
            const quint32 nEntry = nDirectory + 2 + 12 * i;
            if (nEntry + 12 > quint32(m_byteData.size()))
                return 0;
            if (read(int(nEntry), 2) == nTag)
                return nEntry;
        }
        return 0;
    }

    QByteArray m_byteData;
    bool m_bLittle;
};

// The TIFF structure of the first EXIF APP1 segment of a JPEG; empty when none.
QByteArray exifOf(const QByteArray &byteHead)
{
    if (!byteHead.startsWith("\xff\xd8"))
        return QByteArray();
    int nAt = 2;
    while (nAt + 4 <= byteHead.size() && quint8(byteHead.at(nAt)) == 0xff) {
        const int nMarker = quint8(byteHead.at(nAt + 1));
        // The segment length is big-endian and counts its own two bytes, so the next marker lies
        // at nAt + 2 + nLength.
        const int nLength = (quint8(byteHead.at(nAt + 2)) << 8) | quint8(byteHead.at(nAt + 3));
        // The walk ends at marker 0xda, or at a length below 2, which could not move it forward.
        if (nMarker == 0xda || nLength < 2)
            break;
        if (nMarker == 0xe1 && byteHead.mid(nAt + 4, 6) == QByteArray("Exif\0\0", 6))
            return byteHead.mid(nAt + 10, nLength - 8);
        nAt += 2 + nLength;
    }
    return QByteArray();
}

QDateTime exifDate(const QByteArray &byteDate, const QByteArray &byteOffset)
{
    QDateTime dateTime =
        QDateTime::fromString(QString::fromLatin1(byteDate), QStringLiteral("yyyy:MM:dd HH:mm:ss"));
    if (!dateTime.isValid())
        return QDateTime();
    // "+02:00": the zone the camera was set to.
    const QString strOffset = QString::fromLatin1(byteOffset);
    if (strOffset.size() == 6 &&
        (strOffset.at(0) == QLatin1Char('+') || strOffset.at(0) == QLatin1Char('-'))) {
        const QTime offset = QTime::fromString(strOffset.mid(1), QStringLiteral("HH:mm"));
        if (offset.isValid()) {
            // For example, "-05:30" gives 19800 seconds, applied as -19800. An offset that is not
            // six characters long or does not parse leaves the date in local time.
            const int nSeconds = (offset.hour() * 60 + offset.minute()) * 60;
            dateTime.setOffsetFromUtc(strOffset.at(0) == QLatin1Char('-') ? -nSeconds : nSeconds);
        }
    }
    return dateTime;
}
} // namespace

QDateTime PhotoExif::dateTaken(const QString &strPath)
{
    QFile file(strPath);
    if (strPath.isEmpty() || !file.open(QIODevice::ReadOnly))
        return QDateTime();
    return dateTakenFromHead(file.read(kDateHeadBytes));
}

QDateTime PhotoExif::dateTakenFromHead(const QByteArray &byteHead)
{
    const TiffBlock tiff(exifOf(byteHead));
    if (!tiff.valid())
        return QDateTime();
    const quint32 nIfd0 = tiff.firstDirectory();
    // The pointer found in the first directory leads to the directory that holds the original and
    // digitized dates. It is 0 when absent, which leaves those lookups empty.
    const quint32 nExifIfd = tiff.pointer(nIfd0, 0x8769);
    // DateTimeOriginal/OffsetTimeOriginal, DateTimeDigitized/OffsetTimeDigitized, then
    // the file's DateTime/OffsetTime.
    const struct {
        quint32 nDirectory;
        quint16 nDateTag;
        quint16 nOffsetTag;
    } kTags[] = {{nExifIfd, 0x9003, 0x9011}, {nExifIfd, 0x9004, 0x9012}, {nIfd0, 0x0132, 0x9010}};
    for (const auto &tag : kTags) {
        const QByteArray byteDate = tiff.text(tag.nDirectory, tag.nDateTag);
        if (byteDate.isEmpty())
            continue;
        // For each of the three dates, the offset tag is looked up in that pointed-to directory.
        const QDateTime dateTime = exifDate(byteDate, tiff.text(nExifIfd, tag.nOffsetTag));
        if (dateTime.isValid())
            return dateTime;
    }
    return QDateTime();
}

QByteArray PhotoExif::thumbnail(const QString &strPath)
{
    QFile file(strPath);
    if (strPath.isEmpty() || !file.open(QIODevice::ReadOnly))
        return QByteArray();
    // Only the first 128 KiB are searched, so a thumbnail stored beyond them is not found.
    const TiffBlock tiff(exifOf(file.read(128 * 1024)));
    if (!tiff.valid())
        return QByteArray();
    const quint32 nIfd0 = tiff.firstDirectory();
    const quint32 nIfd1 = tiff.nextDirectory(nIfd0);
    // A directory pointing back at itself would be read as its own thumbnail's directory.
    if (nIfd1 == 0 || nIfd1 == nIfd0)
        return QByteArray();
    // The second directory's offset and length tags locate the thumbnail. An absent tag gives 0,
    // and bytes() refuses a zero length.
    const QByteArray byteThumb = tiff.bytes(tiff.number(nIfd1, 0x0201), tiff.number(nIfd1, 0x0202));
    return byteThumb.startsWith("\xff\xd8") ? byteThumb : QByteArray();
}
