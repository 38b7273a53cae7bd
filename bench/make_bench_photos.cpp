// Writes <count> photo-like JPEGs of 4032x3024 (IMG_0001.JPG, ...) into a folder, for the
// rendition benchmark. Usage: make-bench-photos <folder> <count>

#include <QCoreApplication>
#include <QDir>
#include <QImage>

#include <cstdio>

namespace
{
// Smooth gradients with fine detail, so that JPEG has work to do, different for each seed.
QImage photoLike(int nSeed)
{
    QImage image(4032, 3024, QImage::Format_RGB32);
    quint32 nState = 2654435761u * quint32(nSeed + 1);
    for (int y = 0; y < image.height(); ++y) {
        auto *pLine = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            nState = nState * 1664525u + 1013904223u;
            const int nNoise = int(nState >> 28);
            pLine[x] = qRgb((x / 16 + nNoise) & 0xff, (y / 12 + nNoise + nSeed * 40) & 0xff,
                            ((x + y) / 28 + nNoise) & 0xff);
        }
    }
    return image;
}
} // namespace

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
        if (!photoLike(i).save(strPath, "JPEG", 90)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(strPath));
            return 1;
        }
    }
    return 0;
}
