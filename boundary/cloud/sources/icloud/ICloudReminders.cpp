#include "ICloudReminders.h"

#include "AppleJson.h"
#include "CatalogFile.h"
#include "ICloudReminderRecords.h"
#include "ICloudSession.h"
#include "ReminderList.h"
#include "ReminderService.h"
#include "SourceContext.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QSet>

#include <algorithm>
#include <vector>

Q_LOGGING_CATEGORY(lcRemindersNotice, "icloud.notice")

namespace cloud
{
namespace
{
QString tr(const char *pszText)
{
    return QCoreApplication::translate("cloud::ICloudReminders", pszText);
}

const QString kFormat = QStringLiteral("icloud-reminders-catalog/1");
// Deeper subtask chains than this are taken for a loop in the references.
constexpr int kMaxDepth = 64;

QString stopText()
{
    return tr("the listing of iCloud Reminders was stopped");
}

bool isKept(const CloudKitRecord &record)
{
    QString strOwnerField;
    return ICloudReminderRecords::isRelatedType(record.recordType(), &strOwnerField) ||
           record.recordType() == ICloudReminderRecords::kListType ||
           record.recordType() == ICloudReminderRecords::kReminderType ||
           record.recordType() == ICloudReminderRecords::kHashtagType;
}

/** One reminder on its way to its list. */
struct Entry {
    ICloudReminderRecords::Fields fields;
    QString strList; // the list it is delivered in: its top parent's
    QList<Entry *> listChildren;
    bool bPlaced = false;
};

bool before(const Entry *a, const Entry *b)
{
    if (a->fields.dtCreated != b->fields.dtCreated)
        return a->fields.dtCreated < b->fields.dtCreated;
    return a->fields.strRecordName < b->fields.strRecordName;
}
} // namespace

const QString ICloudReminders::kContainer = QStringLiteral("com.apple.reminders");
const QString ICloudReminders::kZone = QStringLiteral("Reminders");

ICloudReminders::ICloudReminders(AppleHttp &http, const ICloudSession &session,
                                 const QString &strStateFolder, CloudKitClient::GoOn fnGoOn)
    : m_session(session), m_strStateFolder(strStateFolder), m_fnGoOn(std::move(fnGoOn)),
      m_client(
          http, session,
          [] {
              CloudKitClient::Settings settings;
              settings.strContainer = kContainer;
              return settings;
          }(),
          m_fnGoOn)
{
}

ICloudReminders::~ICloudReminders() = default;

QString ICloudReminders::stateFile(const QString &strFolder, const QString &strAppleId)
{
    if (strFolder.isEmpty())
        return QString();
    const QByteArray byteId = QCryptographicHash::hash(strAppleId.trimmed().toLower().toUtf8(),
                                                       QCryptographicHash::Sha256)
                                  .toHex();
    return QDir(strFolder).filePath(
        QStringLiteral("%1-reminders.jsonl").arg(QString::fromLatin1(byteId)));
}

bool ICloudReminders::goOn(const SourceContext *pContext) const
{
    if (pContext && pContext->stopped())
        return false;
    return !m_fnGoOn || m_fnGoOn();
}

void ICloudReminders::take(Zone *pZone, const CloudKitRecord &record)
{
    if (record.isDeleted() && record.recordType().isEmpty()) {
        // A tombstone: the record is gone from the account for good.
        pZone->hashRecords.remove(record.recordName());
        return;
    }
    // Record types nobody reads are not kept.
    if (isKept(record))
        pZone->hashRecords.insert(record.recordName(), record);
}

CloudKitError ICloudReminders::listChanges(Zone *pZone, SourceContext *pContext)
{
    QString strLast;
    CloudKitError error = m_client.changesZone(
        pZone->jsonZoneId, pZone->strSyncToken, QStringList(),
        [&](const CloudKitPage &page) {
            for (const CloudKitRecord &record : page.listRecords)
                take(pZone, record);
            if (!pContext)
                return goOn(nullptr);
            for (const CloudKitError &recordError : page.listRecordErrors)
                pContext->report(SourceContext::BadData,
                                 tr("iCloud Reminders: a record could not be read: %1")
                                     .arg(recordError.strText));
            // Apple gives no count: the total is what the catalog held, and the progress stops
            // short of it rather than pass it. A step of 0 still asks whether to go on.
            const qint64 nStep = qMin<qint64>(page.listRecords.size(), m_nTotal - m_nDone);
            m_nDone += qMax<qint64>(0, nStep);
            return pContext->step(qMax<qint64>(0, nStep));
        },
        &strLast);
    if (error.eKind == CloudKitError::Stopped)
        error.strText = stopText();
    if (!error.isError() && !strLast.isEmpty())
        pZone->strSyncToken = strLast;
    return error;
}

CloudKitError ICloudReminders::update(Zone *pZone, SourceContext *pContext)
{
    m_eListing = Listing::None;
    QList<QJsonObject> listZones;
    CloudKitError error = m_client.zonesList(&listZones);
    if (error.isError())
        return error;
    bool bFound = false;
    for (const QJsonObject &zoneId : qAsConst(listZones)) {
        if (zoneId.value(QLatin1String("zoneName")).toString() == kZone) {
            pZone->jsonZoneId = zoneId;
            bFound = true;
        }
    }
    if (!bFound) {
        m_eListing = Listing::NoZone;
        return CloudKitError();
    }

    const QString strFile = stateFile(m_strStateFolder, m_session.strAppleId);
    const bool bKept =
        !strFile.isEmpty() && loadZone(strFile, pZone) && !pZone->strSyncToken.isEmpty();
    if (!bKept) {
        pZone->strSyncToken.clear();
        pZone->hashRecords.clear();
    }
    m_nTotal = qMax<qint64>(1, pZone->hashRecords.size());
    m_nDone = 0;
    if (pContext && !pContext->begin(m_nTotal))
        return CloudKitError{CloudKitError::Stopped, 0, {}, {}, {}, stopText()};

    m_eListing = bKept ? Listing::Changes : Listing::Full;
    // A null token asks for the zone's whole history.
    if (!bKept)
        pZone->strSyncToken = QString();
    error = listChanges(pZone, pContext);
    if (bKept && error.eKind == CloudKitError::BadRequest) {
        qCWarning(lcRemindersNotice, "%s",
                  qUtf8Printable(tr("iCloud Reminders refused the token of the last run (%1); "
                                    "every reminder was listed again")
                                     .arg(error.strText)));
        m_eListing = Listing::FullAfterRefusedToken;
        pZone->strSyncToken = QString();
        pZone->hashRecords.clear();
        error = listChanges(pZone, pContext);
    }
    if (error.eKind == CloudKitError::ZoneNotFound) {
        m_eListing = Listing::NoZone;
        pZone->hashRecords.clear();
        return CloudKitError();
    }
    return error;
}

void ICloudReminders::deliver(const Zone &zone, ReminderService &service,
                              SourceContext &context) const
{
    // The lists, by name.
    struct ListInfo {
        QString strName;
        QString strTitle;
        bool bDeleted = false;
    };
    QHash<QString, ListInfo> hashLists;
    std::vector<std::unique_ptr<Entry>> vecEntries;
    QHash<QString, Entry *> hashEntries;
    QHash<QString, QStringList> hashTags;
    QList<const CloudKitRecord *> listRelated;
    for (const CloudKitRecord &record : zone.hashRecords) {
        QString strOwnerField;
        if (ICloudReminderRecords::isRelatedType(record.recordType(), &strOwnerField)) {
            listRelated.append(&record);
        } else if (record.recordType() == ICloudReminderRecords::kHashtagType) {
            QString strReminder;
            const QString strTag = ICloudReminderRecords::hashtag(record, &strReminder);
            if (!strTag.isEmpty() && !strReminder.isEmpty())
                hashTags[strReminder].append(strTag);
        } else if (record.recordType() == ICloudReminderRecords::kListType) {
            ListInfo info;
            info.strName = record.recordName();
            info.strTitle = ICloudReminderRecords::listName(record);
            if (info.strTitle.isEmpty())
                info.strTitle = record.recordName();
            info.bDeleted = ICloudReminderRecords::isMarkedDeleted(record);
            hashLists.insert(info.strName, info);
        } else {
            QStringList listProblems;
            auto pEntry = std::make_unique<Entry>();
            pEntry->fields = ICloudReminderRecords::read(record, &listProblems);
            for (const QString &strProblem : qAsConst(listProblems))
                context.report(SourceContext::BadData, strProblem);
            hashEntries.insert(pEntry->fields.strRecordName, pEntry.get());
            vecEntries.push_back(std::move(pEntry));
        }
    }

    // Alarms, recurrence rules and attachments go whole into their reminder's VTODO (an alarm's
    // trigger with its alarm's reminder), in name order; one that belongs to no reminder here
    // is counted in a notice.
    std::sort(listRelated.begin(), listRelated.end(),
              [](const CloudKitRecord *a, const CloudKitRecord *b) {
                  return a->recordName() < b->recordName();
              });
    int nRelated = 0;
    int nStray = 0;
    for (const CloudKitRecord *pRecord : qAsConst(listRelated)) {
        QString strOwnerField;
        ICloudReminderRecords::isRelatedType(pRecord->recordType(), &strOwnerField);
        QString strReminder = pRecord->reference(strOwnerField);
        if (strOwnerField != QLatin1String("Reminder")) {
            const auto it = zone.hashRecords.constFind(strReminder);
            strReminder = it == zone.hashRecords.constEnd()
                              ? QString()
                              : it->reference(QStringLiteral("Reminder"));
        }
        Entry *pEntry = hashEntries.value(strReminder);
        if (pEntry) {
            pEntry->fields.arrayRelated.append(pRecord->json());
            ++nRelated;
        } else {
            ++nStray;
        }
    }
    if (nRelated > 0)
        qCWarning(lcRemindersNotice, "%s",
                  qUtf8Printable(tr("iCloud Reminders: %1 alarm, recurrence or attachment "
                                    "record(s) are kept only as Apple's records in their "
                                    "reminders' iCalendar text (X-ICLOUD-RELATED)")
                                     .arg(nRelated)));
    if (nStray > 0)
        qCWarning(lcRemindersNotice, "%s",
                  qUtf8Printable(tr("iCloud Reminders: %1 alarm, recurrence or attachment "
                                    "record(s) belong to no reminder the account holds; they "
                                    "are not recovered")
                                     .arg(nStray)));

    for (const auto &pEntry : vecEntries) {
        QStringList listTags = hashTags.value(pEntry->fields.strRecordName);
        listTags.sort();
        listTags.removeDuplicates();
        pEntry->fields.listTags = listTags;
    }

    // A subtask goes where its top parent goes; one whose parent is not there stands alone.
    QList<Entry *> listTop;
    for (const auto &pEntry : vecEntries) {
        Entry *pAt = pEntry.get();
        QSet<Entry *> setSeen{pAt};
        for (int nDepth = 0; nDepth < kMaxDepth; ++nDepth) {
            Entry *pParent = hashEntries.value(pAt->fields.strParent);
            if (!pParent || setSeen.contains(pParent))
                break;
            setSeen.insert(pParent);
            pAt = pParent;
        }
        pEntry->strList = pAt->fields.strList;
        Entry *pParent = hashEntries.value(pEntry->fields.strParent);
        if (pParent && pAt != pEntry.get())
            pParent->listChildren.append(pEntry.get());
        else
            listTop.append(pEntry.get());
    }
    std::sort(listTop.begin(), listTop.end(), before);

    // The lists in name order; reminders whose list the account no longer holds in one more.
    QList<ListInfo> listInfos = hashLists.values();
    std::sort(listInfos.begin(), listInfos.end(), [](const ListInfo &a, const ListInfo &b) {
        const int nOrder = QString::localeAwareCompare(a.strTitle, b.strTitle);
        return nOrder != 0 ? nOrder < 0 : a.strName < b.strName;
    });
    QHash<QString, ReminderList *> hashDelivered;
    QList<ReminderList *> listDelivered;
    for (const ListInfo &info : qAsConst(listInfos)) {
        auto *pList = new ReminderList;
        pList->id = info.strName;
        pList->title = info.strTitle;
        hashDelivered.insert(info.strName, pList);
        listDelivered.append(pList);
    }
    ReminderList *pOrphans = nullptr;
    int nOrphans = 0;

    // Depth first: each reminder, then its subtasks in their order.
    std::vector<Entry *> vecStack;
    for (auto it = listTop.crbegin(); it != listTop.crend(); ++it)
        vecStack.push_back(*it);
    while (!vecStack.empty()) {
        Entry *pEntry = vecStack.back();
        vecStack.pop_back();
        if (pEntry->bPlaced)
            continue;
        pEntry->bPlaced = true;
        ReminderList *pList = hashDelivered.value(pEntry->strList);
        if (!pList) {
            if (!pOrphans) {
                pOrphans = new ReminderList;
                pOrphans->title = tr("Reminders without a list");
            }
            pList = pOrphans;
            ++nOrphans;
        }
        const bool bListDeleted = hashLists.value(pEntry->strList).bDeleted;
        pList->items.append(
            ICloudReminderRecords::toReminder(pEntry->fields, bListDeleted).release());
        std::sort(pEntry->listChildren.begin(), pEntry->listChildren.end(), before);
        for (auto it = pEntry->listChildren.crbegin(); it != pEntry->listChildren.crend(); ++it)
            vecStack.push_back(*it);
    }
    // Subtasks in a loop of parents were reached from no top: each stands alone.
    for (const auto &pEntry : vecEntries) {
        if (pEntry->bPlaced)
            continue;
        ReminderList *pList = hashDelivered.value(pEntry->strList);
        if (!pList) {
            if (!pOrphans) {
                pOrphans = new ReminderList;
                pOrphans->title = tr("Reminders without a list");
            }
            pList = pOrphans;
            ++nOrphans;
        }
        pList->items.append(ICloudReminderRecords::toReminder(
                                pEntry->fields, hashLists.value(pEntry->strList).bDeleted)
                                .release());
    }
    for (ReminderList *pList : qAsConst(listDelivered))
        service.append(pList);
    if (pOrphans) {
        service.append(pOrphans);
        qCWarning(lcRemindersNotice, "%s",
                  qUtf8Printable(tr("iCloud Reminders: %1 reminder(s) name a list the account "
                                    "does not hold; they are recovered in \"%2\"")
                                     .arg(nOrphans)
                                     .arg(pOrphans->title)));
    }
}

bool ICloudReminders::fetch(ReminderService &service, SourceContext &context)
{
    Zone zone;
    const CloudKitError error = update(&zone, &context);
    if (error.eKind == CloudKitError::Stopped || context.stopped()) {
        // What came is whole records: delivered, but not kept as a catalog.
        deliver(zone, service, context);
        return false;
    }
    if (error.isError()) {
        context.report(error.eKind == CloudKitError::BadAnswer ? SourceContext::BadData
                                                               : SourceContext::IoError,
                       tr("iCloud Reminders could not be listed: %1").arg(error.strText));
        return false;
    }
    if (m_eListing == Listing::NoZone) {
        qCWarning(lcRemindersNotice, "%s",
                  qUtf8Printable(tr("The account holds no iCloud Reminders zone: its reminders "
                                    "were never upgraded and are served over CalDAV only")));
        if (!context.begin(1))
            return false;
        context.finish();
        return true;
    }
    deliver(zone, service, context);
    keep(zone);
    context.finish();
    return true;
}

bool ICloudReminders::count(qint64 *pCount, QString *pWhy)
{
    *pCount = 0;
    Zone zone;
    const CloudKitError error = update(&zone, nullptr);
    if (error.isError()) {
        *pWhy = error.strText;
        return false;
    }
    for (const CloudKitRecord &record : qAsConst(zone.hashRecords)) {
        if (record.recordType() == ICloudReminderRecords::kReminderType)
            ++*pCount;
    }
    if (m_eListing != Listing::NoZone)
        keep(zone);
    return true;
}

void ICloudReminders::keep(const Zone &zone) const
{
    if (m_strStateFolder.isEmpty())
        return;
    QString strWhy;
    if (!saveZone(stateFile(m_strStateFolder, m_session.strAppleId), zone, &strWhy))
        qCWarning(lcRemindersNotice, "%s",
                  qUtf8Printable(tr("The iCloud Reminders catalog could not be kept for the "
                                    "next run: %1")
                                     .arg(strWhy)));
}

bool ICloudReminders::loadZone(const QString &strFile, Zone *pZone) const
{
    const auto header = [&](const QJsonObject &json) {
        if (json.value(QLatin1String("format")).toString() != kFormat ||
            json.value(QLatin1String("zone")).toObject().value(QLatin1String("zoneName")) !=
                pZone->jsonZoneId.value(QLatin1String("zoneName")))
            return false;
        pZone->strSyncToken = json.value(QLatin1String("syncToken")).toString();
        return true;
    };
    const auto entry = [&](const QString &strKind, const QJsonValue &value) {
        if (strKind != QLatin1String("record"))
            return true;
        CloudKitRecord record;
        QString strWhy;
        if (!CloudKitRecord::read(value.toObject(), &record, &strWhy))
            return false;
        pZone->hashRecords.insert(record.recordName(), record);
        return true;
    };
    return CatalogFile::read(strFile, header, entry);
}

bool ICloudReminders::saveZone(const QString &strFile, const Zone &zone, QString *pWhy) const
{
    CatalogFile file(strFile);
    if (!file.open(QJsonObject{{QStringLiteral("format"), kFormat},
                               {QStringLiteral("zone"), zone.jsonZoneId},
                               {QStringLiteral("syncToken"), zone.strSyncToken}},
                   pWhy))
        return false;
    // The records as Apple sent them: the next run reads every field again.
    for (const CloudKitRecord &record : zone.hashRecords)
        file.write(QStringLiteral("record"), record.json());
    return file.commit(pWhy);
}
} // namespace cloud
