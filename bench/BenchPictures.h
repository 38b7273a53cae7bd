#pragma once

#include <QImage>

/** A photo-like picture for the benchmarks: smooth gradients with fine detail, so that JPEG
 *  has work to do, different for each @p nSeed. */
inline QImage photoLike(int nWidth, int nHeight, int nSeed)
{
    QImage image(nWidth, nHeight, QImage::Format_RGB32);
    quint32 nState = 2654435761u * quint32(nSeed + 1);
    for (int y = 0; y < nHeight; ++y) {
        auto *pLine = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < nWidth; ++x) {
            nState = nState * 1664525u + 1013904223u;
            const int nNoise = int(nState >> 28);
            pLine[x] = qRgb((x / 16 + nNoise) & 0xff, (y / 12 + nNoise + nSeed * 40) & 0xff,
                            ((x + y) / 28 + nNoise) & 0xff);
        }
    }
    return image;
}
