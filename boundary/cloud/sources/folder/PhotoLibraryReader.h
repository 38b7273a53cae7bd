#pragma once

#include "AccountLayout.h"

#include <QHash>
#include <QList>

class PhotoAsset;
class PhotoService;

namespace cloud
{
class SourceContext;

/**
 * Reads the photos of an account export: the originals of every part, their details
 * ("Photo Details.csv": favourite, hidden, deleted, creation date), the album CSVs and the
 * "Recently Deleted" folder. Albums: "All Photos" (every photo not deleted), one per album
 * CSV (merged by title across parts), then "Recently Deleted". A CSV row is matched to a
 * file of its own part first, then to any part, then to a deleted photo (an album may still
 * list a photo that is in Recently Deleted: it keeps its place there, it is not missing).
 */
class PhotoLibraryReader
{
public:
    /** Reads the photo parts among @p files, which must outlive it. */
    PhotoLibraryReader(const AccountFiles &files, const QList<AccountLayout::PhotoPart> &listParts);

    /** Number of steps read() reports: one per file. */
    qint64 stepCount() const;

    /** Fills @p pService; false once the context is stopped. Each photo's content
     *  reference is its path among the account's files. */
    bool read(PhotoService *pService, SourceContext &context);

    static const QString &allPhotosTitle();
    static const QString &recentlyDeletedTitle();

private:
    const AccountFiles &m_files;
    QList<AccountLayout::PhotoPart> m_listParts;
};
} // namespace cloud
