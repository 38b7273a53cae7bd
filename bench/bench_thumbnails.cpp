// Rendition throughput of the folder source's download pass: the photos of an account folder
// made into small upright renditions on all cores, with an empty cache (cold) and again with
// the cache filled (warm). Prints photos per second for each and the growth of the peak
// resident memory. bench/thumbnails.sh makes the photos and runs vipsthumbnail beside it.
//
// Usage: bench_thumbnails <account folder> <cache folder>

#include "CloudData.h"
#include "PhotoService.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>

#include <cstdio>

namespace
{
// The peak resident memory of this process in KiB (Linux), 0 elsewhere.
qint64 peakKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &byteLine : status.readAll().split('\n')) {
        if (byteLine.startsWith("VmHWM:"))
            return byteLine.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return 0;
}

struct Pass {
    double dSeconds = 0;
    int nPhotos = 0;
    int nRenditions = 0;
};

Pass runPass(const QString &strAccount, const QString &strCache)
{
    CloudData cloud;
    cloud.setCachePath(strCache);
    cloud.setPrarm(strAccount, nullptr, nullptr);
    cloud.auth(QStringLiteral("bench@example.com"), QString(), nullptr);
    cloud.loadDatas({CloudData::Photos});
    QElapsedTimer timer;
    timer.start();
    cloud.downloadAll();
    Pass pass;
    pass.dSeconds = timer.nsecsElapsed() / 1e9;
    for (const PhotoAsset *pAsset : cloud.getPhotos()->assets()) {
        ++pass.nPhotos;
        pass.nRenditions += pAsset->thumbFile().isEmpty() ? 0 : 1;
    }
    return pass;
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("icloud.cloud.debug=false"));
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_thumbnails <account folder> <cache folder>\n");
        return 1;
    }
    const QString strAccount = QString::fromLocal8Bit(argv[1]);
    const QString strCache = QString::fromLocal8Bit(argv[2]);
    QDir(strCache).removeRecursively();
    const qint64 nBefore = peakKiB();
    const Pass cold = runPass(strAccount, strCache);
    const qint64 nAfterCold = peakKiB();
    const Pass warm = runPass(strAccount, strCache);
    std::printf("photos %d, renditions %d\n", cold.nPhotos, cold.nRenditions);
    std::printf("cold: %.2f s, %.1f photos/s\n", cold.dSeconds, cold.nPhotos / cold.dSeconds);
    std::printf("warm: %.2f s, %.1f photos/s (%.1f times cold)\n", warm.dSeconds,
                warm.nPhotos / warm.dSeconds,
                (warm.nPhotos / warm.dSeconds) / (cold.nPhotos / cold.dSeconds));
    std::printf("peak memory growth: %.1f MB (peak %.1f MB)\n", (nAfterCold - nBefore) / 1024.0,
                peakKiB() / 1024.0);
    return cold.nRenditions == cold.nPhotos ? 0 : 2;
}
