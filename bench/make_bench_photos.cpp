// Writes <count> photo-like JPEGs (IMG_0001.JPG, ...) into a folder, for the rendition and
// iCloud photo benchmarks: 4032x3024 unless a size is given, each picture different, from
// the first seed on. Usage: make-bench-photos <folder> <count> [<width> <height> [<seed>]]

#include "BenchPictures.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3 || argc == 4) {
        std::fprintf(stderr,
                     "usage: make-bench-photos <folder> <count> [<width> <height> [<seed>]]\n");
        return 1;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    const int nCount = QByteArray(argv[2]).toInt();
    const int nWidth = argc > 4 ? QByteArray(argv[3]).toInt() : 4032;
    const int nHeight = argc > 4 ? QByteArray(argv[4]).toInt() : 3024;
    const int nFirstSeed = argc > 5 ? QByteArray(argv[5]).toInt() : 1;
    if (nWidth <= 0 || nHeight <= 0) {
        std::fprintf(stderr, "make-bench-photos: the size must be positive\n");
        return 1;
    }
    for (int i = 1; i <= nCount; ++i) {
        const QString strPath =
            folder.filePath(QStringLiteral("IMG_%1.JPG").arg(i, 4, 10, QLatin1Char('0')));
        if (!photoLike(nWidth, nHeight, nFirstSeed + i - 1).save(strPath, "JPEG", 90)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(strPath));
            return 1;
        }
    }
    return 0;
}
