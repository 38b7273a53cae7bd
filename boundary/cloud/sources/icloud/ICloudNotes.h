#pragma once

#include "CloudKitClient.h"
#include "ICloudPhotoFile.h"
#include "SourceContext.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

class NoteService;
struct NoteFile;
class note;

namespace cloud
{
class AppleHttp;
class CacheKeeper;
class CloudKitRecord;
struct ICloudSession;

/** One attachment file a note listing delivered, for the download pass. */
struct ICloudNoteFile {
    NoteFile *pFile = nullptr; // borrowed from the note service; filePath set once on disk
    QJsonObject jsonZoneId;    // the zone of the record that carries the asset
    QString strDatabase = QStringLiteral("private");
    ICloudPhotoResource resource; // record, asset field, link, checksum, size
    bool bDeleted = false;        // of a deleted note: made available first
};

/**
 * iCloud Notes of a signed-in account over CloudKit (container com.apple.notes): the user's
 * own notes (zone Notes of the private database) and the notes others share with the user
 * (one zone per sharer in the shared database, found with changes/database).
 *
 * Every record of each zone is listed with changes/zone; the records are kept, per Apple ID and
 * zone, in a catalog file in the state folder with the zone's sync token, so that the next run
 * asks only for what changed and still delivers every note. A token Apple refuses means a full
 * listing again, named as a notice. Shared zones come without the notes' bodies: those are
 * looked up (records/lookup, 200 a request). A shared zone that is listed but answers
 * ZONE_NOT_FOUND (a revoked share) is named; the other zones are read all the same.
 *
 * Delivered as the folder source delivers notes: the folders (Folder records, titled
 * "Parent/Child" when nested; shared notes without a folder of theirs go to "Shared with me"),
 * each note with its text (the topotext body, from TextDataEncrypted or, for a very large
 * note, the TextDataAsset downloaded), one U+FFFC per attachment and the attachment's record
 * name in attachmentIds; notes in Recently Deleted (TrashFolder-CloudKit) or marked Deleted
 * are deleted ones. A locked note (PasswordProtectedNote) cannot be read from iCloud: it is
 * delivered all the same, with its title where readable and a text that says it is locked,
 * and named, so that it stays visible in the output and the report. A note whose body cannot
 * be read is delivered with an empty text and named.
 *
 * Each attachment's file (its Media record's asset, else PrimaryAsset, FallbackPDF or a
 * preview image) is a NoteFileGroup with one NoteFile: its name and size, a contentRef
 * "icloud-note:<database>/<zone>/<record>/<field>" and one ICloudNoteFile for download().
 * Attachments without any file (tables, links) are named and kept in the text.
 */
class ICloudNotes
{
public:
    /** @p http and @p session must outlive this; @p strStateFolder holds the catalogs (empty:
     *  nothing is kept between runs). */
    ICloudNotes(AppleHttp &http, const ICloudSession &session, const QString &strStateFolder,
                CloudKitClient::GoOn fnGoOn);
    ~ICloudNotes();

    /** Lists every note into @p service, and the attachment files into @p pFiles; failures
     *  named through @p context. False when the user's own notes could not be listed, or on a
     *  stop (a stop while the zones are listed delivers nothing; once the notes are being
     *  delivered, the whole notes delivered until then stay; no catalog is written). */
    bool fetch(NoteService &service, QList<ICloudNoteFile> *pFiles, SourceContext &context);

    /** Notes the last fetch() listed (locked and unreadable ones included): Apple gives no
     *  count of its own, the listing is it. False, with why, before a listing. */
    bool count(qint64 *pCount, QString *pWhy) const;

    /** Downloads each of @p listFiles into @p strCacheFolder (a whole copy from an earlier
     *  run is used as it is), fresh links through records/lookup; sets each NoteFile's
     *  filePath and reports it through context.fileAvailable(). Deleted notes' files first.
     *  What cannot be had is named. Each picture, video and PDF among them also gets its
     *  rendition (NoteFile::thumbFile, or why not in renditionProblem) in the cache's
     *  "thumbnails" folder, told to @p pKeeper (may be null). */
    void download(const QList<ICloudNoteFile> &listFiles, const QString &strCacheFolder,
                  SourceContext &context, CacheKeeper *pKeeper = nullptr);

    /** The catalog file of a zone for @p strAppleId in @p strFolder. */
    static QString stateFile(const QString &strFolder, const QString &strAppleId,
                             const QString &strDatabase, const QJsonObject &zoneId);

    static const QString kContainer;
    static const QString kZone;

private:
    /** What is known of one zone. */
    struct Zone {
        QString strDatabase;
        QJsonObject jsonZoneId;
        QString strSyncToken;
        QString strStateFile; // named after the zone as asked for, before Apple's answer
        QMap<QString, QJsonObject> mapRecords; // by record name, as Apple sent them
        QStringList listProblems; // what the listing could not get, named when delivered
        QString name() const { return jsonZoneId.value(QLatin1String("zoneName")).toString(); }
        QString owner() const
        {
            return jsonZoneId.value(QLatin1String("ownerRecordName")).toString();
        }
    };

    ICloudNotes(const ICloudNotes &) = delete;
    ICloudNotes &operator=(const ICloudNotes &) = delete;

    CloudKitClient &clientFor(const QString &strDatabase);
    /** The caller's GoOn, and the progress sink of the pass under way (asked without moving
     *  it, so that a stop is seen between pages, not only between notes). */
    bool goOn() const { return (!m_fnGoOn || m_fnGoOn()) && (!m_pContext || m_pContext->step(0)); }
    CloudKitError listZone(Zone *pZone);
    CloudKitError listChanges(Zone *pZone, const QString &strToken);
    CloudKitError lookUpMissing(Zone *pZone);
    CloudKitError sharedZones(QList<QJsonObject> *pZones);
    void deliver(const Zone &zone, NoteService &service, QList<ICloudNoteFile> *pFiles,
                 SourceContext &context);
    note *makeNote(const Zone &zone, const CloudKitRecord &record, const QString &strFolderId,
                   bool bInTrash, QList<ICloudNoteFile> *pFiles, SourceContext &context);
    bool readBody(const Zone &zone, const CloudKitRecord &record, const QString &strTitle,
                  QString *pText, QStringList *pAttachments, QStringList *pUtis,
                  SourceContext &context);
    void addAttachment(const Zone &zone, const QString &strName, const QString &strUti, note *pNote,
                       QList<ICloudNoteFile> *pFiles, SourceContext &context);
    bool loadZone(const QString &strFile, Zone *pZone) const;
    bool saveZone(const QString &strFile, const Zone &zone, QString *pWhy) const;

    AppleHttp &m_http;
    const ICloudSession &m_session;
    QString m_strStateFolder;
    CloudKitClient::GoOn m_fnGoOn;
    QMap<QString, std::shared_ptr<CloudKitClient>> m_mapClients; // by database
    qint64 m_nListed = -1;
    SourceContext *m_pContext = nullptr; // the pass under way, while fetch() or download() runs
};
} // namespace cloud
