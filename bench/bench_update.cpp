// Thumbnail throughput and memory of the update stage's image preparation.
// Prints thumbnails per second for 200 photos of 4032x3024, the peak resident memory, and
// what the data model holds per photo item.

#include "CCommonUtils.h"
#include "ImagePreparation.h"
#include "MVData.h"
#include "MVFileItem.h"

#include "BenchPictures.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>

namespace
{
const int kPhotos = 200;
const int kSources = 4;
const int kModelItems = 20000;

// Resident-set figures of this process in kB (Linux; 0 elsewhere).
qint64 statusKb(const char *pField)
{
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray field(pField);
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(field.size()).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    QStringList listPaths;
    qint64 nFileBytes = 0;
    for (int i = 0; i < kSources; ++i) {
        const QString strPath = dir.filePath(QStringLiteral("original_IMG_%1.JPG").arg(i));
        if (!photoLike(4032, 3024, i).save(strPath, "JPEG", 92))
            return 1;
        listPaths.append(strPath);
        nFileBytes += QFile(strPath).size();
    }
    std::printf("source: %d JPEGs of 4032x3024, %lld kB each on average\n", kSources,
                nFileBytes / kSources / 1024);
    // Forget the peak of making the sources (Linux: "5" resets VmHWM to the current RSS).
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    if (clearRefs.open(QIODevice::WriteOnly))
        clearRefs.write("5");
    clearRefs.close();
    const qint64 nBaseHwm = statusKb("VmHWM:");

    MVData photos;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < kPhotos; ++i) {
        const QString &strPath = listPaths.at(i % kSources);
        QImage *pThumbnail = makeThumbnail(strPath);
        if (!pThumbnail)
            return 2;
        photos.append(makeFileItem(strPath, QStringLiteral("IMG_%1.JPG").arg(i), pThumbnail));
    }
    const qint64 nMs = timer.elapsed();
    std::printf("thumbnails: %d in %lld ms = %.1f per second (%.1f ms each)\n", kPhotos, nMs,
                kPhotos * 1000.0 / double(nMs), double(nMs) / kPhotos);
    std::printf("peak resident memory: %lld kB (%lld kB before the thumbnails)\n",
                statusKb("VmHWM:"), nBaseHwm);

    // For comparison: the same thumbnails from a full decode of every photo.
    const int kFullDecodes = 40;
    timer.restart();
    for (int i = 0; i < kFullDecodes; ++i) {
        const QImage image = CCommonUtils::safeloadImage(listPaths.at(i % kSources));
        QImage scaled =
            image.scaled(100, 100, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        QRect rectCrop(0, 0, 100, 100);
        rectCrop.moveCenter(scaled.rect().center());
        if (scaled.copy(rectCrop).isNull())
            return 3;
    }
    const qint64 nFullMs = timer.elapsed();
    std::printf("full decode for comparison: %.1f per second (%.1f ms each), peak resident "
                "memory now %lld kB\n",
                kFullDecodes * 1000.0 / double(nFullMs), double(nFullMs) / kFullDecodes,
                statusKb("VmHWM:"));

    // What the model keeps per photo: measured over many items made from one thumbnail.
    const auto *pSample = dynamic_cast<const MVFileItem *>(photos.at(0, false));
    const QImage sample = pSample->thumbnail();
    qint64 nThumbnailBytes = 0;
    for (int i = 0; i < kPhotos; ++i)
        nThumbnailBytes +=
            dynamic_cast<const MVFileItem *>(photos.at(i, false))->thumbnailData().size();
    MVData model;
    const qint64 nRssBefore = statusKb("VmRSS:");
    for (int i = 0; i < kModelItems; ++i) {
        model.append(makeFileItem(listPaths.at(i % kSources), QStringLiteral("IMG_%1.JPG").arg(i),
                                  new QImage(sample)));
    }
    const qint64 nRssAfter = statusKb("VmRSS:");
    std::printf("model per photo item: %lld bytes of compressed thumbnail (%s, average), "
                "sizeof(MVFileItem) %zu, %.0f bytes resident per item over %d items "
                "(raw 100x100 RGB32 would be 40000)\n",
                nThumbnailBytes / kPhotos, pSample->thumbnailFormat(), sizeof(MVFileItem),
                (nRssAfter - nRssBefore) * 1024.0 / kModelItems, kModelItems);
    return 0;
}
