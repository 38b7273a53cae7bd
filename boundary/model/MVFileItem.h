#pragma once

#include "CompressedImage.h"
#include "MVAbstractItem.h"

#include <QByteArray>
#include <QImage>
#include <QSize>

/**
 * A file: a note attachment or a photo. Column 0 is the file's name.
 *
 * The thumbnail is kept compressed (JPEG for opaque images, PNG for images with an alpha
 * channel), so that large accounts fit in memory; thumbnail() decodes it on every call.
 */
class MODEL_EXPORT MVFileItem : public MVAbstractItem
{
public:
    /** Details shown beside the file. */
    struct DetailInfo {
        QString createTime; // "MM-dd-yyyy hh:mm", empty when unknown
        // Where createTime comes from when it is not the account's own record of it
        // ("EXIF", "import date"); empty otherwise.
        QString createTimeSource;
        // The album that listed the photo this item stands for; a photo in several albums
        // gives one item per album. Empty for files that belong to no album.
        QString albumTitle;
        // What kind of file the account says it is beyond its type ("live-photo-video",
        // "raw", "edited", "burst", "screenshot", ...); empty for a plain photo or video.
        QString mediaKind;
        // For a photo in Recently Deleted: when the account removes it for good, as ISO 8601
        // UTC; empty when not known.
        QString expungeTime;
    };

    ~MVFileItem() override;

    /** A new empty item of the given file type (FileFilterConfiguration numbers). */
    static MVFileItem *createItem(int nFileType);

    ItemKind kind() const override { return File; }
    int fileType() const { return m_nFileType; }

    /** Takes ownership of @p pThumbnail (may be null: no thumbnail). The image is
     *  compressed at once and freed. */
    void setThumbnail(QImage *pThumbnail);
    /** Uses a thumbnail already compressed (its bytes are shared, not copied). */
    void setThumbnail(const CompressedImage &thumbnail) { m_thumbnail = thumbnail; }
    /** The thumbnail, decoded; a null image when there is none. */
    QImage thumbnail() const;
    bool hasThumbnail() const { return !m_thumbnail.isNull(); }
    QSize thumbnailSize() const { return m_thumbnail.size(); }
    /** The compressed thumbnail and its format ("JPEG" or "PNG"); empty when none. */
    QByteArray thumbnailData() const { return m_thumbnail.data(); }
    const char *thumbnailFormat() const { return m_thumbnail.format(); }

    void setThumbnailLoaded(bool bLoaded) { m_bThumbnailLoaded = bLoaded; }
    bool isThumbnailLoaded() const { return m_bThumbnailLoaded; }

    void setFilePath(const QString &strPath) { m_strFilePath = strPath; }
    QString filePath() const { return m_strFilePath; }

    /** Why the item has no thumbnail (a damaged picture, a file that is no picture); empty
     *  when it has one. The file is recovered all the same: only its preview is missing. */
    void setNoPreviewReason(const QString &strReason) { m_strNoPreviewReason = strReason; }
    QString noPreviewReason() const { return m_strNoPreviewReason; }

    /** The photo is a favourite in the account (marked with a heart). */
    void setFavorite(bool bFavorite) { m_bFavorite = bFavorite; }
    bool isFavorite() const { return m_bFavorite; }
    /** The photo is in the account's Hidden album: recovered like any other, and flagged
     *  so that whoever reviews the recovery knows the owner kept it out of sight. */
    void setHidden(bool bHidden) { m_bHidden = bHidden; }
    bool isHidden() const { return m_bHidden; }

    /** The details, to be filled in place. */
    DetailInfo &detailInfoToUpdate() { return m_detailInfo; }
    const DetailInfo &detailInfo() const { return m_detailInfo; }

private:
    explicit MVFileItem(int nFileType);

    int m_nFileType = 0;
    CompressedImage m_thumbnail;
    bool m_bThumbnailLoaded = false;
    QString m_strFilePath;
    QString m_strNoPreviewReason;
    bool m_bFavorite = false;
    bool m_bHidden = false;
    DetailInfo m_detailInfo;
};
