#pragma once

#include "RenditionKey.h"
#include "RenditionMaker.h"

#include <QImage>
#include <QString>

namespace cloud
{
class CacheKeeper;

/**
 * The renditions already made, kept as JPEG files in a folder the host chooses, so that a
 * second run over the same account decodes nothing again.
 *
 * An entry is named after a hash of its key and of the rendition size
 * ("<folder>/ab/abcdef....jpg"), so nothing is ever written outside the folder whatever the
 * key holds. Entries are written under a temporary name and renamed when complete: a reader
 * never sees half an entry, and an entry left damaged (by a crash or the disk) is found to be
 * damaged, removed and reported absent.
 *
 * The object holds no mutable state of its own (the keeper guards its own): any thread may
 * call any function, also at once.
 */
class RenditionCache
{
public:
    /** A cache in @p strFolder (made when the first entry is stored) for renditions whose
     *  short side is @p nShortSide; renditions of another size are other entries. Every
     *  entry looked for or stored is told to @p pKeeper (may be null; not owned), which keeps
     *  the folder's size bounded and never removes what this run uses. */
    explicit RenditionCache(const QString &strFolder, int nShortSide = RenditionMaker::kShortSide,
                            CacheKeeper *pKeeper = nullptr);

    QString folder() const { return m_strFolder; }
    int shortSide() const { return m_nShortSide; }

    /** Where the entry for @p key lies (whether or not it exists). */
    QString entryPath(const RenditionKey &key) const;

    /**
     * The path of @p key's entry when the cache holds a complete one; empty otherwise. An
     * entry that is empty, cut short (no JPEG end marker) or not a readable JPEG is removed
     * and reported absent.
     */
    Q_REQUIRED_RESULT QString find(const RenditionKey &key) const;

    /**
     * Stores @p image as @p key's entry, replacing any entry there, and returns its path;
     * empty, with @p pReason (may be null), when it cannot be written (nothing is left
     * behind then).
     */
    QString store(const RenditionKey &key, const QImage &image, QString *pReason = nullptr) const;

    /** Whether @p strPath holds a whole JPEG: its start and end markers and a readable
     *  header. */
    static bool isCompleteJpeg(const QString &strPath);

private:
    QString m_strFolder;
    int m_nShortSide;
    CacheKeeper *m_pKeeper;
};
} // namespace cloud
