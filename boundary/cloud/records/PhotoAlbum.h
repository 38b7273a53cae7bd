#pragma once

#include "PhotoAsset.h"
#include "cloud_export.h"

#include <QList>
#include <QString>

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
