#include "DavSource.h"

#include "HttpSupport.h"

#include "AccountData.h"
#include "CloudData.h"
#include "DavCollectionSync.h"
#include "DavDiscovery.h"
#include "DavLocalCopy.h"
#include "DavMultiStatus.h"
#include "DavNames.h"
#include "DavRequestBody.h"
#include "ICalendarReader.h"
#include "SourceContext.h"
#include "SourceRegistry.h"
#include "VCardReader.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QSslCertificate>

#include <map>
#include <vector>

Q_LOGGING_CATEGORY(lcDavSource, "icloud.dav")
// What is said of the account without anything of it being lost.
Q_LOGGING_CATEGORY(lcDavNotice, "icloud.notice")

namespace cloud
{
namespace
{
const QString kICloudContacts = QStringLiteral("https://contacts.icloud.com/");
const QString kICloudCalendars = QStringLiteral("https://caldav.icloud.com/");

bool isICloud(const QUrl &url)
{
    const QString strHost = url.host().toLower();
    return strHost == QLatin1String("icloud.com") || strHost.endsWith(QLatin1String(".icloud.com"));
}

/** What one resource's body gave. */
struct ParsedItem {
    std::vector<std::unique_ptr<contact>> listContacts;
    std::vector<std::unique_ptr<eventData>> listEvents;
    std::vector<std::unique_ptr<reminder>> listReminders;
    int nPlaceholders = 0; // iCloud's placeholder to-dos, left out of the reminders
};

/** One collection on its way through the fetch. */
struct CollectionWork {
    DavCollection collection;
    std::unique_ptr<DavLocalCopy> pCopy;
    std::unique_ptr<DavCollectionSync> pSync; // null: delivered from the copy as it is
    QString strFile;                          // of the copy; empty: not kept
    std::map<QString, ParsedItem> mapParsed;  // by key
    QSet<QString> setFetched;                 // keys whose body came in this fetch
};

/** What a calendar resource counts as. */
enum class Kind { Event, Todo, Unknown };

/** A calendar resource's kind: told by its body where a current one is at hand (@p pBody),
 *  else by the calendar's components when it holds only one kind; else not known here. */
Kind kindOf(const DavCollection &collection, const QByteArray *pBody)
{
    if (pBody)
        return pBody->contains("BEGIN:VTODO") && !pBody->contains("BEGIN:VEVENT") ? Kind::Todo
                                                                                  : Kind::Event;
    if (collection.bTodos && collection.bEvents)
        return Kind::Unknown;
    return collection.bTodos ? Kind::Todo : Kind::Event;
}

/** A count of nothing yet, with photos and notes not served when asked for. */
RecordCount notServedOf(const QSet<int> &setTypes)
{
    RecordCount count;
    if (setTypes.contains(CloudData::Photos))
        count.nPhotoFiles = count.nAlbumEntries = RecordCount::kNotServed;
    if (setTypes.contains(CloudData::Notes))
        count.nNotes = count.nNoteAttachments = RecordCount::kNotServed;
    return count;
}

QString resourceName(const CollectionWork &work, const QString &strKey)
{
    return work.collection.strName + QLatin1Char('/') +
           strKey.section(QLatin1Char('/'), -1, -1, QString::SectionSkipEmpty);
}

/** Reads one resource of @p work into records, reporting what could not be read. */
void parse(CollectionWork &work, const QString &strKey, const QSet<int> &setTypes,
           SourceContext &context)
{
    const QByteArray byteBody = work.pCopy->items().value(strKey).byteBody;
    const QString strName = resourceName(work, strKey);
    ParsedItem parsed;
    QString strError;
    QStringList listWarnings;
    context.setCurrentFile(strName);
    if (work.collection.eService == DavService::CardDav) {
        parsed.listContacts = VCardReader::read(byteBody, &strError, &listWarnings);
        if (parsed.listContacts.empty())
            context.report(SourceContext::BadData, QStringLiteral("%1: %2").arg(strName, strError));
    } else {
        ICalendarReader::Result result =
            ICalendarReader::read(byteBody, work.collection.strName, &strError, &listWarnings);
        if (!result.readable)
            context.report(SourceContext::BadData, QStringLiteral("%1: %2").arg(strName, strError));
        // The collection names the calendar, whatever the resource says of itself.
        for (const std::unique_ptr<eventData> &pEvent : result.listEvents)
            pEvent->extra = work.collection.strName;
        // Categories not asked for are dropped here, with the result.
        if (setTypes.contains(CloudData::Calendar))
            parsed.listEvents = std::move(result.listEvents);
        if (setTypes.contains(CloudData::Reminders)) {
            parsed.listReminders = std::move(result.listReminders);
            parsed.nPlaceholders = result.nPlaceholders;
        }
    }
    context.setCurrentFile(QString());
    for (const QString &strWarning : qAsConst(listWarnings))
        context.report(SourceContext::BadData, QStringLiteral("%1: %2").arg(strName, strWarning));
    work.mapParsed[strKey] = std::move(parsed);
}

/** Whether a resource whose current body is @p byteBody counts for what the account holds:
 *  a group card is no contact, iCloud's placeholder to-do no reminder. */
bool counts(DavService eService, const QByteArray &byteBody)
{
    return eService == DavService::CardDav ? VCardReader::groupCardCount(byteBody) == 0
                                           : ICalendarReader::placeholderCount(byteBody) == 0;
}

/** Where a photo link of a card may be followed with the account's credentials: https only,
 *  and only to a host of the account's address books (the server asked, the hosts its
 *  collections are on) or, for iCloud, to one of its contacts hosts (contacts.icloud.com,
 *  pNN-contacts.icloud.com: a card may name another partition than its address book's). */
bool photoLinkAllowed(const QUrl &url, const QSet<QString> &setHosts, bool bICloud)
{
    if (url.scheme() != QLatin1String("https") || !url.userInfo().isEmpty())
        return false;
    const QString strHost = url.host().toLower();
    if (setHosts.contains(strHost))
        return true;
    static const QRegularExpression s_partition(
        QStringLiteral("^(p[0-9]+-)?contacts\\.icloud\\.com$"));
    return bICloud && s_partition.match(strHost).hasMatch();
}

/** A card's name for a message: its name parts, else its organisation, else its UID. */
QString cardName(const contact &record)
{
    QStringList listParts = {record.firstName, record.middleName, record.lastName};
    listParts.removeAll(QString());
    if (!listParts.isEmpty())
        return listParts.join(QLatin1Char(' '));
    return record.organization.isEmpty() ? record.id : record.organization;
}

} // namespace

const bool g_bDavSourceRegistered = [] {
    const SourceRegistry::Factory factory = [](const QString &strParam,
                                               QString *pError) -> std::unique_ptr<AccountSource> {
        const QUrl url = DavSource::serverOf(strParam, pError);
        if (url.isEmpty())
            return nullptr;
        return std::make_unique<DavSource>(url);
    };
    return SourceRegistry::add(QStringLiteral("https"), factory) &&
           SourceRegistry::add(QStringLiteral("http"), factory);
}();

DavSource::DavSource(const QUrl &urlServer) : m_urlServer(urlServer), m_signIn(*this) {}

DavSource::~DavSource() = default;

QUrl DavSource::serverOf(const QString &strParam, QString *pError)
{
    const QUrl url(strParam.trimmed(), QUrl::StrictMode);
    QString strWhy;
    if (!url.isValid() || url.host().isEmpty())
        strWhy = QStringLiteral("\"%1\" is no server address.").arg(strParam);
    else if (!url.userInfo().isEmpty())
        // Said without repeating the text: it may hold a password.
        strWhy = QStringLiteral("A server address must not hold a user name or password; the "
                                "Apple ID and password are asked for separately.");
    else if (!DavClient::isAllowed(url, &strWhy))
        strWhy = QStringLiteral("%1: %2.").arg(url.toDisplayString(), strWhy);
    if (!strWhy.isEmpty()) {
        if (pError)
            *pError = strWhy;
        return QUrl();
    }
    return url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment);
}

QUrl DavSource::serviceUrl(DavService eService) const
{
    if (isICloud(m_urlServer))
        return QUrl(eService == DavService::CardDav ? kICloudContacts : kICloudCalendars);
    return m_urlServer;
}

std::unique_ptr<DavClient> DavSource::makeClient(const DavAuth &auth, DavClient::GoOn fnGoOn,
                                                 QString *pError) const
{
    DavClient::Settings settings;
    settings.auth = auth;
    settings.nTimeoutMs = m_nTimeoutMs;
    if (!caFile().isEmpty()) {
        if (!HttpSupport::readCaFile(caFile(), &settings.listCaCertificates, pError))
            return nullptr;
    }
    return std::make_unique<DavClient>(settings, std::move(fnGoOn));
}

QString DavSource::copyFolder(DavService eService) const
{
    if (cookiePath().isEmpty())
        return QString();
    // One folder per account and service, so that neither an account nor a service left
    // out of a fetch touches another's copies.
    const QByteArray byteAccount = QCryptographicHash::hash(
        (m_signIn.appleId().toLower() + QLatin1Char('\n') +
         m_urlServer.toString(QUrl::FullyEncoded | QUrl::StripTrailingSlash))
            .toUtf8(),
        QCryptographicHash::Sha256);
    return QDir(cookiePath())
        .filePath(QStringLiteral("dav/") + QString::fromLatin1(byteAccount.toHex().left(32)) +
                  (eService == DavService::CardDav ? QStringLiteral("/carddav")
                                                   : QStringLiteral("/caldav")));
}

void DavSource::fetch(const QSet<int> &setTypes, AccountData &data, SourceContext &context)
{
    const bool bContacts = setTypes.contains(CloudData::Contacts);
    const bool bEvents = setTypes.contains(CloudData::Calendar);
    const bool bReminders = setTypes.contains(CloudData::Reminders);
    // Nothing is counted until the listing is through: a fetch that ends before leaves the
    // counts unknown, and countRecords() says so rather than listing again after a stop.
    m_bFetchCounted = true;
    m_setFetchCounted = setTypes;
    m_strFetchCountedFor = m_signIn.appleId();
    m_fetchCount = notServedOf(setTypes);
    // Not served by CardDAV or CalDAV: nothing of the account is lost by leaving them
    // empty, and countRecords() says so for the summary.
    if (setTypes.contains(CloudData::Photos) || setTypes.contains(CloudData::Notes)) {
        qCInfo(lcDavSource, "Photos and notes are not served by this source (%s).",
               qUtf8Printable(m_urlServer.toDisplayString()));
        if (setTypes.contains(CloudData::Photos))
            data.photos = std::make_unique<PhotoService>();
        if (setTypes.contains(CloudData::Notes))
            data.notes = std::make_unique<NoteService>();
    }
    if (bContacts)
        data.contacts = std::make_unique<ContactService>();
    if (bEvents)
        data.calendar = std::make_unique<CalendarService>();
    if (bReminders)
        data.reminders = std::make_unique<ReminderService>();
    if (!bContacts && !bEvents && !bReminders)
        return;

    QString strError;
    const std::unique_ptr<DavClient> pClient = makeClient(
        m_signIn.credentials(), [&context] { return context.step(0); }, &strError);
    if (!pClient) {
        context.report(SourceContext::IoError, strError);
        return;
    }

    // Every collection of the services asked for. A copy whose collection is gone is removed
    // only when its service was listed whole.
    std::vector<CollectionWork> listWork;
    // Whether every collection of the service was named by the server.
    bool bCardsWhole = true;
    bool bCalendarsWhole = true;
    QList<DavService> listServices;
    if (bContacts)
        listServices.append(DavService::CardDav);
    if (bEvents || bReminders)
        listServices.append(DavService::CalDav);
    DavDiscovery discovery(*pClient);
    for (const DavService eService : qAsConst(listServices)) {
        DavReply failure;
        QList<DavCollection> listCollections;
        const bool bWhole =
            discovery.discover(serviceUrl(eService), eService, &listCollections, &failure);
        if (pClient->isStopped())
            return;
        const QString strFolder = copyFolder(eService);
        const QStringList listCopies =
            strFolder.isEmpty()
                ? QStringList()
                : QDir(strFolder).entryList({QStringLiteral("*.davcopy")}, QDir::Files);
        auto wanted = [&](const DavCollection &collection) {
            return eService == DavService::CardDav || (bEvents && collection.bEvents) ||
                   (bReminders && collection.bTodos);
        };
        QSet<QString> setFiles;
        for (const DavCollection &collection : qAsConst(listCollections)) {
            const QString strFile =
                strFolder.isEmpty() ? QString() : DavLocalCopy::fileFor(strFolder, collection.url);
            setFiles.insert(QFileInfo(strFile).fileName());
            if (!wanted(collection))
                continue;
            CollectionWork work;
            work.collection = collection;
            work.strFile = strFile;
            work.pCopy = std::make_unique<DavLocalCopy>();
            if (!strFile.isEmpty())
                work.pCopy->load(strFile, collection.url);
            // Named as the server names it now.
            work.pCopy->setCollection(collection);
            work.pSync = std::make_unique<DavCollectionSync>(collection, *work.pCopy);
            listWork.push_back(std::move(work));
        }
        if (bWhole) {
            for (const QString &strName : listCopies) {
                if (!setFiles.contains(strName))
                    QFile::remove(QDir(strFolder).filePath(strName));
            }
            continue;
        }
        (eService == DavService::CardDav ? bCardsWhole : bCalendarsWhole) = false;
        // The collections the server did not name this time come from their copies.
        int nFromCopies = 0;
        for (const QString &strName : listCopies) {
            if (setFiles.contains(strName))
                continue;
            auto pCopy = std::make_unique<DavLocalCopy>();
            if (!pCopy->load(QDir(strFolder).filePath(strName)) ||
                pCopy->collection().eService != eService || !wanted(pCopy->collection()))
                continue;
            CollectionWork work;
            work.collection = pCopy->collection();
            work.pCopy = std::move(pCopy);
            listWork.push_back(std::move(work));
            ++nFromCopies;
        }
        const QString strFailure =
            QStringLiteral("%1: %2").arg(DavDiscovery::serviceName(eService), failure.strError);
        context.report(SourceContext::IoError,
                       nFromCopies == 0 ? strFailure
                                        : QStringLiteral("%1; %2 collections come from the "
                                                         "local copy of an earlier fetch")
                                              .arg(strFailure)
                                              .arg(nFromCopies));
    }

    // What changed, then its bodies; each arriving batch is read at once, while the server
    // works on the next.
    for (CollectionWork &work : listWork) {
        if (work.pSync)
            work.pSync->list(*pClient);
    }
    if (!pClient->wait())
        return;

    // What the account holds, as listed, for countRecords() right after the fetch: taken
    // once the bodies are in (or as far as they came), which tell events from to-dos.
    const auto countListed = [&] {
        long long nContacts = 0;
        long long nEvents = 0;
        long long nReminders = 0;
        bool bCardsCounted = bCardsWhole;
        bool bCalendarsCounted = bCalendarsWhole;
        for (const CollectionWork &work : listWork) {
            const bool bCards = work.collection.eService == DavService::CardDav;
            if (!work.pSync || !work.pSync->isListed()) {
                (bCards ? bCardsCounted : bCalendarsCounted) = false;
                continue;
            }
            // A resource gone before its body came was listed: it counts, as its loss shows.
            const QStringList listMembers = work.pSync->members();
            const QStringList listToFetch = work.pSync->toFetch();
            const QSet<QString> setToFetch(listToFetch.cbegin(), listToFetch.cend());
            for (const QString &strKey : listMembers) {
                // The copy's body is current unless it was to be fetched and did not come.
                const bool bCurrent =
                    !setToFetch.contains(strKey) || work.setFetched.contains(strKey);
                const QByteArray byteBody =
                    bCurrent ? work.pCopy->items().value(strKey).byteBody : QByteArray();
                if (bCurrent && !counts(work.collection.eService, byteBody))
                    continue;
                if (bCards) {
                    ++nContacts;
                    continue;
                }
                switch (kindOf(work.collection, bCurrent ? &byteBody : nullptr)) {
                case Kind::Event:
                    ++nEvents;
                    break;
                case Kind::Todo:
                    ++nReminders;
                    break;
                case Kind::Unknown:
                    bCalendarsCounted = false;
                    break;
                }
            }
        }
        if (bContacts && bCardsCounted)
            m_fetchCount.nContacts = nContacts;
        if (bEvents && bCalendarsCounted)
            m_fetchCount.nEvents = nEvents;
        if (bReminders && bCalendarsCounted)
            m_fetchCount.nReminders = nReminders;
    };
    // A unit for each resource asked for and one for each resource read.
    qint64 nTotal = 0;
    for (const CollectionWork &work : listWork) {
        nTotal += work.pCopy->items().size();
        if (!work.pSync)
            continue;
        nTotal += work.pSync->fetchCount();
        for (const QString &strKey : work.pSync->toFetch())
            nTotal += work.pCopy->contains(strKey) ? 0 : 1;
    }
    if (!context.begin(nTotal)) {
        countListed();
        return;
    }
    DavClient *pClientUsed = pClient.get();
    for (CollectionWork &work : listWork) {
        if (!work.pSync)
            continue;
        CollectionWork *pWork = &work;
        work.pSync->fetch(
            *pClient, m_nBatchSize,
            [pWork, pClientUsed, &setTypes, &context](int nAsked, const QStringList &listStored) {
                for (const QString &strKey : listStored) {
                    pWork->setFetched.insert(strKey);
                    parse(*pWork, strKey, setTypes, context);
                }
                if (!context.step(nAsked + listStored.size()))
                    pClientUsed->stop();
            });
    }
    const bool bGoOn = pClient->wait();
    countListed();

    // What came is kept, also after a failure or a stop; the sync token moves on only where
    // everything came.
    for (CollectionWork &work : listWork) {
        if (!work.pSync)
            continue;
        if (bGoOn && !work.pSync->failure().isEmpty())
            context.report(
                SourceContext::IoError,
                QStringLiteral("%1: %2").arg(work.collection.strName, work.pSync->failure()));
        for (const QString &strWarning : work.pSync->warnings())
            context.report(SourceContext::IoError,
                           QStringLiteral("%1: %2").arg(work.collection.strName, strWarning));
        work.pSync->commit();
        if (!work.strFile.isEmpty() && !work.pCopy->save(work.strFile, &strError))
            context.report(SourceContext::IoError,
                           QStringLiteral("Cannot keep the local copy of %1: %2")
                               .arg(work.collection.strName, strError));
    }
    // From here on a stop, also one that ended the transfers, keeps what came: every record
    // of the copies is delivered whole, and the job converts them.
    context.setDeliversOnStop();

    // Everything else from the copies; then the records in a stable order: collections as
    // the server lists them, resources by path.
    for (CollectionWork &work : listWork) {
        for (const QString &strKey : work.pCopy->keys()) {
            if (work.mapParsed.count(strKey) > 0)
                continue;
            parse(work, strKey, setTypes, context);
            context.step();
        }
    }
    int nPlaceholders = 0;
    QStringList listPlaceholderLists;
    for (CollectionWork &work : listWork) {
        ReminderList *pList = nullptr;
        if (bReminders && work.collection.eService == DavService::CalDav &&
            work.collection.bTodos && !work.collection.bEvents) {
            pList = new ReminderList;
            data.reminders->append(pList);
        }
        for (auto &entry : work.mapParsed) {
            // Only what the copy still holds: a resource may have gone since it was read.
            if (!work.pCopy->contains(entry.first))
                continue;
            ParsedItem &parsed = entry.second;
            for (auto &pContact : parsed.listContacts)
                data.contacts->append(pContact.release());
            for (auto &pEvent : parsed.listEvents)
                data.calendar->append(pEvent.release());
            if (!parsed.listReminders.empty() && !pList) {
                pList = new ReminderList;
                data.reminders->append(pList);
            }
            for (auto &pReminder : parsed.listReminders)
                pList->items.append(pReminder.release());
            if (parsed.nPlaceholders > 0) {
                nPlaceholders += parsed.nPlaceholders;
                if (!listPlaceholderLists.contains(work.collection.strName))
                    listPlaceholderLists.append(work.collection.strName);
            }
        }
        if (pList) {
            pList->title = work.collection.strName;
            pList->id = work.collection.url.path();
        }
    }
    // Apple's placeholders hold nothing of the user's: said once, not per to-do. Any server
    // may hold them (a list copied from iCloud), and both texts must be Apple's.
    if (nPlaceholders > 0)
        qCWarning(lcDavNotice, "%s",
                  qUtf8Printable(
                      ICalendarReader::placeholderNotice(nPlaceholders, listPlaceholderLists)));
    if (!bContacts)
        return;
    // Each card is its own resource: groups are resolved once all have come. A member no card
    // has is a stale link of the group, no loss: a notice.
    QStringList listUnknown;
    VCardReader::resolveGroups(data.contacts->getContacts(), &listUnknown);
    for (const QString &strUnknown : qAsConst(listUnknown))
        qCWarning(lcDavNotice, "%s", qUtf8Printable(strUnknown));
    QSet<QString> setHosts{serviceUrl(DavService::CardDav).host().toLower()};
    for (const CollectionWork &work : listWork) {
        if (work.collection.eService == DavService::CardDav)
            setHosts.insert(work.collection.url.host().toLower());
    }
    fetchPhotos(*pClient, data.contacts->getContacts(), setHosts, context);
}

void DavSource::fetchPhotos(DavClient &client, const QList<contact *> &listContacts,
                            const QSet<QString> &setHosts, SourceContext &context) const
{
    const bool bICloud = isICloud(m_urlServer);
    for (contact *pContact : listContacts) {
        if (!pContact || pContact->photoUri.isEmpty() || !pContact->photo.isEmpty())
            continue;
        const QUrl url(pContact->photoUri);
        const QString strWhose = cardName(*pContact);
        if (!photoLinkAllowed(url, setHosts, bICloud)) {
            // The card keeps its link; only the password is not handed to another host.
            context.report(SourceContext::IoError,
                           QStringLiteral("%1: the photo's link leads to %2, not to this "
                                          "account's server; not followed, the card keeps the "
                                          "link")
                               .arg(strWhose, url.scheme() + QStringLiteral("://") + url.host()));
            continue;
        }
        DavRequest request;
        request.byteMethod = "GET";
        request.url = url;
        client.send(request, [pContact, strWhose, &context](const DavReply &reply) {
            if (!reply.isTransferError() && reply.nStatus == 200 && !reply.byteBody.isEmpty()) {
                pContact->photo = reply.byteBody;
                return;
            }
            const QString strWhy = reply.isTransferError()
                                       ? reply.strError
                                       : QStringLiteral("HTTP %1").arg(reply.nStatus);
            context.report(SourceContext::IoError,
                           QStringLiteral("%1: the photo could not be fetched (%2); the contact "
                                          "is kept with the photo's link")
                               .arg(strWhose, strWhy));
        });
    }
    client.wait();
}

bool DavSource::takeFetchCounts(const QSet<int> &setTypes, RecordCount *pCount)
{
    // Only right after the fetch: a later count asks the server afresh.
    const bool bCounted = m_bFetchCounted;
    m_bFetchCounted = false;
    if (!bCounted || !m_signIn.isSignedIn() || m_signIn.appleId() != m_strFetchCountedFor)
        return false;
    for (const int nType : setTypes) {
        if (!m_setFetchCounted.contains(nType))
            return false;
    }
    *pCount = CloudData::onlyOf(m_fetchCount, setTypes);
    return true;
}

RecordCount DavSource::countRecords(const QSet<int> &setTypes)
{
    RecordCount count;
    if (takeFetchCounts(setTypes, &count))
        return count;
    count = notServedOf(setTypes);
    const bool bContacts = setTypes.contains(CloudData::Contacts);
    const bool bEvents = setTypes.contains(CloudData::Calendar);
    const bool bReminders = setTypes.contains(CloudData::Reminders);
    if (!bContacts && !bEvents && !bReminders)
        return count;
    QString strError;
    const std::unique_ptr<DavClient> pClient =
        makeClient(m_signIn.credentials(), DavClient::GoOn(), &strError);
    if (!pClient)
        return count;

    // The same listing as a fetch's, against the local copies as they are on disk (nothing
    // is saved): every resource each collection lists, no body fetched.
    struct Listing {
        std::unique_ptr<DavLocalCopy> pCopy;
        std::unique_ptr<DavCollectionSync> pSync;
        QSet<QString> setTodos; // keys of the resources that hold a to-do
        bool bTodosKnown = false;
    };
    std::vector<Listing> listListings;
    bool bContactsCounted = bContacts;
    bool bCalendarsCounted = bEvents || bReminders;
    DavDiscovery discovery(*pClient);
    for (const DavService eService : {DavService::CardDav, DavService::CalDav}) {
        if (eService == DavService::CardDav ? !bContacts : !(bEvents || bReminders))
            continue;
        DavReply failure;
        QList<DavCollection> listCollections;
        if (!discovery.discover(serviceUrl(eService), eService, &listCollections, &failure)) {
            // Collections that could not be listed cannot be counted.
            (eService == DavService::CardDav ? bContactsCounted : bCalendarsCounted) = false;
            continue;
        }
        const QString strFolder = copyFolder(eService);
        for (const DavCollection &collection : qAsConst(listCollections)) {
            Listing listing;
            listing.pCopy = std::make_unique<DavLocalCopy>();
            if (!strFolder.isEmpty())
                listing.pCopy->load(DavLocalCopy::fileFor(strFolder, collection.url),
                                    collection.url);
            listing.pSync = std::make_unique<DavCollectionSync>(collection, *listing.pCopy);
            listing.pSync->list(*pClient);
            listListings.push_back(std::move(listing));
        }
    }
    if (!pClient->wait())
        return count;

    // In a calendar of both events and to-dos, the resources whose bodies the copy does not
    // hold are told apart by asking which of them hold a to-do (etags only, no body).
    for (Listing &listing : listListings) {
        const DavCollection &collection = listing.pSync->collection();
        if (collection.eService != DavService::CalDav || !listing.pSync->isListed() ||
            !collection.bEvents || !collection.bTodos || listing.pSync->fetchCount() == 0)
            continue;
        DavRequest request;
        request.byteMethod = QByteArrayLiteral("REPORT");
        request.url = collection.url;
        request.nDepth = 1;
        request.byteBody = DavRequestBody::componentQuery(QStringLiteral("VTODO"));
        Listing *pListing = &listing;
        pClient->send(request, [pListing](const DavReply &reply) {
            DavMultiStatus answer;
            QString strError;
            if (reply.nStatus != 207 || !DavMultiStatus::parse(reply.byteBody, &answer, &strError))
                return;
            pListing->bTodosKnown = true;
            for (const DavResponse &response : answer.responses())
                pListing->setTodos.insert(
                    DavLocalCopy::keyOf(reply.url.resolved(QUrl(response.href()))));
        });
    }
    if (!pClient->wait())
        return count;

    long long nContacts = 0;
    long long nEvents = 0;
    long long nReminders = 0;
    for (const Listing &listing : listListings) {
        const DavCollection &collection = listing.pSync->collection();
        const bool bCards = collection.eService == DavService::CardDav;
        if (!listing.pSync->isListed()) {
            (bCards ? bContactsCounted : bCalendarsCounted) = false;
            continue;
        }
        const QStringList listMembers = listing.pSync->members();
        const QStringList listToFetch = listing.pSync->toFetch();
        const QSet<QString> setToFetch(listToFetch.cbegin(), listToFetch.cend());
        for (const QString &strKey : listMembers) {
            // A body the copy holds current tells what the resource is; else the calendar's
            // components do when it holds only one kind, else the server's answer to which
            // of them hold a to-do. A card or to-do whose body is not at hand counts as one:
            // only a fetch tells a group card or a placeholder from the rest.
            const bool bCurrent = !setToFetch.contains(strKey);
            const QByteArray byteBody =
                bCurrent ? listing.pCopy->items().value(strKey).byteBody : QByteArray();
            if (bCurrent && !counts(collection.eService, byteBody))
                continue;
            if (bCards) {
                ++nContacts;
                continue;
            }
            Kind eKind = kindOf(collection, bCurrent ? &byteBody : nullptr);
            if (eKind == Kind::Unknown) {
                if (!listing.bTodosKnown)
                    bCalendarsCounted = false;
                eKind = listing.setTodos.contains(strKey) ? Kind::Todo : Kind::Event;
            }
            ++(eKind == Kind::Todo ? nReminders : nEvents);
        }
    }
    if (bContacts && bContactsCounted)
        count.nContacts = nContacts;
    if (bEvents && bCalendarsCounted)
        count.nEvents = nEvents;
    if (bReminders && bCalendarsCounted)
        count.nReminders = nReminders;
    return count;
}

void DavSource::download(AccountData &, SourceContext &)
{
    // Nothing to download: contacts, events and reminders carry no files, and photos and
    // notes are not served over DAV.
}
} // namespace cloud
