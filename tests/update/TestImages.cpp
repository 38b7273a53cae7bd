/*
 * Builds image and document bytes in memory for the tests: synthetic pictures (noise and four
 * coloured quadrants), JPEGs with hand-written EXIF blocks, a hand-coded GIF, PDFs and a list of
 * broken files. The helpers in the anonymous namespace walk JPEG segments and PNG chunks by their
 * length fields, so damagedFiles() can cut or overwrite bytes at known offsets in the structure. A
 * seeded generator makes the junk bytes the same on every run. quadrants(), gif(), pdf() and
 * quadrantsMismatch() share the four quadrant colours, so a decoded result can be checked by
 * sampling each quadrant.
 */
#include "TestImages.h"

#include <QBuffer>
#include <QColor>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QtEndian>

#include <cstdlib>

namespace
{
// The order matters: index 0 is top left, 1 top right, 2 bottom left and 3 bottom right, as
// quadrants() computes (top ? 0 : 2) + (left ? 0 : 1). gif() writes them as its four-entry
// palette, so a palette index equals this index.
const QRgb kQuadrantColours[] = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255),
                                 qRgb(255, 255, 255)};

// A fixed sequence, so that every run damages the files in the same way.
class Random
{
public:
    explicit Random(quint32 nSeed) : m_nState(nSeed) {}
    char next()
    {
        // A linear congruential step; the top byte of the state is returned because the low bits
        // of such a generator repeat with short periods.
        m_nState = m_nState * 1103515245u + 12345u;
        return char(m_nState >> 24);
    }
    // Each call continues the same sequence, so the order of the bytes() calls in damagedFiles()
    // decides which junk each file gets, and reordering them changes every later file.
    QByteArray bytes(int nCount)
    {
        QByteArray bytes(nCount, Qt::Uninitialized);
        for (char &c : bytes)
            c = next();
        return bytes;
    }

private:
    quint32 m_nState;
};

QByteArray bigEndian16(int nValue)
{
    // Only the low 16 bits of nValue are kept.
    QByteArray bytes(2, Qt::Uninitialized);
    qToBigEndian(quint16(nValue), bytes.data());
    return bytes;
}

QByteArray bigEndian32(quint32 nValue)
{
    QByteArray bytes(4, Qt::Uninitialized);
    qToBigEndian(nValue, bytes.data());
    return bytes;
}

QByteArray littleEndian16(int nValue)
{
    QByteArray bytes(2, Qt::Uninitialized);
    qToLittleEndian(quint16(nValue), bytes.data());
    return bytes;
}

// An APP1 segment holding "Exif\0\0" and a big-endian TIFF block with one IFD entry.
QByteArray exifSegment(int nType, quint32 nCount, const QByteArray &value4, quint32 nIfdOffset = 8,
                       int nEntries = 1)
{
    // The explicit length of 10 keeps the embedded NULs: the Exif header with its two NULs, then
    // the TIFF header, "MM" for big-endian and the magic 42.
    QByteArray payload("Exif\0\0MM\0\x2a", 10);
    // The IFD offset counts from the "MM" that starts the TIFF block. 8 puts the directory right
    // after the header, and damagedFiles() passes far larger values.
    payload += bigEndian32(nIfdOffset);
    payload += bigEndian16(nEntries);
    // The single entry is tag 0x0112, the EXIF orientation, followed by the type, the count and a
    // 4-byte value field. nEntries may claim more entries than are written.
    payload += bigEndian16(0x0112) + bigEndian16(nType) + bigEndian32(nCount) + value4;
    payload += bigEndian32(0); // no next IFD
    // The length counts its own two bytes plus the payload, but not the FF E1 marker.
    return QByteArray("\xff\xe1", 2) + bigEndian16(payload.size() + 2) + payload;
}

QByteArray orientationSegment(int nTag)
{
    // Type 3 is a 16-bit SHORT with count 1, so the value sits left-justified in the 4-byte field
    // with two zero bytes after it.
    return exifSegment(3, 1, bigEndian16(nTag) + QByteArray(2, '\0'));
}

QByteArray encode(const QImage &image, const char *pszFormat)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // JPEG gets a fixed high quality; -1 leaves the other formats at Qt's default.
    image.save(&buffer, pszFormat, pszFormat == QByteArray("JPEG") ? 95 : -1);
    return bytes;
}

// The offset of the first JPEG segment with @p nMarker, walking the segments by their
// lengths; -1 when there is none before the scan.
int jpegSegment(const QByteArray &bytes, quint8 nMarker)
{
    // Offset 2 skips the start-of-image marker. Each segment is FF, a marker byte and a big-endian
    // length that counts itself but not the two marker bytes, so the next segment starts at i + 2
    // + length. The walk stops at the first byte that is not FF, or when no full header remains.
    int i = 2;
    while (i + 4 <= bytes.size() && quint8(bytes.at(i)) == 0xff) {
        const auto nFound = quint8(bytes.at(i + 1));
        if (nFound == nMarker)
            return i;
        // Start of scan: the entropy-coded data after it has no segment lengths, so the walk
        // cannot go past it.
        if (nFound == 0xda)
            return -1;
        i += 2 + qFromBigEndian<quint16>(bytes.constData() + i + 2);
    }
    return -1;
}

// Where the entropy-coded data of the first scan begins.
int jpegScanData(const QByteArray &bytes)
{
    const int nSos = jpegSegment(bytes, 0xda);
    if (nSos < 0)
        return -1;
    // Skips the SOS marker and its header by the header's length; for example, an SOS at 600 with
    // length 12 puts the scan data at 614.
    return nSos + 2 + qFromBigEndian<quint16>(bytes.constData() + nSos + 2);
}

quint32 crc32(const QByteArray &bytes)
{
    // Bitwise CRC-32 with the reflected polynomial, an all-ones start and a final inversion, as
    // PNG chunks carry. 0u - (nCrc & 1) is all ones when the low bit is set, so the polynomial is
    // applied without a branch.
    quint32 nCrc = 0xffffffffu;
    for (const char c : bytes) {
        nCrc ^= quint8(c);
        for (int k = 0; k < 8; ++k)
            nCrc = (nCrc >> 1) ^ (0xedb88320u & (0u - (nCrc & 1u)));
    }
    return nCrc ^ 0xffffffffu;
}

QByteArray pngChunk(const QByteArray &type, const QByteArray &data)
{
    // The CRC covers the type and the data, not the length field.
    return bigEndian32(quint32(data.size())) + type + data + bigEndian32(crc32(type + data));
}

// The offset of the first PNG chunk of @p type (its length field); -1 when there is none.
int pngChunkAt(const QByteArray &bytes, const QByteArray &type)
{
    // Offset 8 skips the PNG signature. Each chunk is a 4-byte length, a 4-byte type, the data and
    // a 4-byte CRC, hence the step of 12 + length.
    int i = 8;
    while (i + 12 <= bytes.size()) {
        if (bytes.mid(i + 4, 4) == type)
            return i;
        i += 12 + int(qFromBigEndian<quint32>(bytes.constData() + i));
    }
    return -1;
}

// Packs variable-width codes least significant bit first, as GIF's LZW stream wants.
class BitWriter
{
public:
    void write(int nCode, int nBits)
    {
        // New codes go above the bits still pending. For example, writing 4 and then 1 at 3 bits
        // each leaves the buffer at 0b001100 with a count of 6, and no byte is written until 8
        // bits have gathered.
        m_nBuffer |= quint32(nCode) << m_nCount;
        m_nCount += nBits;
        while (m_nCount >= 8) {
            m_bytes.append(char(m_nBuffer & 0xff));
            m_nBuffer >>= 8;
            m_nCount -= 8;
        }
    }
    QByteArray finish()
    {
        // The last partial byte is padded with zero high bits.
        if (m_nCount > 0)
            m_bytes.append(char(m_nBuffer & 0xff));
        return m_bytes;
    }

private:
    QByteArray m_bytes;
    quint32 m_nBuffer = 0;
    int m_nCount = 0;
};

int nearestQuadrantColour(QRgb rgb)
{
    int nBest = 0;
    // The distance is the Manhattan distance in RGB; on a tie the lower index is kept.
    int nBestDistance = 1 << 30;
    for (int i = 0; i < 4; ++i) {
        const QRgb c = kQuadrantColours[i];
        const int nDistance = std::abs(qRed(rgb) - qRed(c)) + std::abs(qGreen(rgb) - qGreen(c)) +
                              std::abs(qBlue(rgb) - qBlue(c));
        if (nDistance < nBestDistance) {
            nBest = i;
            nBestDistance = nDistance;
        }
    }
    return nBest;
}
} // namespace

QImage TestImages::noise(int nWidth, int nHeight)
{
    QImage image(nWidth, nHeight, QImage::Format_RGB32);
    // A fixed seed, so every call gives the same picture. Red and green come from the generator,
    // and blue is a pattern of the position.
    quint32 nState = 12345;
    for (int y = 0; y < nHeight; ++y) {
        auto *pLine = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < nWidth; ++x) {
            nState = nState * 1103515245u + 12345u;
            pLine[x] = qRgb(int(nState >> 24), int((nState >> 16) & 0xff), (x * 7 + y * 3) & 0xff);
        }
    }
    return image;
}

QImage TestImages::quadrants(int nWidth, int nHeight)
{
    QImage image(nWidth, nHeight, QImage::Format_RGB32);
    for (int y = 0; y < nHeight; ++y) {
        for (int x = 0; x < nWidth; ++x) {
            // For odd sizes the extra middle column and row go to the right and bottom halves; for
            // example, width 5 puts x 0 and 1 on the left.
            const bool bLeft = x < nWidth / 2;
            const bool bTop = y < nHeight / 2;
            image.setPixel(x, y, kQuadrantColours[(bTop ? 0 : 2) + (bLeft ? 0 : 1)]);
        }
    }
    return image;
}

QImage TestImages::storedForOrientation(const QImage &upright, int nOrientation)
{
    const int nW = upright.width();
    const int nH = upright.height();
    // Orientations 5 to 8 swap the axes, so the stored image is nH wide and nW high.
    const bool bTransposed = nOrientation >= 5 && nOrientation <= 8;
    QImage stored(bTransposed ? nH : nW, bTransposed ? nW : nH, QImage::Format_RGB32);
    // Stored pixel (x, y) shows at the upright place the orientation's description gives
    // (row 0 is the visual top, right, bottom or left side).
    for (int y = 0; y < stored.height(); ++y) {
        for (int x = 0; x < stored.width(); ++x) {
            QPoint at(x, y);
            // For 6 with a 4x3 upright image, the stored image is 3x4, and stored (0,0) takes
            // upright (3,0), the top right corner. Values outside 2 to 8 copy the pixels
            // unchanged.
            switch (nOrientation) {
            case 2:
                at = QPoint(nW - 1 - x, y);
                break;
            case 3:
                at = QPoint(nW - 1 - x, nH - 1 - y);
                break;
            case 4:
                at = QPoint(x, nH - 1 - y);
                break;
            case 5:
                at = QPoint(y, x);
                break;
            case 6:
                at = QPoint(nW - 1 - y, x);
                break;
            case 7:
                at = QPoint(nW - 1 - y, nH - 1 - x);
                break;
            case 8:
                at = QPoint(y, nH - 1 - x);
                break;
            default:
                break;
            }
            stored.setPixel(x, y, upright.pixel(at));
        }
    }
    return stored;
}

QByteArray TestImages::jpeg(const QImage &image, int nTag)
{
    QByteArray bytes = encode(image, "JPEG");
    if (nTag >= 0)
        bytes.insert(2, orientationSegment(nTag)); // right after the start-of-image marker
    return bytes;
}

bool TestImages::saveJpeg(const QString &strPath, const QImage &image, int nOrientation)
{
    // An orientation of 0 or below writes no EXIF block, although jpeg() itself would accept 0 as
    // a tag.
    return writeBytes(strPath, jpeg(image, nOrientation > 0 ? nOrientation : -1));
}

QByteArray TestImages::gif(const QImage &image)
{
    QByteArray bytes("GIF89a");
    bytes += littleEndian16(image.width()) + littleEndian16(image.height());
    // A global table of four colours, the background colour 0, square pixels.
    bytes += QByteArray("\x91\0\0", 3);
    for (const QRgb rgb : kQuadrantColours)
        bytes.append(char(qRed(rgb))).append(char(qGreen(rgb))).append(char(qBlue(rgb)));
    // Image descriptor: separator 0x2c, position (0,0), the image size and a zero packed byte, so
    // there is no local colour table.
    bytes += QByteArray("\x2c\0\0\0\0", 5) + littleEndian16(image.width()) +
             littleEndian16(image.height()) + QByteArray(1, '\0');

    // LZW with 2-bit symbols: a clear code before every pixel keeps the code table from
    // growing, so every code is 3 bits wide and the stream needs no dictionary.
    const int nClear = 4;
    // With a minimum code size of 2, the clear code is 4 and end-of-information is 5; both fit in
    // 3 bits.
    const int nEnd = 5;
    BitWriter writer;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            writer.write(nClear, 3);
            // Each pixel maps to its nearest palette entry, so only pictures made of the four
            // colours come out exactly.
            writer.write(nearestQuadrantColour(image.pixel(x, y)), 3);
        }
    }
    writer.write(nEnd, 3);
    const QByteArray data = writer.finish();
    bytes.append(char(2)); // the minimum code size
    // Data sub-blocks are at most 255 bytes, each led by its length; for example, 600 bytes become
    // blocks of 255, 255 and 90.
    for (int i = 0; i < data.size(); i += 255) {
        const QByteArray block = data.mid(i, 255);
        bytes.append(char(block.size())).append(block);
    }
    bytes.append(char(0)).append(char(0x3b)); // the end of the data, the trailer
    return bytes;
}

bool TestImages::patchJpegSize(const QString &strPath, int nWidth, int nHeight)
{
    QFile file(strPath);
    // Returns false when the file can't be read or has no frame header; the file is then left as
    // it was.
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QByteArray bytes = file.readAll();
    file.close();
    // Baseline (C0) or progressive (C2) frame header: FF Cx, length, precision, height, width.
    for (int i = 2; i + 9 < bytes.size(); ++i) {
        const auto cMarker = quint8(bytes.at(i + 1));
        if (quint8(bytes.at(i)) == 0xff && (cMarker == 0xc0 || cMarker == 0xc2)) {
            qToBigEndian(quint16(nHeight), bytes.data() + i + 5);
            qToBigEndian(quint16(nWidth), bytes.data() + i + 7);
            return writeBytes(strPath, bytes);
        }
    }
    return false;
}

bool TestImages::writeBytes(const QString &strPath, const QByteArray &bytes)
{
    QFile file(strPath);
    // Opening for writing truncates the file, and a short write also counts as failure.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

double TestImages::meanDifference(const QImage &first, const QImage &second)
{
    // A size mismatch or a null image gives 255, the largest mean the formula can reach, so a
    // failed decode counts as fully different.
    if (first.size() != second.size() || first.isNull())
        return 255.0;
    const QImage a = first.convertToFormat(QImage::Format_RGB32);
    const QImage b = second.convertToFormat(QImage::Format_RGB32);
    qint64 nSum = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto *pA = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const auto *pB = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            nSum += std::abs(qRed(pA[x]) - qRed(pB[x])) + std::abs(qGreen(pA[x]) - qGreen(pB[x])) +
                    std::abs(qBlue(pA[x]) - qBlue(pB[x]));
        }
    }
    // The result is the mean absolute difference per channel, from 0 to 255. For example, a single
    // pixel off by 30 in red in a 10x10 image gives 30 / 300 = 0.1.
    return double(nSum) / (3.0 * a.width() * a.height());
}

QList<TestImages::DamagedFile> TestImages::damagedFiles()
{
    QList<DamagedFile> listFiles;
    // Rows cut before any pixel data keep the empty size and false. Rows whose damage lies after
    // the start of the picture pass the picture's size, and most of them also pass true.
    auto add = [&listFiles](const char *pszName, const char *pszFile, const QByteArray &bytes,
                            const QSize &decoded = QSize(), bool bTopIntact = false) {
        listFiles.append(
            {QLatin1String(pszName), QLatin1String(pszFile), bytes, decoded, bTopIntact});
    };
    const QSize size(128, 96);
    const QImage picture = quadrants(size.width(), size.height());
    Random random(20240611);

    // A JPEG turned by its EXIF block, so that the orientation reader meets the damage too.
    const QByteArray jpegFile = jpeg(picture, 6);
    const int nFrame = jpegSegment(jpegFile, 0xc0);
    const int nScan = jpegScanData(jpegFile);
    // Counts the entropy-coded bytes without the final two-byte end marker; a 3000-byte file with
    // scan data at 600 gives 2398.
    const int nScanLength = jpegFile.size() - 2 - nScan;
    // A JPEG large enough for the reduced decode, which takes another path in the decoder.
    const QByteArray large = jpeg(quadrants(2400, 1600), 1);
    const int nLargeScan = jpegScanData(large);
    const QByteArray pngFile = encode(picture, "PNG");
    const int nIhdr = pngChunkAt(pngFile, "IHDR");
    const int nIdat = pngChunkAt(pngFile, "IDAT");
    const int nIend = pngChunkAt(pngFile, "IEND");
    // Every cut below needs the segment or chunk it cuts at; without one a row tests nothing.
    if (nFrame < 0 || nScan <= nFrame || nLargeScan <= 0 || nIhdr < 0 || nIdat < 0 || nIend < 0)
        return {};

    add("JPEG: only the start marker", "start.jpg", jpegFile.left(2));
    // 12 bytes end right after "Exif\0\0" of the inserted segment: 2 for the start marker, 4 for
    // its marker and length, 6 for the header.
    add("JPEG: cut inside the EXIF block", "cut_exif.jpg", jpegFile.left(12));
    add("JPEG: cut before the frame header", "cut_frame.jpg", jpegFile.left(nFrame));
    add("JPEG: cut after the scan header", "cut_scan_header.jpg", jpegFile.left(nScan), size);
    add("JPEG: cut in the middle of the scan", "cut_scan.jpg",
        jpegFile.left(nScan + nScanLength * 6 / 10), size, true);
    add("JPEG: no end marker", "no_end.jpg", jpegFile.left(jpegFile.size() - 2), size, true);
    QByteArray junkScan = jpegFile;
    // 64 bytes in the middle of the scan are overwritten rather than inserted, so the file keeps
    // its length.
    junkScan.replace(nScan + nScanLength / 2, 64, random.bytes(64));
    add("JPEG: junk in the scan", "junk_scan.jpg", junkScan, size, true);
    QByteArray bomb = jpegFile;
    // The frame header's height and width sit 5 and 7 bytes after its marker; 30000 x 30000 gives
    // the 900 megapixels in the name.
    bomb.replace(nFrame + 5, 4, bigEndian16(30000) + bigEndian16(30000));
    add("JPEG: declares 900 megapixels", "bomb.jpg", bomb);
    QByteArray flat = jpegFile;
    // Only the height is zeroed; the width stays as it was.
    flat.replace(nFrame + 5, 2, bigEndian16(0));
    add("JPEG: declares no height", "flat.jpg", flat);

    // EXIF blocks that lie; the pixels after them are intact.
    const QByteArray plain = encode(picture, "JPEG");
    const auto withSegments = [&plain](const QByteArray &segments) {
        // The segments go right after the start marker of a JPEG that has no EXIF block of its
        // own.
        return plain.left(2) + segments + plain.mid(2);
    };
    QByteArray longExif = orientationSegment(6);
    // The length field claims 65535 bytes, whatever the segment actually holds.
    longExif.replace(2, 2, bigEndian16(0xffff));
    add("JPEG: EXIF block longer than the file", "long_exif.jpg", withSegments(longExif));
    add("JPEG: EXIF directory beyond its block", "far_ifd.jpg",
        withSegments(exifSegment(3, 1, bigEndian32(0x00060000), 0x7fffff00)), size, true);
    add("JPEG: EXIF directory of 65535 entries", "many_entries.jpg",
        withSegments(exifSegment(3, 1, bigEndian32(0x00060000), 8, 0xffff)), size, true);
    add("JPEG: orientation stored as text", "text_orientation.jpg",
        withSegments(exifSegment(2, 4, QByteArray("six", 4))), size, true);
    add("JPEG: orientation value out of its block", "far_value.jpg",
        withSegments(exifSegment(3, 1000, bigEndian32(0x7fffff00))), size, true);
    add("JPEG: two EXIF blocks", "two_exif.jpg",
        withSegments(orientationSegment(3) + orientationSegment(8)), size, true);
    add("JPEG: junk bytes between segments", "junk_segments.jpg",
        withSegments(orientationSegment(6) + random.bytes(5)), size, true);
    add("large JPEG cut in the middle of the scan", "large_cut.jpg",
        large.left(nLargeScan + (large.size() - nLargeScan) * 6 / 10), QSize(2400, 1600), true);

    add("PNG: only the signature", "signature.png", pngFile.left(8));
    // nIhdr + 14 keeps the 8 bytes of length and type and only 6 of the 13 header data bytes.
    add("PNG: cut inside the header chunk", "cut_header.png", pngFile.left(nIhdr + 14));
    // Keeps the IDAT's 8 bytes of length and type and 40 bytes of its data.
    add("PNG: cut in the image data", "cut_data.png", pngFile.left(nIdat + 8 + 40));
    QByteArray badHeaderCrc = pngFile;
    // nIhdr + 8 + 13 is the first CRC byte of IHDR, whose data is 13 bytes; XOR with 0x55 changes
    // the byte whatever its value.
    badHeaderCrc[nIhdr + 8 + 13] = char(badHeaderCrc.at(nIhdr + 8 + 13) ^ 0x55);
    add("PNG: header chunk with a wrong CRC", "header_crc.png", badHeaderCrc);
    const int nIdatLength = int(qFromBigEndian<quint32>(pngFile.constData() + nIdat));
    QByteArray badDataCrc = pngFile;
    // The same for IDAT, whose CRC follows its nIdatLength data bytes.
    badDataCrc[nIdat + 8 + nIdatLength] = char(badDataCrc.at(nIdat + 8 + nIdatLength) ^ 0x55);
    add("PNG: image data with a wrong CRC", "data_crc.png", badDataCrc);
    QByteArray junkData = random.bytes(nIdatLength);
    add("PNG: image data replaced by junk", "junk_data.png",
        pngFile.left(nIdat) + pngChunk("IDAT", junkData) + pngFile.mid(nIend));
    add("PNG: first chunk is not the header", "no_header_first.png",
        pngFile.left(8) + pngChunk("tEXt", QByteArray("Comment\0x", 9)) + pngFile.mid(8));
    // The decoder reads on to the end chunk and gives up without it.
    add("PNG: no end chunk", "no_end.png", pngFile.left(nIend));
    QByteArray header = pngFile.mid(nIhdr + 8, 13);
    // IHDR data starts with the width and then the height, 4 bytes each; the other header bytes
    // are kept, and pngChunk() computes a new CRC. nIhdr + 25 skips the old chunk: 8 bytes of
    // length and type, 13 of data and 4 of CRC.
    header.replace(0, 8, bigEndian32(30000) + bigEndian32(30000));
    add("PNG: declares 900 megapixels", "bomb.png",
        pngFile.left(8) + pngChunk("IHDR", header) + pngFile.mid(nIhdr + 25));
    // Under the pixel cap, but a whole decode would take over 300 MB.
    header.replace(0, 8, bigEndian32(9000) + bigEndian32(9000));
    add("PNG: declares 81 megapixels, over the decode budget", "budget.png",
        pngFile.left(8) + pngChunk("IHDR", header) + pngFile.mid(nIhdr + 25));

    const QByteArray gifFile = gif(picture);
    // 9 bytes keep "GIF89a", the width and only the first byte of the height.
    add("GIF: cut in the screen descriptor", "cut_screen.gif", gifFile.left(9));
    add("GIF: cut in the image data", "cut_data.gif", gifFile.left(gifFile.size() / 2), size, true);
    // Drops only the final 0x3b trailer byte.
    add("GIF: no trailer", "no_trailer.gif", gifFile.left(gifFile.size() - 1), size, true);
    QByteArray hugeGif = gifFile;
    // The logical screen, then the image in it.
    hugeGif.replace(6, 4, littleEndian16(65535) + littleEndian16(65535));
    // Offset 30 holds the image width and height: 13 bytes of header and screen descriptor, 12 of
    // colour table, then the separator and the 4 bytes of position.
    hugeGif.replace(13 + 12 + 5, 4, littleEndian16(65535) + littleEndian16(65535));
    add("GIF: declares 4 gigapixels", "bomb.gif", hugeGif);
    // 35 bytes of GIF that would take 784 MB decoded: under the pixel cap, over the budget.
    hugeGif.replace(6, 4, littleEndian16(14000) + littleEndian16(14000));
    hugeGif.replace(13 + 12 + 5, 4, littleEndian16(14000) + littleEndian16(14000));
    add("GIF: declares 196 megapixels, over the decode budget", "budget.gif", hugeGif);

    // These rows have no structure left to reach past their first few bytes, and none of them
    // passes a size.
    add("empty file", "empty.jpg", QByteArray());
    add("4 KiB of zeros", "zeros.jpg", QByteArray(4096, '\0'));
    add("JPEG marker, then random bytes", "random.jpg",
        QByteArray("\xff\xd8\xff", 3) + random.bytes(4096));
    add("PNG signature, then random bytes", "random.png", pngFile.left(8) + random.bytes(4096));
    add("GIF header, then random bytes", "random.gif", QByteArray("GIF89a") + random.bytes(4096));
    return listFiles;
}

bool TestImages::isNear(QRgb rgb, QRgb expected, int nTolerance)
{
    // Each channel must be within nTolerance on its own; alpha is ignored.
    return std::abs(qRed(rgb) - qRed(expected)) <= nTolerance &&
           std::abs(qGreen(rgb) - qGreen(expected)) <= nTolerance &&
           std::abs(qBlue(rgb) - qBlue(expected)) <= nTolerance;
}

QByteArray TestImages::jpegWithExif(const ExifTags &listIfd0, const ExifTags &listExif,
                                    bool bBigEndian)
{
    // Writes nValue in nBytes bytes in the chosen order; for example, 0x8769 over 2 bytes is 87 69
    // big-endian and 69 87 little-endian.
    const auto number = [bBigEndian](quint32 nValue, int nBytes) {
        QByteArray bytes;
        for (int i = 0; i < nBytes; ++i) {
            const int nShift = 8 * (bBigEndian ? nBytes - 1 - i : i);
            bytes.append(char((nValue >> nShift) & 0xff));
        }
        return bytes;
    };
    // IFD0 gains one entry, the pointer to the Exif IFD, when there are Exif tags.
    const int nIfd0Entries = listIfd0.size() + (listExif.isEmpty() ? 0 : 1);
    const int nIfd0 = 8;
    // The layout is the 8-byte header, then IFD0 (a 2-byte count, 12-byte entries and a 4-byte
    // link), then the Exif IFD, then the long values. With two IFD0 tags and one Exif tag, IFD0
    // has 3 entries, the Exif IFD is at 8 + 2 + 36 + 4 = 50, and the data starts at 50 + 18 = 68.
    const int nExifIfd = nIfd0 + 2 + 12 * nIfd0Entries + 4;
    int nData = nExifIfd + (listExif.isEmpty() ? 0 : 2 + 12 * listExif.size() + 4);
    QByteArray byteData;
    // The lambda must be called in layout order, IFD0 first, because each long value's offset is
    // taken from the size of byteData at that moment.
    const auto directory = [&](const ExifTags &listTags, bool bWithExifPointer) {
        QByteArray bytes = number(quint32(listTags.size() + (bWithExifPointer ? 1 : 0)), 2);
        for (const auto &tag : listTags) {
            // Every tag is written as ASCII (type 2) with a closing NUL. Values of up to 4 bytes
            // with that NUL sit in the entry; longer ones are appended to byteData at an offset
            // counted from the TIFF header.
            const QByteArray byteValue = tag.second + '\0';
            bytes += number(tag.first, 2) + number(2, 2) + number(quint32(byteValue.size()), 4);
            if (byteValue.size() <= 4) {
                bytes += byteValue.leftJustified(4, '\0');
            } else {
                bytes += number(quint32(nData + byteData.size()), 4);
                byteData += byteValue;
            }
        }
        if (bWithExifPointer)
            bytes += number(0x8769, 2) + number(4, 2) + number(1, 4) + number(quint32(nExifIfd), 4);
        return bytes + number(0, 4);
    };
    // "MM" or "II" gives the byte order, 42 is the TIFF magic and 8 is the offset of IFD0.
    QByteArray byteTiff = QByteArray(bBigEndian ? "MM" : "II") + number(42, 2) + number(8, 4);
    byteTiff += directory(listIfd0, !listExif.isEmpty());
    if (!listExif.isEmpty())
        byteTiff += directory(listExif, false);
    byteTiff += byteData;
    const QByteArray byteSegment = QByteArray("Exif\0\0", 6) + byteTiff;
    const QByteArray byteJpeg = jpeg(quadrants(32, 24));
    // The segment length is written high byte first whatever bBigEndian is, since JPEG lengths are
    // big-endian.
    return byteJpeg.left(2) + QByteArray("\xff\xe1", 2) +
           QByteArray(1, char((byteSegment.size() + 2) >> 8)) +
           QByteArray(1, char((byteSegment.size() + 2) & 0xff)) + byteSegment + byteJpeg.mid(2);
}

QString TestImages::quadrantsMismatch(const QImage &image)
{
    static const char *const kWhere[] = {"top left", "top right", "bottom left", "bottom right"};
    for (int n = 0; n < 4; ++n) {
        // Samples the centre of each quadrant, at one quarter and three quarters of each side;
        // 128x96 checks (32,24), (96,24), (32,72) and (96,72). The first mismatch is described,
        // and an empty string means all four matched.
        const QPoint point((n % 2 ? 3 : 1) * image.width() / 4,
                           (n / 2 ? 3 : 1) * image.height() / 4);
        const QRgb actual = image.pixel(point);
        if (!isNear(actual, kQuadrantColours[n], 60))
            return QStringLiteral("%1 is %2, expected %3")
                .arg(QLatin1String(kWhere[n]), QColor(actual).name(),
                     QColor(kQuadrantColours[n]).name());
    }
    return QString();
}

QByteArray TestImages::pdf(const QSizeF &pagePoints)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    // At 72 dpi one device unit is one point, so width() and height() below are the page size in
    // points.
    writer.setResolution(72);
    // Given portrait and turned by the layout, so that no page size is matched to a standard.
    const bool bLandscape = pagePoints.width() > pagePoints.height();
    writer.setPageLayout(QPageLayout(QPageSize(bLandscape ? pagePoints.transposed() : pagePoints,
                                               QPageSize::Point, QString(), QPageSize::ExactMatch),
                                     bLandscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                                     QMarginsF()));
    QPainter painter(&writer);
    const int nWidth = writer.width();
    const int nHeight = writer.height();
    // Three quadrants are painted; the bottom right is left unpainted.
    painter.fillRect(0, 0, nWidth / 2, nHeight / 2, QColor(kQuadrantColours[0]));
    painter.fillRect(nWidth / 2, 0, nWidth - nWidth / 2, nHeight / 2, QColor(kQuadrantColours[1]));
    painter.fillRect(0, nHeight / 2, nWidth / 2, nHeight - nHeight / 2,
                     QColor(kQuadrantColours[2]));
    // Ending the painter finishes the PDF in the buffer before the bytes are returned.
    painter.end();
    return bytes;
}

QByteArray TestImages::rotatedPdf()
{
    // Stored 200x300 (y upwards); turned clockwise, the stored left half becomes the top, the
    // stored bottom the left: red bottom-left, green top-left, blue bottom-right, white
    // top-right in the stored page.
    const QByteArray byteContent = "1 0 0 rg 0 0 100 150 re f\n"
                                   "0 1 0 rg 0 150 100 150 re f\n"
                                   "0 0 1 rg 100 0 100 150 re f\n"
                                   "1 1 1 rg 100 150 100 150 re f\n";
    const QList<QByteArray> listObjects = {
        "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 300] /Rotate 90 /Contents 4 0 R >>",
        "<< /Length " + QByteArray::number(byteContent.size()) + " >>\nstream\n" + byteContent +
            "endstream"};
    QByteArray bytes = "%PDF-1.4\n";
    QList<int> listOffsets;
    // Objects are numbered from 1, and each offset is taken before its object is written, because
    // the cross-reference table needs the byte position of each "obj" line.
    for (int i = 0; i < listObjects.size(); ++i) {
        listOffsets.append(bytes.size());
        bytes += QByteArray::number(i + 1) + " 0 obj\n" + listObjects.at(i) + "\nendobj\n";
    }
    const int nXref = bytes.size();
    // The table starts with the free entry for object 0; each entry is 20 bytes: a ten-digit
    // offset, the generation, n or f, a space and a newline.
    bytes += "xref\n0 " + QByteArray::number(listObjects.size() + 1) + "\n0000000000 65535 f \n";
    for (int nOffset : qAsConst(listOffsets))
        bytes += QByteArray::number(nOffset).rightJustified(10, '0') + " 00000 n \n";
    bytes += "trailer\n<< /Size " + QByteArray::number(listObjects.size() + 1) +
             " /Root 1 0 R >>\nstartxref\n" + QByteArray::number(nXref) + "\n%%EOF\n";
    return bytes;
}
