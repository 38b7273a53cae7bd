#include "ICloudNotes.h"

#include "CatalogFile.h"

#include "AppleHttp.h"
#include "CloudKitDownload.h"
#include "CloudKitRecord.h"
#include "ICloudAssetFetcher.h"
#include "ICloudPhotoCache.h"
#include "ICloudPhotoNames.h"
#include "ICloudSession.h"
#include "ICloudTopotext.h"
#include "NoteService.h"
#include "RenditionCache.h"
#include "RenditionMaker.h"
#include "SourceContext.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>

#include <algorithm>

Q_LOGGING_CATEGORY(lcICloudNotes, "icloud.live")
// Worth telling, but nothing is lost for it.
Q_LOGGING_CATEGORY(lcNotesNotice, "icloud.notice")

namespace cloud
{
namespace
{
QString tr(const char *pszText)
{
    return QCoreApplication::translate("cloud::ICloudNotes", pszText);
}

const QString kFormat = QStringLiteral("icloud-notes-catalog/1");
const QString kTrashFolder = QStringLiteral("TrashFolder-CloudKit");
const QString kDefaultFolder = QStringLiteral("DefaultFolder-CloudKit");
const QString kSharedFolderId = QStringLiteral("icloud-shared-with-me");
const QString kTableUti = QStringLiteral("com.apple.notes.table");
const QChar kMark(0xFFFC);
// A very large note's text asset is read into memory to be decoded: beyond this it is named,
// not read (the decoder bounds what it expands to as well).
constexpr qint64 kMaxTextAsset = 256LL * 1024 * 1024;
// Where an attachment's file may be, in the order they are tried: the Media record's asset is
// the file itself; the others are what Apple keeps of scans, sketches and other kinds.
const char *const kAttachmentAssets[] = {"PrimaryAsset", "FallbackPDF", "PaperAssets",
                                         "PreviewImages"};

QString textOf(const CloudKitRecord &record, const QString &strField)
{
    ICloudPhotoNames::Status status = ICloudPhotoNames::Absent;
    return ICloudPhotoNames::decodeField(record, strField, &status);
}

// The file name extension of the types notes hold that photos do not.
QString extensionOf(const QString &strUti)
{
    const QString strPhoto = ICloudPhotoNames::extensionFor(strUti).toLower();
    if (!strPhoto.isEmpty())
        return strPhoto;
    static const QHash<QString, QString> s_hash{
        {QStringLiteral("com.adobe.pdf"), QStringLiteral(".pdf")},
        {QStringLiteral("public.mpeg-4-audio"), QStringLiteral(".m4a")},
        {QStringLiteral("com.apple.m4a-audio"), QStringLiteral(".m4a")},
        {QStringLiteral("public.mp3"), QStringLiteral(".mp3")},
        {QStringLiteral("com.microsoft.waveform-audio"), QStringLiteral(".wav")},
        {QStringLiteral("public.aiff-audio"), QStringLiteral(".aiff")},
        {QStringLiteral("public.plain-text"), QStringLiteral(".txt")},
        {QStringLiteral("public.rtf"), QStringLiteral(".rtf")},
        {QStringLiteral("public.vcard"), QStringLiteral(".vcf")},
        {QStringLiteral("public.zip-archive"), QStringLiteral(".zip")},
        {QStringLiteral("com.apple.paper"), QStringLiteral(".pdf")},
        {QStringLiteral("com.apple.drawing"), QStringLiteral(".pdf")},
        {QStringLiteral("com.apple.drawing.2"), QStringLiteral(".pdf")}};
    return s_hash.value(strUti.trimmed().toLower());
}

// An asset field, or the first of a list of assets (Apple keeps preview images as a list).
bool assetOf(const CloudKitRecord &record, const QString &strField, CloudKitRecord::Asset *pAsset)
{
    bool bOk = false;
    *pAsset = record.asset(strField, &bOk);
    if (bOk)
        return true;
    const QJsonArray array = record.rawValue(strField).toArray();
    if (array.isEmpty() || !array.first().isObject())
        return false;
    const QJsonObject first = array.first().toObject();
    pAsset->strDownloadUrl = first.value(QLatin1String("downloadURL")).toString();
    pAsset->nSize = first.value(QLatin1String("size")).isDouble()
                        ? qint64(first.value(QLatin1String("size")).toDouble())
                        : -1;
    pAsset->strFileChecksum = first.value(QLatin1String("fileChecksum")).toString();
    return true;
}

bool recordOf(const QJsonObject &json, CloudKitRecord *pRecord)
{
    QString strWhy;
    return CloudKitRecord::read(json, pRecord, &strWhy);
}

// A record as the catalog keeps it: download links expire and open the user's files to anyone
// who holds them, so none is kept; the download pass asks for fresh ones.
QJsonObject withoutLinks(QJsonObject record)
{
    QJsonObject fields = record.value(QLatin1String("fields")).toObject();
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        QJsonObject field = it.value().toObject();
        QJsonValue value = field.value(QLatin1String("value"));
        if (value.isObject()) {
            QJsonObject object = value.toObject();
            object.remove(QLatin1String("downloadURL"));
            value = object;
        } else if (value.isArray()) {
            QJsonArray array = value.toArray();
            for (int i = 0; i < array.size(); ++i) {
                if (array.at(i).isObject()) {
                    QJsonObject object = array.at(i).toObject();
                    object.remove(QLatin1String("downloadURL"));
                    array.replace(i, object);
                }
            }
            value = array;
        }
        field.insert(QStringLiteral("value"), value);
        it.value() = field;
    }
    record.insert(QStringLiteral("fields"), fields);
    return record;
}

QString firstLine(const QString &strText)
{
    QString strLine = strText.section(QLatin1Char('\n'), 0, 0);
    strLine.remove(kMark);
    return strLine.trimmed().left(100);
}
} // namespace

const QString ICloudNotes::kContainer = QStringLiteral("com.apple.notes");
const QString ICloudNotes::kZone = QStringLiteral("Notes");

ICloudNotes::ICloudNotes(AppleHttp &http, const ICloudSession &session,
                         const QString &strStateFolder, CloudKitClient::GoOn fnGoOn)
    : m_http(http), m_session(session), m_strStateFolder(strStateFolder),
      m_fnGoOn(std::move(fnGoOn))
{
}

ICloudNotes::~ICloudNotes() = default;

CloudKitClient &ICloudNotes::clientFor(const QString &strDatabase)
{
    std::shared_ptr<CloudKitClient> &pClient = m_mapClients[strDatabase];
    if (!pClient) {
        CloudKitClient::Settings settings;
        settings.strContainer = kContainer;
        settings.strDatabase = strDatabase;
        pClient = std::make_shared<CloudKitClient>(m_http, m_session, settings,
                                                   [this] { return goOn(); });
    }
    return *pClient;
}

QString ICloudNotes::stateFile(const QString &strFolder, const QString &strAppleId,
                               const QString &strDatabase, const QJsonObject &zoneId)
{
    if (strFolder.isEmpty())
        return QString();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(strAppleId.trimmed().toLower().toUtf8() + '\0');
    const QByteArray byteId = hash.result().toHex();
    // The zone's owner and name are Apple's text: hashed, so that nothing of it makes a path.
    const QByteArray byteZone =
        QCryptographicHash::hash((strDatabase + QLatin1Char('\n') +
                                  zoneId.value(QLatin1String("ownerRecordName")).toString() +
                                  QLatin1Char('\n') +
                                  zoneId.value(QLatin1String("zoneName")).toString())
                                     .toUtf8(),
                                 QCryptographicHash::Sha256)
            .toHex()
            .left(24);
    return QDir(strFolder).filePath(
        QStringLiteral("%1-notes-%2.jsonl")
            .arg(QString::fromLatin1(byteId), QString::fromLatin1(byteZone)));
}

bool ICloudNotes::count(qint64 *pCount, QString *pWhy) const
{
    if (m_nListed < 0) {
        *pWhy = tr("the notes were not listed");
        return false;
    }
    *pCount = m_nListed;
    return true;
}

bool ICloudNotes::fetch(NoteService &service, QList<ICloudNoteFile> *pFiles, SourceContext &context)
{
    m_nListed = -1;
    m_pContext = &context;
    const auto end = qScopeGuard([this] { m_pContext = nullptr; });
    QList<Zone> listZones;
    Zone own;
    own.strDatabase = QStringLiteral("private");
    own.jsonZoneId =
        QJsonObject{{QStringLiteral("zoneName"), kZone},
                    {QStringLiteral("zoneType"), QStringLiteral("REGULAR_CUSTOM_ZONE")}};
    bool bOwnRead = true;
    CloudKitError error = listZone(&own);
    if (error.eKind == CloudKitError::Stopped || context.stopped())
        return false;
    if (error.isError()) {
        bOwnRead = false;
        context.report(SourceContext::IoError,
                       tr("iCloud Notes: your notes could not be listed: %1").arg(error.strText));
    } else {
        listZones.append(own);
    }

    // The notes others share with the user: one zone per sharer in the shared database.
    QList<QJsonObject> listShared;
    error = sharedZones(&listShared);
    if (error.eKind == CloudKitError::Stopped || context.stopped())
        return false;
    if (error.isError()) {
        context.report(SourceContext::IoError,
                       tr("iCloud Notes: the notes shared with you could not be listed: %1")
                           .arg(error.strText));
    }
    for (const QJsonObject &zoneId : qAsConst(listShared)) {
        Zone shared;
        shared.strDatabase = QStringLiteral("shared");
        shared.jsonZoneId = zoneId;
        error = listZone(&shared);
        if (error.eKind == CloudKitError::Stopped || context.stopped())
            return false;
        if (error.eKind == CloudKitError::ZoneNotFound) {
            context.report(SourceContext::IoError,
                           tr("iCloud Notes: notes shared with you by %1 are no longer shared "
                              "(the share was revoked); they cannot be read")
                               .arg(shared.owner()));
            continue;
        }
        if (error.isError()) {
            context.report(SourceContext::IoError,
                           tr("iCloud Notes: notes shared with you by %1 could not be listed: %2")
                               .arg(shared.owner(), error.strText));
            continue;
        }
        listZones.append(shared);
    }

    m_nListed = 0;
    for (const Zone &zone : qAsConst(listZones)) {
        for (const QJsonObject &json : zone.mapRecords) {
            const QString strType = json.value(QLatin1String("recordType")).toString();
            if (strType == QLatin1String("Note") ||
                strType == QLatin1String("PasswordProtectedNote"))
                ++m_nListed;
        }
    }
    if (!context.begin(qMax<qint64>(1, m_nListed)))
        return false;
    for (const Zone &zone : qAsConst(listZones)) {
        deliver(zone, service, pFiles, context);
        if (context.stopped())
            return false;
        QString strWhy;
        if (!zone.strStateFile.isEmpty() && !saveZone(zone.strStateFile, zone, &strWhy))
            qCWarning(lcICloudNotes, "The notes catalog was not kept: %s", qPrintable(strWhy));
    }
    return bOwnRead;
}

CloudKitError ICloudNotes::listZone(Zone *pZone)
{
    pZone->strStateFile =
        stateFile(m_strStateFolder, m_session.strAppleId, pZone->strDatabase, pZone->jsonZoneId);
    Zone held;
    if (!pZone->strStateFile.isEmpty() && loadZone(pZone->strStateFile, &held) &&
        held.jsonZoneId.value(QLatin1String("zoneName")) ==
            pZone->jsonZoneId.value(QLatin1String("zoneName"))) {
        pZone->mapRecords = held.mapRecords;
        pZone->strSyncToken = held.strSyncToken;
    }
    CloudKitError error = listChanges(pZone, pZone->strSyncToken);
    if (error.eKind == CloudKitError::BadRequest && !pZone->strSyncToken.isNull()) {
        // Apple no longer knows the token (too old, or the zone was reset): list it whole.
        qCWarning(lcNotesNotice,
                  "iCloud Notes: Apple no longer knows where the last run stopped; the notes "
                  "of %s are listed whole again",
                  qUtf8Printable(pZone->name()));
        pZone->mapRecords.clear();
        pZone->strSyncToken = QString();
        error = listChanges(pZone, QString());
    }
    if (error.isError())
        return error;
    // What a lookup cannot get is named with the notes it concerns; the zone's other notes
    // are delivered all the same.
    error = lookUpMissing(pZone);
    if (error.eKind == CloudKitError::Stopped)
        return error;
    if (error.isError())
        pZone->listProblems.append(
            tr("iCloud Notes: records of the notes could not be looked up: %1").arg(error.strText));
    return CloudKitError();
}

CloudKitError ICloudNotes::listChanges(Zone *pZone, const QString &strToken)
{
    QString strLast;
    const CloudKitError error =
        clientFor(pZone->strDatabase)
            .changesZone(
                pZone->jsonZoneId, strToken, {},
                [&](const CloudKitPage &page) {
                    for (const CloudKitRecord &record : page.listRecords) {
                        if (record.isDeleted() || record.recordType().isEmpty())
                            pZone->mapRecords.remove(record.recordName());
                        else
                            pZone->mapRecords.insert(record.recordName(), record.json());
                    }
                    if (!page.jsonZoneId.isEmpty())
                        pZone->jsonZoneId = page.jsonZoneId;
                    return goOn();
                },
                &strLast);
    if (!error.isError())
        pZone->strSyncToken = strLast;
    return error;
}

CloudKitError ICloudNotes::lookUpMissing(Zone *pZone)
{
    // Shared zones are listed without the notes' bodies; and an attachment or its media
    // record may be missing from a listing. Two rounds: notes and attachments, then media.
    for (int nRound = 0; nRound < 2; ++nRound) {
        QStringList listNames;
        QSet<QString> setNames;
        const auto want = [&](const QString &strName) {
            if (!strName.isEmpty() && !pZone->mapRecords.contains(strName) &&
                !setNames.contains(strName)) {
                setNames.insert(strName);
                listNames.append(strName);
            }
        };
        for (auto it = pZone->mapRecords.cbegin(); it != pZone->mapRecords.cend(); ++it) {
            CloudKitRecord record;
            if (!recordOf(it.value(), &record))
                continue;
            if (record.recordType() == QLatin1String("Note")) {
                if (nRound == 0 && pZone->strDatabase == QLatin1String("shared") &&
                    !record.hasField(QStringLiteral("TextDataEncrypted")) &&
                    !record.hasField(QStringLiteral("TextDataAsset")) &&
                    !setNames.contains(it.key())) {
                    setNames.insert(it.key());
                    listNames.append(it.key());
                }
                for (const QString &strName : record.referenceList(QStringLiteral("Attachments")))
                    want(strName);
            } else if (record.recordType() == QLatin1String("Attachment")) {
                want(record.reference(QStringLiteral("Media")));
            }
        }
        if (listNames.isEmpty())
            continue;
        const CloudKitError error =
            clientFor(pZone->strDatabase)
                .lookup(listNames, pZone->jsonZoneId, {}, [&](const CloudKitPage &page) {
                    for (const CloudKitRecord &record : page.listRecords)
                        pZone->mapRecords.insert(record.recordName(), record.json());
                    return goOn();
                });
        if (error.isError())
            return error;
    }
    return CloudKitError();
}

CloudKitError ICloudNotes::sharedZones(QList<QJsonObject> *pZones)
{
    // Every zone, whole: each zone's own token says what changed in it.
    QByteArray byteBody;
    const CloudKitError error =
        clientFor(QStringLiteral("shared"))
            .call(QStringLiteral("changes/database"), QJsonObject(), &byteBody);
    if (error.isError())
        return error;
    const QJsonObject answer = QJsonDocument::fromJson(byteBody).object();
    for (const QJsonValue &value : answer.value(QLatin1String("zones")).toArray()) {
        const QJsonObject zoneId = value.toObject().value(QLatin1String("zoneID")).toObject();
        if (zoneId.value(QLatin1String("zoneName")).toString().isEmpty())
            continue;
        pZones->append(zoneId);
    }
    return CloudKitError();
}

void ICloudNotes::deliver(const Zone &zone, NoteService &service, QList<ICloudNoteFile> *pFiles,
                          SourceContext &context)
{
    for (const QString &strProblem : zone.listProblems)
        context.report(SourceContext::IoError, strProblem);
    const bool bShared = zone.strDatabase == QLatin1String("shared");
    // Record names are unique within a zone; shared zones are told apart by their owner.
    const auto idOf = [&](const QString &strName) {
        return bShared ? QStringLiteral("shared/%1/%2").arg(zone.owner(), strName) : strName;
    };

    // The folders, each titled with its parents' titles ("Parent/Child").
    QMap<QString, CloudKitRecord> mapFolders;
    for (const QJsonObject &json : zone.mapRecords) {
        CloudKitRecord record;
        if (recordOf(json, &record) && record.recordType() == QLatin1String("Folder"))
            mapFolders.insert(record.recordName(), record);
    }
    const auto titleOf = [&](const QString &strName) {
        QStringList listParts;
        QSet<QString> setSeen;
        QString strAt = strName;
        while (mapFolders.contains(strAt) && !setSeen.contains(strAt)) {
            setSeen.insert(strAt);
            const CloudKitRecord &folder = mapFolders[strAt];
            QString strTitle = textOf(folder, QStringLiteral("TitleEncrypted"));
            if (strTitle.isEmpty())
                strTitle = strAt == kDefaultFolder ? QStringLiteral("Notes") : strAt;
            listParts.prepend(strTitle);
            strAt = folder.reference(QStringLiteral("ParentFolder"));
        }
        return listParts.join(QLatin1Char('/'));
    };
    QSet<QString> setDelivered;
    for (const note *pFolder : service.folder())
        setDelivered.insert(pFolder->id);
    const auto folderId = [&](const QString &strName) {
        if (!mapFolders.contains(strName) || strName == kTrashFolder) {
            if (!bShared)
                return QString();
            if (!setDelivered.contains(kSharedFolderId)) {
                setDelivered.insert(kSharedFolderId);
                auto *pFolder = new note;
                pFolder->id = kSharedFolderId;
                pFolder->title = tr("Shared with me");
                service.appendFolder(pFolder);
            }
            return kSharedFolderId;
        }
        const QString strId = idOf(strName);
        if (!setDelivered.contains(strId)) {
            setDelivered.insert(strId);
            auto *pFolder = new note;
            pFolder->id = strId;
            pFolder->title = titleOf(strName);
            service.appendFolder(pFolder);
        }
        return strId;
    };

    for (const QJsonObject &json : zone.mapRecords) {
        if (!goOn())
            return;
        CloudKitRecord record;
        QString strWhy;
        if (!CloudKitRecord::read(json, &record, &strWhy)) {
            context.report(SourceContext::BadData,
                           tr("iCloud Notes: a record cannot be read: %1").arg(strWhy));
            continue;
        }
        const QString strType = record.recordType();
        if (strType != QLatin1String("Note") && strType != QLatin1String("PasswordProtectedNote"))
            continue;
        QString strFolder = record.reference(QStringLiteral("Folder"));
        if (strFolder.isEmpty()) {
            const QStringList listFolders = record.referenceList(QStringLiteral("Folders"));
            strFolder = listFolders.value(0);
        }
        note *pNote =
            makeNote(zone, record, folderId(strFolder), strFolder == kTrashFolder, pFiles, context);
        pNote->id = idOf(record.recordName());
        service.appendNote(pNote);
        if (!context.step())
            return;
    }
}

note *ICloudNotes::makeNote(const Zone &zone, const CloudKitRecord &record,
                            const QString &strFolderId, bool bInTrash,
                            QList<ICloudNoteFile> *pFiles, SourceContext &context)
{
    auto *pNote = new note;
    pNote->folderId = strFolderId;
    pNote->title = textOf(record, QStringLiteral("TitleEncrypted"));
    pNote->summary = textOf(record, QStringLiteral("SnippetEncrypted"));
    bool bOk = false;
    pNote->created = record.timestamp(QStringLiteral("CreationDate"), &bOk);
    if (!bOk)
        pNote->created = record.created();
    pNote->date = record.timestamp(QStringLiteral("ModificationDate"), &bOk);
    if (!bOk)
        pNote->date = record.modified();
    if (!pNote->created.isValid())
        pNote->created = pNote->date;
    pNote->deleted = bInTrash || record.int64(QStringLiteral("Deleted")) != 0;
    pNote->pinned = record.int64(QStringLiteral("IsPinned")) != 0;
    const QString strShown = pNote->title.isEmpty() ? record.recordName() : pNote->title;

    if (record.recordType() == QLatin1String("PasswordProtectedNote")) {
        // Its content is encrypted with the note's own password, which iCloud.com never has:
        // kept visible as a note that says so, and named.
        pNote->text = tr("[This note is locked with a password; iCloud does not give its "
                         "content.]");
        if (pNote->title.isEmpty())
            pNote->title = tr("Locked note");
        pNote->summary = pNote->text;
        context.report(SourceContext::BadData,
                       tr("iCloud Notes: %1: locked with a password; its content cannot be read")
                           .arg(strShown));
        return pNote;
    }

    QStringList listAttachments;
    QStringList listUtis;
    if (!readBody(zone, record, strShown, &pNote->text, &listAttachments, &listUtis, context))
        pNote->text.clear();
    if (pNote->title.isEmpty())
        pNote->title = firstLine(pNote->text);
    if (pNote->summary.isEmpty())
        pNote->summary = pNote->text.left(200).remove(kMark).simplified();
    // Attachments the note lists that its text does not mark are kept after the marked ones.
    for (const QString &strName : record.referenceList(QStringLiteral("Attachments"))) {
        if (!listAttachments.contains(strName)) {
            listAttachments.append(strName);
            listUtis.append(QString());
        }
    }
    for (int i = 0; i < listAttachments.size(); ++i)
        addAttachment(zone, listAttachments.at(i), listUtis.at(i), pNote, pFiles, context);
    return pNote;
}

bool ICloudNotes::readBody(const Zone &zone, const CloudKitRecord &record, const QString &strTitle,
                           QString *pText, QStringList *pAttachments, QStringList *pUtis,
                           SourceContext &context)
{
    QByteArray byteStored;
    bool bOk = false;
    if (record.hasField(QStringLiteral("TextDataEncrypted")) &&
        !record.isNull(QStringLiteral("TextDataEncrypted"))) {
        byteStored = record.bytes(QStringLiteral("TextDataEncrypted"), &bOk);
        if (!bOk) {
            // A value that is no base64 is the text itself.
            *pText = record.string(QStringLiteral("TextDataEncrypted"), &bOk);
            if (bOk)
                return true;
        }
    } else if (record.hasField(QStringLiteral("TextDataAsset"))) {
        // A very large note keeps its text in an asset of its own.
        CloudKitRecord::Asset asset;
        if (!assetOf(record, QStringLiteral("TextDataAsset"), &asset)) {
            context.report(SourceContext::BadData,
                           tr("iCloud Notes: %1: its text asset cannot be read").arg(strTitle));
            return false;
        }
        if (asset.nSize > kMaxTextAsset) {
            context.report(SourceContext::BadData,
                           tr("iCloud Notes: %1: its text of %2 bytes is too large to read")
                               .arg(strTitle)
                               .arg(asset.nSize));
            return false;
        }
        QTemporaryDir dir;
        ICloudPhotoResource resource;
        resource.strRecordName = record.recordName();
        resource.strField = QStringLiteral("TextDataAsset");
        resource.strDownloadUrl = asset.strDownloadUrl;
        resource.strChecksum = asset.strFileChecksum;
        resource.nSize = asset.nSize;
        const QString strFile = dir.filePath(QStringLiteral("text"));
        ICloudAssetFetcher fetcher(m_http, m_session, [this] { return goOn(); }, {});
        const ICloudAssetFetcher::Outcome outcome =
            fetcher.fetch(resource, strFile, [&](QString *pUrl, qint64 *pSize, QString *pWhy) {
                CloudKitRecord fresh;
                const CloudKitError error =
                    clientFor(zone.strDatabase)
                        .lookup({record.recordName()}, zone.jsonZoneId, {resource.strField},
                                [&](const CloudKitPage &page) {
                                    if (!page.listRecords.isEmpty())
                                        fresh = page.listRecords.first();
                                    return true;
                                });
                CloudKitRecord::Asset freshAsset;
                if (error.isError() || !assetOf(fresh, resource.strField, &freshAsset) ||
                    freshAsset.strDownloadUrl.isEmpty()) {
                    *pWhy = error.isError() ? error.strText : tr("Apple gives no link for it");
                    return false;
                }
                *pUrl = freshAsset.strDownloadUrl;
                *pSize = freshAsset.nSize;
                return true;
            });
        QFile text(strFile);
        if (!outcome.bDone || !text.open(QIODevice::ReadOnly) || text.size() > kMaxTextAsset) {
            if (!outcome.bStopped)
                context.report(SourceContext::IoError,
                               tr("iCloud Notes: %1: its text could not be downloaded: %2")
                                   .arg(strTitle, outcome.strWhy));
            return false;
        }
        byteStored = text.readAll();
    } else if (zone.strDatabase == QLatin1String("shared")) {
        // Shared notes are listed without their text; the lookup did not bring it.
        context.report(SourceContext::IoError,
                       tr("iCloud Notes: %1: its text could not be had from the sharer's notes")
                           .arg(strTitle));
        return false;
    } else {
        // A note saved without a text is an empty note.
        return true;
    }
    ICloudTopotext::Text text;
    QString strWhy;
    if (!ICloudTopotext::decodeNote(byteStored, &text, &strWhy)) {
        context.report(SourceContext::BadData, tr("iCloud Notes: %1: %2").arg(strTitle, strWhy));
        return false;
    }
    *pText = text.strText;
    // Each mark in the text takes the next attachment: the runs in text order.
    std::stable_sort(text.listAttachments.begin(), text.listAttachments.end(),
                     [](const ICloudTopotext::Attachment &a, const ICloudTopotext::Attachment &b) {
                         return a.nPosition < b.nPosition;
                     });
    for (const ICloudTopotext::Attachment &attachment : qAsConst(text.listAttachments)) {
        pAttachments->append(attachment.strIdentifier);
        pUtis->append(attachment.strUti);
    }
    return true;
}

void ICloudNotes::addAttachment(const Zone &zone, const QString &strName,
                                const QString &strGivenUti, note *pNote,
                                QList<ICloudNoteFile> *pFiles, SourceContext &context)
{
    const bool bShared = zone.strDatabase == QLatin1String("shared");
    const QString strId =
        bShared ? QStringLiteral("shared/%1/%2").arg(zone.owner(), strName) : strName;
    auto *pAttachment = new NoteAttachment;
    pAttachment->id = strId;
    pAttachment->contentType = strGivenUti;
    pAttachment->fileGroupId = strId;
    pNote->attachments.append(pAttachment);
    pNote->attachmentIds.append(strId);

    CloudKitRecord attachment;
    if (!zone.mapRecords.contains(strName) ||
        !recordOf(zone.mapRecords.value(strName), &attachment)) {
        context.report(SourceContext::IoError,
                       tr("iCloud Notes: %1: the attachment %2 is not in the account")
                           .arg(pNote->title, strName));
        return;
    }
    QString strUti = strGivenUti;
    for (const QString &strField :
         {QStringLiteral("UTIEncrypted"), QStringLiteral("UTI"), QStringLiteral("AttachmentUTI")}) {
        if (strUti.isEmpty())
            strUti = textOf(attachment, strField);
        if (strUti.isEmpty())
            strUti = attachment.string(strField);
    }
    pAttachment->contentType = strUti;

    // The file: the Media record's asset, else what the attachment keeps itself.
    CloudKitRecord carrier;
    QString strField;
    CloudKitRecord::Asset asset;
    QString strFileName;
    const QString strMedia = attachment.reference(QStringLiteral("Media"));
    CloudKitRecord media;
    if (!strMedia.isEmpty() && zone.mapRecords.contains(strMedia) &&
        recordOf(zone.mapRecords.value(strMedia), &media) &&
        assetOf(media, QStringLiteral("Asset"), &asset)) {
        carrier = media;
        strField = QStringLiteral("Asset");
        strFileName = textOf(media, QStringLiteral("FilenameEncrypted"));
    } else {
        for (const char *pszField : kAttachmentAssets) {
            if (assetOf(attachment, QLatin1String(pszField), &asset)) {
                carrier = attachment;
                strField = QLatin1String(pszField);
                break;
            }
        }
    }
    if (strField.isEmpty()) {
        if (strUti == kTableUti)
            context.report(SourceContext::BadData,
                           tr("iCloud Notes: %1: a table (%2) is not read; it stays marked in "
                              "the text")
                               .arg(pNote->title, strName));
        else
            context.report(
                SourceContext::BadData,
                tr("iCloud Notes: %1: the attachment %2 (%3) has no file to recover")
                    .arg(pNote->title, strName, strUti.isEmpty() ? tr("type not given") : strUti));
        return;
    }
    for (const QString &strNameField :
         {QStringLiteral("FilenameEncrypted"), QStringLiteral("Filename"),
          QStringLiteral("TitleEncrypted")}) {
        if (strFileName.isEmpty())
            strFileName = textOf(attachment, strNameField);
    }
    // A preview or fallback is a file of its own type, not the attachment's.
    if (strField != QLatin1String("Asset") && strField != QLatin1String("PrimaryAsset")) {
        const QString strExtension =
            strField == QLatin1String("FallbackPDF") || strField == QLatin1String("PaperAssets")
                ? QStringLiteral(".pdf")
                : QStringLiteral(".jpeg");
        strFileName =
            (strFileName.isEmpty() ? strName : QFileInfo(strFileName).completeBaseName()) +
            strExtension;
    }
    if (strFileName.isEmpty())
        strFileName = strName + extensionOf(strUti);
    strFileName = ICloudPhotoNames::safe(strFileName, strName + extensionOf(strUti));

    auto *pGroup = new NoteFileGroup;
    NoteFile noteFile;
    noteFile.size = qMax<qint64>(0, asset.nSize);
    noteFile.fileName = strFileName;
    noteFile.contentRef = QStringLiteral("icloud-note:%1/%2/%3/%4")
                              .arg(zone.strDatabase, zone.name(), carrier.recordName(), strField);
    pGroup->files.append(noteFile);
    pNote->fileGroups.insert(strId, pGroup);

    ICloudNoteFile file;
    file.pFile = &pGroup->files.first();
    file.jsonZoneId = zone.jsonZoneId;
    file.strDatabase = zone.strDatabase;
    file.resource.strKind = QStringLiteral("NoteAttachment");
    file.resource.strRecordName = carrier.recordName();
    file.resource.strField = strField;
    file.resource.strUti = strUti;
    file.resource.strDownloadUrl = asset.strDownloadUrl;
    file.resource.strChecksum = asset.strFileChecksum;
    file.resource.nSize = asset.nSize;
    file.bDeleted = pNote->deleted;
    pFiles->append(file);
}

void ICloudNotes::download(const QList<ICloudNoteFile> &listFiles, const QString &strCacheFolder,
                           SourceContext &context, CacheKeeper *pKeeper)
{
    m_pContext = &context;
    const auto end = qScopeGuard([this] { m_pContext = nullptr; });
    QList<ICloudNoteFile> listOrdered = listFiles;
    // What the user deleted is what a lost account takes first: made available first.
    std::stable_partition(listOrdered.begin(), listOrdered.end(),
                          [](const ICloudNoteFile &file) { return file.bDeleted; });
    qint64 nTotal = 0;
    for (const ICloudNoteFile &file : qAsConst(listOrdered))
        nTotal += qMax<qint64>(1, file.resource.nSize);
    if (!context.begin(nTotal))
        return;
    const ICloudPhotoCache cache(strCacheFolder);
    const RenditionCache thumbs(QDir(strCacheFolder).filePath(QStringLiteral("thumbnails")),
                                RenditionMaker::kShortSide, pKeeper);
    for (const ICloudNoteFile &file : qAsConst(listOrdered)) {
        if (!goOn() || context.stopped())
            return;
        if (!file.pFile)
            continue;
        qint64 nDone = 0;
        ICloudAssetFetcher fetcher(
            m_http, m_session, [this] { return goOn(); },
            [&](qint64 nBytes) {
                nDone += nBytes;
                context.step(nBytes);
            });
        const QString strFile = cache.pathOf(file.resource, file.pFile->fileName);
        const auto refresh = [&](QString *pUrl, qint64 *pSize, QString *pWhy) {
            CloudKitRecord fresh;
            const CloudKitError error =
                clientFor(file.strDatabase)
                    .lookup({file.resource.strRecordName}, file.jsonZoneId,
                            {file.resource.strField}, [&](const CloudKitPage &page) {
                                if (!page.listRecords.isEmpty())
                                    fresh = page.listRecords.first();
                                for (const CloudKitError &entry : page.listRecordErrors)
                                    *pWhy = entry.strText;
                                return true;
                            });
            CloudKitRecord::Asset asset;
            if (error.isError() || !assetOf(fresh, file.resource.strField, &asset) ||
                asset.strDownloadUrl.isEmpty()) {
                if (error.isError())
                    *pWhy = error.strText;
                else if (pWhy->isEmpty())
                    *pWhy = tr("Apple gives no link for it");
                return false;
            }
            *pUrl = asset.strDownloadUrl;
            *pSize = asset.nSize;
            return true;
        };
        const ICloudAssetFetcher::Outcome outcome = fetcher.fetch(file.resource, strFile, refresh);
        if (outcome.bStopped)
            return;
        if (!outcome.bDone) {
            context.report(SourceContext::IoError,
                           tr("iCloud Notes: the attachment %1 could not be downloaded: %2")
                               .arg(file.pFile->fileName, outcome.strWhy));
        } else {
            const QFileInfo info(strFile);
            file.pFile->filePath = strFile;
            file.pFile->size = info.size();
            // Drawn here, one after the other: attachments are few, and each is announced
            // in its turn (the deleted notes' first) with its rendition.
            if (RenditionMaker::isDrawnByName(file.pFile->fileName)) {
                const RenditionKey key{strFile, info.size(), info.lastModified()};
                file.pFile->thumbFile = thumbs.find(key);
                file.pFile->renditionProblem.clear();
                if (file.pFile->thumbFile.isEmpty()) {
                    const QImage image = RenditionMaker::make(strFile, thumbs.shortSide(),
                                                              &file.pFile->renditionProblem);
                    if (!image.isNull())
                        file.pFile->thumbFile =
                            thumbs.store(key, image, &file.pFile->renditionProblem);
                }
            }
            context.fileAvailable(strFile, file.pFile->thumbFile);
        }
        const qint64 nShare = qMax<qint64>(1, file.resource.nSize);
        if (nDone < nShare && !context.step(nShare - nDone))
            return;
    }
}

bool ICloudNotes::loadZone(const QString &strFile, Zone *pZone) const
{
    Zone zone;
    const auto header = [&](const QJsonObject &json) {
        if (json.value(QLatin1String("format")).toString() != kFormat)
            return false;
        zone.jsonZoneId = json.value(QLatin1String("zone")).toObject();
        zone.strSyncToken = json.value(QLatin1String("syncToken")).toString();
        return !zone.strSyncToken.isEmpty();
    };
    const auto entry = [&](const QString &strKind, const QJsonValue &value) {
        if (strKind != QLatin1String("record"))
            return true;
        const QJsonObject record = value.toObject();
        const QString strName = record.value(QLatin1String("recordName")).toString();
        if (strName.isEmpty())
            return false;
        zone.mapRecords.insert(strName, record);
        return true;
    };
    // A catalog cut short is no catalog: the zone is listed whole again.
    if (!CatalogFile::read(strFile, header, entry))
        return false;
    *pZone = zone;
    return true;
}

bool ICloudNotes::saveZone(const QString &strFile, const Zone &zone, QString *pWhy) const
{
    CatalogFile file(strFile);
    if (!file.open(QJsonObject{{QStringLiteral("format"), kFormat},
                               {QStringLiteral("zone"), zone.jsonZoneId},
                               {QStringLiteral("syncToken"), zone.strSyncToken}},
                   pWhy))
        return false;
    for (const QJsonObject &record : zone.mapRecords)
        file.write(QStringLiteral("record"), withoutLinks(record));
    return file.commit(pWhy);
}
} // namespace cloud
