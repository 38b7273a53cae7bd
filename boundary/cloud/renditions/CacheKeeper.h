#pragma once

#include <QHash>
#include <QString>

#include <mutex>
#include <vector>

namespace cloud
{
/**
 * Keeps a source's cache folder (renditions under "thumbnails/", files taken out of archives
 * under "extracted/") within a size limit for one download pass, removing the entries used
 * least recently first.
 *
 * - Only the cache's own entries are ever removed: files whose path has exactly the shape
 *   RenditionCache or the archive extraction gives them. Anything else in the folder (the
 *   cookie folder may be the cache folder) is neither counted nor touched.
 * - An entry the pass uses (found, made or taken out) is pinned: it is never removed while
 *   this keeper lives, since the run goes on reading it (the update stage draws from the
 *   renditions, the output copies the files taken out). When the pass alone needs more than
 *   the limit, the cache holds what the pass needs and no older entry; the next pass brings
 *   it back under the limit.
 * - When each entry was last used is kept in "cache-index.json" in the folder, written whole
 *   under a temporary name and renamed. The files' own times are never changed (a copy of a
 *   file taken out keeps its date). An entry the index does not know (made by an older
 *   version, or before a crash) counts as used when it was last modified.
 *
 * begin() evicts down to the limit at the start of the pass, use() whenever the pass goes
 * over it, finish() at the end. Any thread may call use() while others do.
 */
class CacheKeeper
{
public:
    /** A keeper of @p strFolder holding at most @p nLimit bytes (0: nothing beyond what the
     *  pass uses). */
    CacheKeeper(const QString &strFolder, qint64 nLimit);
    ~CacheKeeper();
    CacheKeeper(const CacheKeeper &) = delete;
    CacheKeeper &operator=(const CacheKeeper &) = delete;

    QString folder() const { return m_strFolder; }
    qint64 limit() const { return m_nLimit; }

    /** Reads what the folder holds and removes the least recently used entries until it
     *  holds no more than the limit. */
    void begin();

    /**
     * Marks the entry at @p strPath as used by this pass now (pinned), before it is read or
     * written, and counts its size as it is on disk; call it again once the entry is written.
     * A path that is not the shape of an entry of this folder is ignored. Removes unpinned
     * entries while the folder holds more than the limit.
     */
    void use(const QString &strPath);

    /** Removes what the pass left over the limit and writes the index. Called by the
     *  destructor when not called before. */
    void finish();

    /** The bytes the folder's entries hold now. */
    qint64 size() const;

    /** Whether @p strRelative (relative to a cache folder, with "/") has the shape of an
     *  entry the cache makes. */
    static bool isEntryPath(const QString &strRelative);

private:
    struct Entry {
        qint64 nSize = 0;
        qint64 nUsed = 0; // ms since the epoch, distinct within a pass
        bool bPinned = false;
    };

    qint64 nextUse();
    void evictLocked();
    void writeIndexLocked() const;

    const QString m_strFolder;
    const qint64 m_nLimit;
    mutable std::mutex m_mutex;            // guards everything below
    QHash<QString, Entry> m_hashEntries;   // relative path → entry
    std::vector<QString> m_vecOldestFirst; // the entries found at begin(), oldest first
    size_t m_nNextOldest = 0;
    qint64 m_nTotal = 0;
    qint64 m_nClock = 0;
    bool m_bBegun = false;
    bool m_bFinished = false;
};
} // namespace cloud
