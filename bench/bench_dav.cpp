// The DAV source's fetch against the transfer floor.
//
// Starts Radicale on the loopback (TLS), puts 10,000 contacts and 10,000 events in it, then
// times in the same run, alternately and several times:
//  - a whole fetch by the library (sign-in excluded): discovery, sync-collection, multiget
//    in batches, reading every record, with an empty local copy;
//  - curl sending the same REPORT bodies (the two sync-collection reports and the same
//    multiget batches) with as many requests at once, its answers thrown away: the floor.
// and then the second fetch with nothing changed, from the local copy.
//
// Usage: bench_dav [contacts] [events] [rounds]   (defaults 10000 10000 3)

#include "CalendarService.h"
#include "CloudData.h"
#include "ContactService.h"
#include "DavLocalCopy.h"
#include "DavMultiStatus.h"
#include "DavNames.h"
#include "DavRequestBody.h"
#include "RadicaleServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

using namespace cloud;

namespace
{
// As the library sends them.
constexpr int kBatch = 100;
// Passed to curl's --parallel-max, so the floor keeps as many REPORTs in flight as the library
// does.
constexpr int kParallel = 4;

// Builds nCount vCard 3.0 records with UIDs card-0, card-1 and so on. For i = 5 that is ORG
// "Company 5", TEL "+41 79 1000005" and BDAY 1980-01-06, the day zero-padded from 1 + i % 28.
QByteArray cards(int nCount)
{
    QByteArray byteCards;
    for (int i = 0; i < nCount; ++i)
        byteCards += QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\nUID:card-%1\r\n"
                                    "N:Surname%1;Given%1;;;\r\nFN:Given%1 Surname%1\r\n"
                                    "ORG:Company %2\r\nTEL;type=CELL:+41 79 %3\r\n"
                                    "EMAIL;type=INTERNET:person%1@example.org\r\n"
                                    "item1.ADR;type=HOME:;;Street %1;Town;;%2;Country\r\n"
                                    "item1.X-ABADR:ch\r\nBDAY:1980-01-%4\r\n"
                                    "NOTE:Contact number %1 of the benchmark.\r\nEND:VCARD\r\n")
                         .arg(i)
                         .arg(i % 97)
                         .arg(1000000 + i)
                         .arg(1 + i % 28, 2, 10, QLatin1Char('0'))
                         .toUtf8();
    return byteCards;
}

// Returns one VCALENDAR holding every event. Starts run three hours apart from 2023-01-01 08:00
// UTC and each event lasts an hour, so i = 2 gives DTSTART 20230101T140000Z and DTEND
// 20230101T150000Z.
QByteArray events(int nCount)
{
    QByteArray byteCalendar = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//bench//EN\r\n"
                              "X-WR-CALNAME:Bench\r\n";
    for (int i = 0; i < nCount; ++i) {
        const QDateTime start =
            QDateTime(QDate(2023, 1, 1), QTime(8, 0), Qt::UTC).addSecs(qint64(i) * 3 * 3600);
        byteCalendar +=
            QStringLiteral("BEGIN:VEVENT\r\nUID:event-%1\r\nDTSTAMP:20240101T000000Z\r\n"
                           "DTSTART:%2\r\nDTEND:%3\r\nSUMMARY:Meeting %1\r\n"
                           "LOCATION:Room %4\r\nDESCRIPTION:Agenda of meeting %1.\r\n"
                           "END:VEVENT\r\n")
                .arg(i)
                .arg(start.toString(QStringLiteral("yyyyMMdd'T'hhmmss'Z'")))
                .arg(start.addSecs(3600).toString(QStringLiteral("yyyyMMdd'T'hhmmss'Z'")))
                .arg(i % 40)
                .toUtf8();
    }
    return byteCalendar + "END:VCALENDAR\r\n";
}

/** The hrefs of a collection's members, in the order the library asks for them. */
QStringList memberHrefs(RadicaleServer &server, const QUrl &url)
{
    QByteArray byteReply;
    // A sync-collection report with an empty token is an initial sync: the server lists every
    // member of the collection.
    server.send("REPORT", url, DavRequestBody::syncCollection(QString()),
                "application/xml; charset=utf-8", &byteReply);
    DavMultiStatus answer;
    QString strError;
    // An unparsable reply gives an empty list, which main then reports as a count mismatch.
    if (!DavMultiStatus::parse(byteReply, &answer, &strError))
        return {};
    QMap<QString, QString> mapHrefs; // by key, as the library orders them
    for (const DavResponse &response : answer.responses()) {
        // Skips hrefs ending in '/', which name collections rather than member records.
        if (!response.href().endsWith(QLatin1Char('/')))
            mapHrefs.insert(DavLocalCopy::keyOf(url.resolved(QUrl(response.href()))),
                            response.href());
    }
    // QMap hands back its values in key order, so the floor's multiget batches hold the same hrefs
    // in the same order as the library's.
    return mapHrefs.values();
}

/** A curl config that sends one REPORT per body to @p url, bodies written to @p strDir. */
QByteArray curlRequests(const RadicaleServer &server, const QUrl &url, int nDepth,
                        const QList<QByteArray> &listBodies, const QString &strDir, int *pIndex)
{
    // Each body goes to its own file, body-N.xml. *pIndex carries N across calls so files never
    // overwrite each other and ends as the total number of requests.
    QByteArray byteConfig;
    for (const QByteArray &byteBody : listBodies) {
        const QString strBody =
            QDir(strDir).filePath(QStringLiteral("body-%1.xml").arg((*pIndex)++));
        QFile file(strBody);
        // A body that cannot be written fully makes the whole config for this call empty.
        if (!file.open(QIODevice::WriteOnly) || file.write(byteBody) != byteBody.size())
            return QByteArray();
        // One curl config stanza per request, closed by "next". "compressed" asks for a compressed
        // answer and the answer goes to /dev/null, so only the transfer is timed.
        byteConfig += "url = \"" + url.toEncoded() + "\"\n" + "request = \"REPORT\"\n" +
                      "user = \"" + server.user().toUtf8() + ':' + server.password().toUtf8() +
                      "\"\n" + "cacert = \"" + server.caFile().toUtf8() + "\"\n" +
                      "header = \"Depth: " + QByteArray::number(nDepth) + "\"\n" +
                      "header = \"Content-Type: application/xml; charset=utf-8\"\n" +
                      "data-binary = \"@" + strBody.toUtf8() + "\"\n" + "compressed\n" +
                      "output = \"/dev/null\"\nnext\n";
    }
    return byteConfig;
}

// Takes a copy, sorts it and returns the upper middle for even counts: {3, 1, 4, 2} sorts to 1 2 3
// 4 and gives 3. An empty list gives 0.
qint64 median(QList<qint64> listValues)
{
    std::sort(listValues.begin(), listValues.end());
    return listValues.isEmpty() ? 0 : listValues.at(listValues.size() / 2);
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Non-numeric counts become 0. Rounds are at least 1.
    const int nContacts = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 10000;
    const int nEvents = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 10000;
    const int nRounds = argc > 3 ? qMax(1, QString::fromLocal8Bit(argv[3]).toInt()) : 3;
    const QString strCurl = QStandardPaths::findExecutable(QStringLiteral("curl"));
    if (strCurl.isEmpty()) {
        std::fprintf(stderr, "curl is needed for the floor (apt-get install curl)\n");
        return 1;
    }
    // Radicale's storage lives in the temporary directory, which is removed when dir goes out of
    // scope.
    QTemporaryDir dir;
    RadicaleServer server;
    server.setLogLevel(QStringLiteral("info"));
    QString strWhy;
    if (!dir.isValid() || !server.start(dir.filePath(QStringLiteral("radicale")), &strWhy)) {
        std::fprintf(stderr, "%s\n", qPrintable(strWhy));
        return 1;
    }
    QElapsedTimer timer;
    timer.start();
    if (!server.putCollection(DavService::CardDav, QStringLiteral("contacts"), cards(nContacts)) ||
        !server.putCollection(DavService::CalDav, QStringLiteral("events"), events(nEvents))) {
        std::fprintf(stderr, "Radicale did not take the collections\n");
        return 1;
    }
    std::printf("loaded %d contacts and %d events into Radicale in %lld ms\n", nContacts, nEvents,
                timer.elapsed());

    const QUrl urlContacts = server.collectionUrl(DavService::CardDav, QStringLiteral("contacts"));
    const QUrl urlEvents = server.collectionUrl(DavService::CalDav, QStringLiteral("events"));
    // The counts are checked before measuring; otherwise the floor would fetch a different set of
    // records than the library reads.
    const QStringList listCards = memberHrefs(server, urlContacts);
    const QStringList listEvents = memberHrefs(server, urlEvents);
    if (listCards.size() != nContacts || listEvents.size() != nEvents) {
        std::fprintf(stderr, "Radicale holds %d contacts and %d events\n", int(listCards.size()),
                     int(listEvents.size()));
        return 1;
    }
    // The floor: the same reports, as many at once.
    int nBody = 0;
    // The floor starts with one sync-collection per collection at Depth 0, followed below by the
    // multigets at Depth 1.
    QByteArray byteConfig =
        curlRequests(server, urlContacts, 0, {DavRequestBody::syncCollection(QString())},
                     dir.path(), &nBody) +
        curlRequests(server, urlEvents, 0, {DavRequestBody::syncCollection(QString())}, dir.path(),
                     &nBody);
    for (const auto &collection :
         {qMakePair(urlContacts, listCards), qMakePair(urlEvents, listEvents)}) {
        QList<QByteArray> listBodies;
        // The collection's URL decides whether its multigets are CardDAV or CalDAV bodies.
        const DavService eService =
            collection.first == urlContacts ? DavService::CardDav : DavService::CalDav;
        // Batches of kBatch hrefs: 10,000 hrefs give 100 multigets and 250 give 100, 100 and 50.
        // The defaults make 2 + 100 + 100 = 202 requests.
        for (int i = 0; i < collection.second.size(); i += kBatch)
            listBodies.append(DavRequestBody::multiget(eService, collection.second.mid(i, kBatch)));
        byteConfig += curlRequests(server, collection.first, 1, listBodies, dir.path(), &nBody);
    }
    // "next" separates the requests; one after the last would start a request without a URL.
    byteConfig.chop(int(qstrlen("next\n")));
    const QString strConfig = dir.filePath(QStringLiteral("curl.config"));
    QFile config(strConfig);
    // A config that cannot be written ends the run without a message.
    if (!config.open(QIODevice::WriteOnly) || config.write(byteConfig) != byteConfig.size())
        return 1;
    config.close();

    // Times the whole curl process, start-up included. --fail turns an HTTP error into a non-zero
    // exit, and any failure returns -1.
    auto runCurl = [&]() -> qint64 {
        QProcess curl;
        QElapsedTimer clock;
        clock.start();
        curl.start(strCurl, {QStringLiteral("--silent"), QStringLiteral("--show-error"),
                             QStringLiteral("--fail"), QStringLiteral("--parallel"),
                             QStringLiteral("--parallel-max"), QString::number(kParallel),
                             QStringLiteral("--config"), strConfig});
        if (!curl.waitForFinished(-1) || curl.exitCode() != 0) {
            std::fprintf(stderr, "curl failed: %s\n", curl.readAllStandardError().constData());
            return -1;
        }
        return clock.elapsed();
    };
    int nCookies = 0;
    // Builds a new CloudData for every run. The cookie path given selects the local copy, so a new
    // path means an empty one.
    auto runFetch = [&](const QString &strCookies, int *pRecords) -> qint64 {
        CloudData cloud;
        cloud.setCoolkiePath(strCookies);
        cloud.setCaFile(server.caFile());
        cloud.setPrarm(server.url().toString(), nullptr, nullptr);
        // Sign-in happens before the clock starts, so it is left out of the time.
        if (cloud.auth(server.user(), server.password(), nullptr) != 0)
            return -1;
        QElapsedTimer clock;
        clock.start();
        cloud.loadDatas({CloudData::Contacts, CloudData::Calendar});
        const qint64 nMs = clock.elapsed();
        *pRecords = (cloud.getContacts() ? cloud.getContacts()->getContacts().size() : 0) +
                    (cloud.getCalendar() ? cloud.getCalendar()->getEvents().size() : 0);
        return nMs;
    };

    // Once each before measuring: the server's caches are then warm for both.
    int nRecords = 0;
    // The warm-up runs are not recorded; only their failure stops the benchmark.
    if (runCurl() < 0 || runFetch(dir.filePath(QStringLiteral("cookies-warm")), &nRecords) < 0)
        return 1;
    QList<qint64> listCurl, listFetch;
    QString strLastCookies;
    for (int nRound = 0; nRound < nRounds; ++nRound) {
        const qint64 nCurlMs = runCurl();
        // A new cookie path each round keeps every timed fetch starting from an empty local copy.
        strLastCookies = dir.filePath(QStringLiteral("cookies-%1").arg(nCookies++));
        const qint64 nFetchMs = runFetch(strLastCookies, &nRecords);
        // A failed run or a short record count stops the benchmark rather than skewing the median.
        if (nCurlMs < 0 || nFetchMs < 0 || nRecords != nContacts + nEvents) {
            std::fprintf(stderr, "round %d failed (%d records)\n", nRound, nRecords);
            return 1;
        }
        listCurl.append(nCurlMs);
        listFetch.append(nFetchMs);
        std::printf("round %d: curl %lld ms, library %lld ms (%d records)\n", nRound + 1, nCurlMs,
                    nFetchMs, nRecords);
    }
    const qint64 nCurl = median(listCurl);
    const qint64 nFetch = median(listFetch);
    std::printf("median of %d: curl floor %lld ms (%d requests, %d at once); library fetch %lld ms "
                "= %.2f times the floor\n",
                nRounds, nCurl, nBody, kParallel, nFetch,
                double(nFetch) / double(qMax<qint64>(1, nCurl)));
    // Reuses the last round's cookie path, so this fetch finds the local copy that round left
    // behind.
    const qint64 nAgainMs = runFetch(strLastCookies, &nRecords);
    std::printf("second fetch, nothing changed: %lld ms (%d records, all from the local copy)\n",
                nAgainMs, nRecords);
    return 0;
}
