#pragma once

#include <QByteArray>
#include <QCache>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QSize>
#include <QThreadPool>
#include <QVector>

/**
 * Decodes the compressed thumbnails of a photo grid off the GUI thread and keeps the decoded
 * images, scaled to the grid's icon size, in a cache bounded by memory.
 *
 * Requests are keyed by row. The newest requests are decoded first (the view asks for what
 * it paints, so what was painted last is what the user sees), at most a few at once, and
 * retainOnly() drops the queued requests of rows that scrolled out of sight. Jobs hold the
 * compressed bytes (shared, not copied), never the items, so that a job still running after
 * clear() touches nothing of the backup; its result is thrown away.
 */
class ThumbnailLoader : public QObject
{
    Q_OBJECT
public:
    explicit ThumbnailLoader(const QSize &sizeIcon, QObject *pParent = nullptr);
    ~ThumbnailLoader() override;

    /** The decoded image of @p nKey, or null while it is not decoded (borrowed; valid until
     *  the next call into the loader). */
    const QImage *cached(int nKey) const;
    /** Asks for @p nKey to be decoded from @p byteData; nothing when it is cached, queued or
     *  being decoded already. */
    void request(int nKey, const QByteArray &byteData);
    /** Drops the queued requests whose key is not in @p setKeys (running ones finish). */
    void retainOnly(const QSet<int> &setKeys);
    /** Drops every request and cached image; results of jobs still running are discarded. */
    void clear();
    /** The requests queued and not yet started. */
    int queuedCount() const { return m_vecQueue.size(); }
    /** The jobs started and not yet answered. */
    int runningCount() const { return m_setRunning.size(); }
    /** Waits until no job runs (the destructor and tests). */
    void waitForDone();

Q_SIGNALS:
    /** The image of @p nKey is in the cache now. */
    void decoded(int nKey);

private:
    struct Request {
        int nKey;
        QByteArray byteData;
    };

    void scheduleStart();
    void startJobs();
    void finished(int nKey, quint64 nGeneration, const QImage &image);

    QSize m_sizeIcon;
    QThreadPool m_pool;
    int m_nMaxJobs = 2;
    QVector<Request> m_vecQueue; // oldest first; taken from the back
    QSet<int> m_setQueued;
    QSet<int> m_setRunning;
    QCache<int, QImage> m_cache;
    quint64 m_nGeneration = 0;
    bool m_bStartScheduled = false;
};
