#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>

#include <QString>

#include <atomic>

class MVBackup;
class MVFileItem;
class OutputJobs;
class OutputManifest;

/**
 * Copies the originals of the recovered photos and videos into the output folder's
 * "photos" folder: by date (photos/<yyyy>/<mm>/), by album (photos/<album>/) or all in one
 * folder; deleted ones under "photos/Recently Deleted/". A file listed by several albums is
 * copied once per target folder; the video half of a Live Photo goes beside its picture, and
 * an Apple edit file (.AAE) beside each copy of its photo, under the copy's name.
 * Names are made safe and unique, and come out the same on every run, so that a rerun copies
 * only what changed.
 */
class PhotoFiles
{
public:
    enum Folders { ByDate, ByAlbum, Flat };

    /** Places each copy through @p pManifest (when given), never over a file the tool did
     *  not write, and lists the copies there. */
    PhotoFiles(const QString &strOutput, Folders eFolders, OutputManifest *pManifest = nullptr);

    /** Chooses where each photo item's original goes (recoveredOf() answers from here on),
     *  without copying. Items whose file is not on disk get no place. */
    void plan(const MVBackup &backup);
    /** Queues the copies of what plan() placed on @p jobs, of the deleted items (@p bDeleted)
     *  or of the others; copied() and unchanged() count them once the jobs have ended. A
     *  caller queues the deleted ones first, so that a stop keeps them. */
    void write(OutputJobs &jobs, bool bDeleted);
    /** How many files write() writes. */
    int fileCount() const { return m_listCopies.size(); }

    /** The copy of an item's file, relative to the output folder; empty when none. */
    QString recoveredOf(const MVFileItem *pItem) const { return m_hashRecovered.value(pItem); }
    int copied() const { return m_nCopied; }
    int unchanged() const { return m_nUnchanged; }

    static bool parseFolders(const QString &strName, Folders *pFolders);

private:
    struct Copy {
        QString strSource;
        QString strRelative;
        QDateTime created;
        bool bDeleted;
    };

    QString m_strOutput;
    QList<Copy> m_listCopies;
    Folders m_eFolders;
    OutputManifest *m_pManifest;
    QHash<const MVFileItem *, QString> m_hashRecovered;
    std::atomic<int> m_nCopied{0}; // counted by the disk workers
    std::atomic<int> m_nUnchanged{0};
};
