#pragma once

#include "DavCollection.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace cloud
{
/**
 * The local copy of one address book or calendar: what the collection is (address, name,
 * components), every resource's body with its etag, and the collection's sync token
 * (RFC 6578) as of the last complete fetch. The next fetch asks the server only for what
 * changed since, and the job still gets every record from here, also when the server cannot
 * list its collections that time.
 *
 * Kept in one file per collection (owner-only permissions), written whole under a temporary
 * name and renamed, so that a stop or a crash leaves the previous copy or the new one, never
 * half of either. A file that is missing, damaged, of another version or of another
 * collection reads as an empty copy: everything is then fetched again.
 */
class DavLocalCopy
{
public:
    struct Item {
        QString strHref; // as the server gave it, to ask for it again
        QString strEtag;
        QByteArray byteBody;
    };

    /** The file of @p urlCollection's copy in @p strFolder. */
    static QString fileFor(const QString &strFolder, const QUrl &urlCollection);
    /** The key of a resource: its decoded path, whatever encoding the server chose. */
    static QString keyOf(const QUrl &urlResource);

    /** Reads the copy in @p strFile; false (and an empty copy) when there is none that can
     *  be used, or when @p urlExpected is given and the copy is of another collection. */
    bool load(const QString &strFile, const QUrl &urlExpected = QUrl());
    /** Writes the copy to @p strFile (made with its folder if missing). */
    bool save(const QString &strFile, QString *pError) const;

    DavCollection collection() const { return m_collection; }
    void setCollection(const DavCollection &collection) { m_collection = collection; }
    QString syncToken() const { return m_strSyncToken; }
    void setSyncToken(const QString &strToken) { m_strSyncToken = strToken; }

    /** The resources by key, in key order. */
    const QMap<QString, Item> &items() const { return m_mapItems; }
    QStringList keys() const { return m_mapItems.keys(); }
    bool contains(const QString &strKey) const { return m_mapItems.contains(strKey); }
    QString etagOf(const QString &strKey) const { return m_mapItems.value(strKey).strEtag; }
    void put(const QString &strKey, const Item &item) { m_mapItems.insert(strKey, item); }
    void remove(const QString &strKey) { m_mapItems.remove(strKey); }
    void clear();

private:
    DavCollection m_collection;
    QString m_strSyncToken;
    QMap<QString, Item> m_mapItems;
};
} // namespace cloud
