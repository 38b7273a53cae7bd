// Writes <count> photo-like JPEGs of 4032x3024 (IMG_0001.JPG, ...) into a folder, for the
// rendition benchmark. Usage: make-bench-photos <folder> <count>

#include "BenchPictures.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: make-bench-photos <folder> <count>\n");
        return 1;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    const int nCount = QByteArray(argv[2]).toInt();
    for (int i = 1; i <= nCount; ++i) {
        const QString strPath =
            folder.filePath(QStringLiteral("IMG_%1.JPG").arg(i, 4, 10, QLatin1Char('0')));
        if (!photoLike(4032, 3024, i).save(strPath, "JPEG", 90)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(strPath));
            return 1;
        }
    }
    return 0;
}
