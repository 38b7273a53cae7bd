#pragma once

#include "cloud_export.h"

#include <QDateTime>
#include <QList>
#include <QString>

/** One photo or video of the account. */
class CLOUD_EXPORT PhotoAsset
{
public:
    QString fileName() const { return m_strFileName; }
    QDateTime dtCreat() const { return m_dtCreated; }
    /** Local path of the full-size file after the download pass; empty before. */
    QString originalFile() const { return m_strOriginalFile; }
    /** Local path of a smaller rendition after the download pass; empty when none. */
    QString thumbFile() const { return m_strThumbFile; }
    bool isFavorite() const { return m_bFavorite; }
    bool isHidden() const { return m_bHidden; }
    qint64 fileSize() const { return m_nFileSize; }

    void setFileName(const QString &strName) { m_strFileName = strName; }
    void setDtCreat(const QDateTime &dtCreated) { m_dtCreated = dtCreated; }
    void setOriginalFile(const QString &strPath) { m_strOriginalFile = strPath; }
    void setThumbFile(const QString &strPath) { m_strThumbFile = strPath; }
    void setFavorite(bool bFavorite) { m_bFavorite = bFavorite; }
    void setHidden(bool bHidden) { m_bHidden = bHidden; }
    void setFileSize(qint64 nSize) { m_nFileSize = nSize; }

private:
    QString m_strFileName;
    QDateTime m_dtCreated;
    QString m_strOriginalFile;
    QString m_strThumbFile;
    bool m_bFavorite = false;
    bool m_bHidden = false;
    qint64 m_nFileSize = 0;
};

/** An album: a title and the photos it lists (borrowed from the photo service; a photo
 *  may be listed by several albums). */
class CLOUD_EXPORT PhotoAlbum
{
public:
    QString title() const { return m_strTitle; }
    QList<PhotoAsset *> photos() const { return m_listPhotos; }

    void setTitle(const QString &strTitle) { m_strTitle = strTitle; }
    void addPhoto(PhotoAsset *pPhoto) { m_listPhotos.append(pPhoto); }

private:
    QString m_strTitle;
    QList<PhotoAsset *> m_listPhotos;
};
