#include "TestImages.h"

#include <QBuffer>
#include <QFile>
#include <QtEndian>

#include <cstdlib>

QImage TestImages::noise(int nWidth, int nHeight)
{
    QImage image(nWidth, nHeight, QImage::Format_RGB32);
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
            const bool bLeft = x < nWidth / 2;
            const bool bTop = y < nHeight / 2;
            image.setPixel(x, y,
                           bTop ? (bLeft ? qRgb(255, 0, 0) : qRgb(0, 255, 0))
                                : (bLeft ? qRgb(0, 0, 255) : qRgb(255, 255, 255)));
        }
    }
    return image;
}

bool TestImages::saveJpeg(const QString &strPath, const QImage &image, int nOrientation)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "JPEG", 95))
        return false;
    if (nOrientation > 0) {
        // A minimal big-endian TIFF block with one IFD entry: Orientation (0x0112), SHORT.
        QByteArray exif("Exif\0\0MM\0\x2a\0\0\0\x08\0\x01\x01\x12\0\x03\0\0\0\x01", 24);
        exif.append(char(0)).append(char(nOrientation)).append(2, char(0));
        exif.append(4, char(0));
        QByteArray segment("\xff\xe1", 2);
        const quint16 nLength = quint16(exif.size() + 2);
        segment.append(char(nLength >> 8)).append(char(nLength & 0xff)).append(exif);
        bytes.insert(2, segment); // right after the start-of-image marker
    }
    return writeBytes(strPath, bytes);
}

bool TestImages::patchJpegSize(const QString &strPath, int nWidth, int nHeight)
{
    QFile file(strPath);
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
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

double TestImages::meanDifference(const QImage &first, const QImage &second)
{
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
    return double(nSum) / (3.0 * a.width() * a.height());
}

bool TestImages::isNear(QRgb rgb, QRgb expected, int nTolerance)
{
    return std::abs(qRed(rgb) - qRed(expected)) <= nTolerance &&
           std::abs(qGreen(rgb) - qGreen(expected)) <= nTolerance &&
           std::abs(qBlue(rgb) - qBlue(expected)) <= nTolerance;
}

QString TestImages::corpusPath(const QString &strRelative)
{
    return QStringLiteral(CORPUS_DIR "/") + strRelative;
}
