#include "ThumbnailLoader.h"

#include <QBuffer>
#include <QImageReader>
#include <QMetaObject>
#include <QTimer>

#include <algorithm>

namespace
{
// About 64 MB of decoded thumbnails, counted in KiB.
constexpr int kCacheKiB = 64 * 1024;

QImage decodeScaled(const QByteArray &byteData, const QSize &sizeIcon)
{
    QBuffer buffer;
    buffer.setData(byteData);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize sizeFull = reader.size();
    // A thumbnail is small; one that declares a huge size is damaged and not decoded.
    if (!sizeFull.isValid() || qint64(sizeFull.width()) * sizeFull.height() > 16LL * 1024 * 1024)
        return QImage();
    QImage image = reader.read();
    if (image.isNull())
        return image;
    if (image.width() > sizeIcon.width() || image.height() > sizeIcon.height())
        image = image.scaled(sizeIcon, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}
} // namespace

ThumbnailLoader::ThumbnailLoader(const QSize &sizeIcon, QObject *pParent)
    : QObject(pParent), m_sizeIcon(sizeIcon), m_cache(kCacheKiB)
{
    m_pool.setMaxThreadCount(m_nMaxJobs);
}

ThumbnailLoader::~ThumbnailLoader()
{
    clear();
    waitForDone();
}

const QImage *ThumbnailLoader::cached(int nKey) const
{
    return m_cache.object(nKey);
}

void ThumbnailLoader::request(int nKey, const QByteArray &byteData)
{
    if (byteData.isEmpty() || m_cache.contains(nKey) || m_setRunning.contains(nKey))
        return;
    if (m_setQueued.contains(nKey)) {
        // Asked again: it is on screen now, so it moves to the front.
        const auto it = std::find_if(m_vecQueue.begin(), m_vecQueue.end(),
                                     [nKey](const Request &r) { return r.nKey == nKey; });
        if (it != m_vecQueue.end() && it + 1 != m_vecQueue.end()) {
            Request request = *it;
            m_vecQueue.erase(it);
            m_vecQueue.append(request);
        }
    } else {
        m_vecQueue.append({nKey, byteData});
        m_setQueued.insert(nKey);
    }
    scheduleStart();
}

void ThumbnailLoader::retainOnly(const QSet<int> &setKeys)
{
    const auto itEnd =
        std::remove_if(m_vecQueue.begin(), m_vecQueue.end(),
                       [&setKeys](const Request &r) { return !setKeys.contains(r.nKey); });
    for (auto it = itEnd; it != m_vecQueue.end(); ++it)
        m_setQueued.remove(it->nKey);
    m_vecQueue.erase(itEnd, m_vecQueue.end());
}

void ThumbnailLoader::clear()
{
    ++m_nGeneration;
    m_vecQueue.clear();
    m_setQueued.clear();
    m_setRunning.clear();
    m_cache.clear();
}

void ThumbnailLoader::waitForDone()
{
    m_pool.waitForDone();
}

void ThumbnailLoader::scheduleStart()
{
    // Started from the event loop, so that the requests of one paint are all queued first
    // and the last painted ones, and only those still wanted after a scroll, go first.
    if (m_bStartScheduled)
        return;
    m_bStartScheduled = true;
    QTimer::singleShot(0, this, [this]() {
        m_bStartScheduled = false;
        startJobs();
    });
}

void ThumbnailLoader::startJobs()
{
    while (m_setRunning.size() < m_nMaxJobs && !m_vecQueue.isEmpty()) {
        const Request request = m_vecQueue.takeLast();
        m_setQueued.remove(request.nKey);
        m_setRunning.insert(request.nKey);
        const quint64 nGeneration = m_nGeneration;
        const QSize sizeIcon = m_sizeIcon;
        m_pool.start([this, request, nGeneration, sizeIcon]() {
            const QImage image = decodeScaled(request.byteData, sizeIcon);
            // The destructor waits for the jobs, so the loader is alive here; the queued call
            // is dropped if it is deleted before the call is delivered.
            QMetaObject::invokeMethod(
                this,
                [this, request, nGeneration, image]() {
                    finished(request.nKey, nGeneration, image);
                },
                Qt::QueuedConnection);
        });
    }
}

void ThumbnailLoader::finished(int nKey, quint64 nGeneration, const QImage &image)
{
    if (nGeneration != m_nGeneration)
        return;
    m_setRunning.remove(nKey);
    // An undecodable thumbnail is cached as a null image, so that it is not asked for again.
    const int nCost = std::max(1, int(image.sizeInBytes() / 1024));
    m_cache.insert(nKey, new QImage(image), nCost);
    startJobs();
    Q_EMIT decoded(nKey);
}
