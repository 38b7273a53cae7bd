#pragma once

#include "cloud_export.h"

#include <QDateTime>
#include <QString>

/** One photo or video of the account. */
class CLOUD_EXPORT PhotoAsset
{
public:
    /** Where dtCreat() comes from, best first. */
    enum DateSource {
        DateFromDetails, // the account's own record of when it was taken
        DateFromExif,    // the picture's EXIF block
        DateFromImport,  // when it was added to the account
        DateUnknown      // no date anywhere: dtCreat() is invalid (a file's time is that of a
                         // copy, not of the picture, and is not taken for it)
    };

    QString fileName() const { return m_strFileName; }
    QDateTime dtCreat() const { return m_dtCreated; }
    /** Local path of the full-size file after the download pass; empty before. */
    QString originalFile() const { return m_strOriginalFile; }
    /** Local path of a smaller rendition after the download pass; empty when none. */
    QString thumbFile() const { return m_strThumbFile; }
    bool isFavorite() const { return m_bFavorite; }
    bool isHidden() const { return m_bHidden; }
    /** What kind of file it is beyond its type, as the account says ("live-photo-video",
     *  "raw", "edited", "burst", "screenshot", "panorama", ...); empty for a plain photo or
     *  video, or when the source cannot tell. */
    QString mediaKind() const { return m_strMediaKind; }
    /** For a photo in Recently Deleted: when the account removes it for good; invalid when
     *  not known. */
    QDateTime expungeDate() const { return m_dtExpunge; }
    qint64 fileSize() const { return m_nFileSize; }
    /** Where the source finds the content (a local path, a URL); opaque to everyone but
     *  the source, which turns it into originalFile() in the download pass. */
    QString contentRef() const { return m_strContentRef; }
    DateSource dateSource() const { return m_eDateSource; }
    /** The file as the account's owner knows it, for messages (its path, or "<archive>:
     *  <entry>" for a file read from a zip archive); empty: originalFile() is that name. */
    QString sourceName() const { return m_strSourceName; }
    /** Why the download pass could make no rendition of the file (a damaged file, a format
     *  it cannot read); empty when it made one or did not try. */
    QString renditionProblem() const { return m_strRenditionProblem; }

    void setFileName(const QString &strName) { m_strFileName = strName; }
    void setDtCreat(const QDateTime &dtCreated) { m_dtCreated = dtCreated; }
    void setOriginalFile(const QString &strPath) { m_strOriginalFile = strPath; }
    void setThumbFile(const QString &strPath) { m_strThumbFile = strPath; }
    void setFavorite(bool bFavorite) { m_bFavorite = bFavorite; }
    void setHidden(bool bHidden) { m_bHidden = bHidden; }
    void setMediaKind(const QString &strKind) { m_strMediaKind = strKind; }
    void setExpungeDate(const QDateTime &dtExpunge) { m_dtExpunge = dtExpunge; }
    void setFileSize(qint64 nSize) { m_nFileSize = nSize; }
    void setContentRef(const QString &strRef) { m_strContentRef = strRef; }
    void setDateSource(DateSource eSource) { m_eDateSource = eSource; }
    void setSourceName(const QString &strName) { m_strSourceName = strName; }
    void setRenditionProblem(const QString &strReason) { m_strRenditionProblem = strReason; }

private:
    QString m_strFileName;
    QDateTime m_dtCreated;
    QString m_strOriginalFile;
    QString m_strThumbFile;
    QString m_strRenditionProblem;
    QString m_strMediaKind;
    QDateTime m_dtExpunge;
    bool m_bFavorite = false;
    bool m_bHidden = false;
    qint64 m_nFileSize = 0;
    QString m_strContentRef;
    QString m_strSourceName;
    DateSource m_eDateSource = DateFromDetails;
};
