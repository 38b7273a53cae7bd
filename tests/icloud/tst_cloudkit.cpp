// The CloudKit reader against the iCloud stand-in over TLS: paging of records/query and
// changes/zone (runs of empty pages included), lookup in batches, errors inside HTTP 200 and
// by serverErrorCode, busy answers waited out within bounds, the bound on open requests, and
// asset downloads that resume, refresh expired links and never leave a file looking whole
// when it is not; and the record reader on a table of records.
#include "AppleHttp.h"
#include "CloudKitAnswer.h"
#include "CloudKitClient.h"
#include "CloudKitDownload.h"
#include "CloudKitRecord.h"
#include "HttpSupport.h"
#include "ICloudSession.h"
#include "ICloudSource.h"
#include "ICloudStandIn.h"
#include "ServiceRoot.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace cloud;

namespace
{
const QString kUser = QStringLiteral("reader@example.com");
const QString kPassword = QStringLiteral("quiet lake 7");
const QString kContainer = QStringLiteral("com.example.records");
// Number of Item records in zone Items; with nResultsLimit 3 this gives the pages 3, 3 and 1 that
// queryPagesToTheEnd expects.
constexpr int kItems = 7;
// Number of Entry records in zone Many, chosen to exceed two lookup batches of 200 so that
// lookupInBatchesOf200 needs a third, partial batch.
constexpr int kEntries = 450;

// Builds a typed field object of the form {type, value}, the shape that records carry under
// "fields" and that CloudKitRecord reads back.
QJsonObject field(const QString &strType, const QJsonValue &value)
{
    return QJsonObject{{QStringLiteral("type"), strType}, {QStringLiteral("value"), value}};
}

// A zone identifier carrying only the zone name; every request in these tests addresses one of the
// two zones, Items or Many.
QJsonObject zoneId(const QString &strName)
{
    return QJsonObject{{QStringLiteral("zoneName"), strName}};
}

// Produces the same 20000 bytes on every call, byte n being (n*13 + n/251) & 0xff, so tests
// compare a download against a fresh call or one of its prefixes instead of keeping a copy.
QByteArray blobBytes()
{
    QByteArray byteData;
    for (int n = 0; n < 20000; ++n)
        byteData.append(char((n * 13 + n / 251) & 0xff));
    return byteData;
}

// Returns an empty array when the file cannot be opened, so a missing output file compares unequal
// to the blob instead of failing inside this helper.
QByteArray readAll(const QString &strFile)
{
    QFile file(strFile);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

// Qt Test fixture: initTestCase runs once and sets up the server, account, session and shared
// AppleHttp, and cleanup runs after each test function to switch every injected fault off again.
class TestCloudKit : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();

    void queryPagesToTheEnd();
    void queryStopsBetweenPages();
    void changesZoneAcrossEmptyPages();
    void changesZoneEndlessEmptyRunIsNamed();
    void errorInsideOkIsAnError_data();
    void errorInsideOkIsAnError();
    void errorMeanings_data();
    void errorMeanings();
    void httpErrorsByCode_data();
    void httpErrorsByCode();
    void lookupInBatchesOf200();
    void zonesListed();
    void busyWaitedOut_data();
    void busyWaitedOut();
    void stopAskedWhileBusyWaits();
    void openRequestsAreBounded();
    void downloadResumesAfterCut();
    void downloadPartKeptAcrossRuns();
    void expiredLinkRefreshedThroughLookup();
    void shortErrorBodyIsNotTheFile();
    void existingFileIsNotWrittenOver();
    void recordReader_data();
    void recordReader();
    void answerReaders_data();
    void answerReaders();

private:
    // Makes a fresh client over the shared AppleHttp and session; the container is always
    // overwritten with kContainer, so callers only set the other settings and an optional GoOn.
    std::unique_ptr<CloudKitClient> client(CloudKitClient::Settings settings = {},
                                           CloudKitClient::GoOn fnGoOn = {});
    /** Requests logged since @p nFrom whose path ends with @p strTail. */
    QJsonArray requestsSince(int nFrom, const QString &strTail);
    /** Asset downloads logged since @p nFrom. */
    QJsonArray downloadsSince(int nFrom);
    // The current length of the request log, taken before an action and passed as nFrom so that
    // only that action's requests are counted.
    int logSize() { return m_standIn.requests().size(); }
    /** The blob's current link and size, through records/lookup. */
    bool lookUpBlob(CloudKitClient &ck, QString *pUrl, qint64 *pSize, QString *pWhy);

    // Declared first and therefore destroyed last, after m_standIn, whose served folder and
    // written files live inside this directory.
    QTemporaryDir m_dir;
    ICloudStandIn m_standIn;
    // Created from the server's service root once it has started; its lifetime spans every test
    // because m_pHttp and each test's ICloudSource are built on it.
    std::unique_ptr<ServiceRoot> m_pRoot;
    // Default-constructed and filled by the sign-in in initTestCase; later tests read it and never
    // sign in again.
    ICloudSession m_session;
    std::unique_ptr<AppleHttp> m_pHttp;
    // Kept as a member so stopAskedWhileBusyWaits can build a second AppleHttp with the same CA
    // list and retry bounds plus its own GoOn.
    AppleHttp::Settings m_httpSettings;
};

void TestCloudKit::initTestCase()
{
    QVERIFY(m_dir.isValid());
    const QString strFolder = m_dir.filePath(QStringLiteral("standin"));
    QVERIFY(QDir().mkpath(strFolder));
    {
        // The blob is written into the served folder before start, because the blob-1 record below
        // points its asset at "blob.bin" in that folder.
        QFile blob(QDir(strFolder).filePath(QStringLiteral("blob.bin")));
        QVERIFY(blob.open(QIODevice::WriteOnly));
        QCOMPARE(blob.write(blobBytes()), qint64(blobBytes().size()));
    }
    // Zone Items: item-1 to item-7, each with an INT64 rank, followed by blob-1, whose ASSETID
    // field is the only record here with an asset to download.
    QJsonArray arrayItems;
    for (int n = 1; n <= kItems; ++n)
        arrayItems.append(QJsonObject{
            {QStringLiteral("recordName"), QStringLiteral("item-%1").arg(n)},
            {QStringLiteral("recordType"), QStringLiteral("Item")},
            {QStringLiteral("fields"),
             QJsonObject{{QStringLiteral("rank"), field(QStringLiteral("INT64"), n)}}}});
    arrayItems.append(QJsonObject{
        {QStringLiteral("recordName"), QStringLiteral("blob-1")},
        {QStringLiteral("recordType"), QStringLiteral("Blob")},
        {QStringLiteral("fields"),
         QJsonObject{{QStringLiteral("data"),
                      field(QStringLiteral("ASSETID"),
                            QJsonObject{{QStringLiteral("file"), QStringLiteral("blob.bin")}})}}}});
    // Zone Many holds bare Entry records with no fields, used only to count lookup batches.
    QJsonArray arrayEntries;
    for (int n = 1; n <= kEntries; ++n)
        arrayEntries.append(
            QJsonObject{{QStringLiteral("recordName"), QStringLiteral("entry-%1").arg(n)},
                        {QStringLiteral("recordType"), QStringLiteral("Entry")}});
    // The password-derivation parameters are given explicitly, and hsa2 is false, so that the
    // plain auth call below returns 0.
    QJsonObject account{
        {QStringLiteral("accountName"), kUser},
        {QStringLiteral("password"), kPassword},
        {QStringLiteral("salt"), QString::fromLatin1(QByteArray("salt-of-sixteen!").toBase64())},
        {QStringLiteral("iterations"), 1000},
        {QStringLiteral("protocol"), QStringLiteral("s2k")},
        {QStringLiteral("hsa2"), false}};
    // Both zones share one container, which is why zonesListed and busyWaitedOut expect exactly
    // two zones.
    const QJsonObject config{
        {QStringLiteral("accounts"), QJsonArray{account}},
        {QStringLiteral("zones"),
         QJsonArray{QJsonObject{{QStringLiteral("container"), kContainer},
                                {QStringLiteral("zoneName"), QStringLiteral("Items")},
                                {QStringLiteral("records"), arrayItems}},
                    QJsonObject{{QStringLiteral("container"), kContainer},
                                {QStringLiteral("zoneName"), QStringLiteral("Many")},
                                {QStringLiteral("records"), arrayEntries}}}}};
    QString strWhy;
    // Passing strWhy into the failure message shows the server's own reason when it fails to
    // start.
    QVERIFY2(m_standIn.start(strFolder, config, &strWhy), qPrintable(strWhy));
    m_pRoot = std::make_unique<ServiceRoot>(m_standIn.serviceRoot());
    QVERIFY(m_pRoot->isActive());

    // A real sign-in against the stand-in gives the session the reader works with.
    ICloudSource source(false, m_pRoot.get());
    source.setCaFile(m_standIn.caFile());
    source.setCookiePath(m_dir.filePath(QStringLiteral("cookies")));
    // auth returns 0 on success here; the session that follows must name a ckdatabasews web
    // service, which the CloudKit client needs.
    QCOMPARE(source.signIn().auth(kUser, kPassword), 0);
    QVERIFY(source.signIn().isSignedIn());
    m_session = source.iCloudSignIn().session();
    QVERIFY(m_session.jsonWebservices.contains(QStringLiteral("ckdatabasews")));

    // The HTTP layer trusts the server's CA from the same file given to the sign-in source, so TLS
    // to the server verifies.
    QVERIFY2(
        HttpSupport::readCaFile(m_standIn.caFile(), &m_httpSettings.listCaCertificates, &strWhy),
        qPrintable(strWhy));
    // Bounds on busy answers: at most 5 s per wait, 3 retries and 10 s of waiting in all;
    // busyWaitedOut's rows are worked out against these numbers.
    m_httpSettings.nMaxWaitSecs = 5;
    m_httpSettings.nMaxRetries = 3;
    m_httpSettings.nMaxTotalWaitSecs = 10;
    m_pHttp = std::make_unique<AppleHttp>(m_session, *m_pRoot, m_httpSettings);
}

void TestCloudKit::cleanup()
{
    // Every switch a test may set, with its off value (0, null or false); resetting all of them
    // after each test function keeps one test's fault from reaching the next, whatever order they
    // run in.
    const QList<QPair<QString, QJsonValue>> listSwitches = {
        {QStringLiteral("empty_pages"), 0},
        {QStringLiteral("short_body"), 0},
        {QStringLiteral("zone_error"), QJsonValue()},
        {QStringLiteral("busy"), QJsonValue()},
        {QStringLiteral("expire_links"), false},
        {QStringLiteral("cut_downloads"), QJsonValue()},
        {QStringLiteral("web_access_off"), false},
        {QStringLiteral("refuse_session"), false}};
    // QVERIFY inside the loop makes cleanup fail on the first switch the server refuses.
    for (const auto &pair : listSwitches)
        QVERIFY(m_standIn.setSwitch(pair.first, pair.second));
}

std::unique_ptr<CloudKitClient> TestCloudKit::client(CloudKitClient::Settings settings,
                                                     CloudKitClient::GoOn fnGoOn)
{
    settings.strContainer = kContainer;
    return std::make_unique<CloudKitClient>(*m_pHttp, m_session, settings, std::move(fnGoOn));
}

// Linear scan of the log from nFrom, matching on the end of the path, so "/records/query" matches
// whatever prefix holds the database path.
QJsonArray TestCloudKit::requestsSince(int nFrom, const QString &strTail)
{
    const QJsonArray arrayAll = m_standIn.requests();
    QJsonArray arrayFound;
    for (int n = nFrom; n < arrayAll.size(); ++n) {
        const QJsonObject entry = arrayAll.at(n).toObject();
        if (entry.value(QStringLiteral("path")).toString().endsWith(strTail))
            arrayFound.append(entry);
    }
    return arrayFound;
}

// Asset downloads go to a separate host from the database calls, so they are picked out by host
// instead of by path.
QJsonArray TestCloudKit::downloadsSince(int nFrom)
{
    const QJsonArray arrayAll = m_standIn.requests();
    QJsonArray arrayFound;
    for (int n = nFrom; n < arrayAll.size(); ++n) {
        const QJsonObject entry = arrayAll.at(n).toObject();
        if (entry.value(QStringLiteral("host")).toString() ==
            QLatin1String("cvws.icloud-content.com"))
            arrayFound.append(entry);
    }
    return arrayFound;
}

// Fetches blob-1 and reports its current download link and size. It succeeds only when the sink
// saw an asset field that parsed and has a non-empty URL. Otherwise pWhy gets the client's error
// text, or a fixed message when the call itself succeeded. Its signature fits the refresh callback
// of CloudKitDownload::fetch.
bool TestCloudKit::lookUpBlob(CloudKitClient &ck, QString *pUrl, qint64 *pSize, QString *pWhy)
{
    bool bFound = false;
    const CloudKitError error =
        ck.lookup({QStringLiteral("blob-1")}, zoneId(QStringLiteral("Items")), {},
                  [&](const CloudKitPage &page) {
                      for (const CloudKitRecord &record : page.listRecords) {
                          bool bOk = false;
                          const CloudKitRecord::Asset asset =
                              record.asset(QStringLiteral("data"), &bOk);
                          if (bOk && !asset.strDownloadUrl.isEmpty()) {
                              *pUrl = asset.strDownloadUrl;
                              *pSize = asset.nSize;
                              bFound = true;
                          }
                      }
                      // Returning true lets the lookup go on; returning false from a sink ends the
                      // call with Stopped, as queryStopsBetweenPages shows.
                      return true;
                  });
    if (!bFound)
        *pWhy = error.isError() ? error.strText : QStringLiteral("no link for blob-1");
    return bFound;
}

void TestCloudKit::queryPagesToTheEnd()
{
    CloudKitClient::Settings settings;
    // With 7 items and 3 per page, the answers are expected to arrive as pages of 3, 3 and 1, over
    // three requests.
    settings.nResultsLimit = 3;
    auto ck = client(settings);
    const int nFrom = logSize();
    QList<int> listPageSizes;
    QStringList listNames;
    QString strToken;
    const CloudKitError error = ck->query(
        QJsonObject{{QStringLiteral("recordType"), QStringLiteral("Item")}},
        zoneId(QStringLiteral("Items")), {},
        [&](const CloudKitPage &page) {
            listPageSizes << page.listRecords.size();
            for (const CloudKitRecord &record : page.listRecords)
                listNames << record.recordName();
            return true;
        },
        &strToken);
    QVERIFY2(!error.isError(), qPrintable(error.strText));
    QCOMPARE(listPageSizes, (QList<int>{3, 3, 1}));
    QStringList listExpected;
    for (int n = 1; n <= kItems; ++n)
        listExpected << QStringLiteral("item-%1").arg(n);
    // The names must come back in record order across the pages, not only as the same set.
    QCOMPARE(listNames, listExpected);
    QVERIFY(!strToken.isEmpty()); // getCurrentSyncToken=true was sent
    const QJsonArray arrayRequests = requestsSince(nFrom, QStringLiteral("/records/query"));
    QCOMPARE(arrayRequests.size(), 3);
    // The first logged query's "query" entry is read as a list of query-parameter names; each name
    // below must be present on the request.
    const QJsonArray arrayQuery =
        arrayRequests.first().toObject().value(QStringLiteral("query")).toArray();
    for (const char *pszName :
         {"clientBuildNumber", "clientId", "dsid", "remapEnums", "getCurrentSyncToken"})
        QVERIFY2(arrayQuery.contains(QString::fromLatin1(pszName)), pszName);
}

void TestCloudKit::queryStopsBetweenPages()
{
    CloudKitClient::Settings settings;
    settings.nResultsLimit = 3;
    auto ck = client(settings);
    const int nFrom = logSize();
    int nPages = 0;
    const CloudKitError error =
        ck->query(QJsonObject{{QStringLiteral("recordType"), QStringLiteral("Item")}},
                  zoneId(QStringLiteral("Items")), {}, [&](const CloudKitPage &) {
                      ++nPages;
                      // Returning false from the first page must end the call with Stopped before
                      // a second request is sent, so exactly one query is logged.
                      return false;
                  });
    QCOMPARE(error.eKind, CloudKitError::Stopped);
    QCOMPARE(nPages, 1);
    QCOMPARE(requestsSince(nFrom, QStringLiteral("/records/query")).size(), 1);
}

void TestCloudKit::changesZoneAcrossEmptyPages()
{
    // The server is made to put 40 empty pages before the records; the client must go on through
    // all of them, since nMaxEmptyPages is left at its default here.
    constexpr int kEmpty = 40;
    QVERIFY(m_standIn.setSwitch(QStringLiteral("empty_pages"), kEmpty));
    auto ck = client();
    int nPages = 0;
    int nEmptyPages = 0;
    QStringList listNames;
    QString strToken;
    CloudKitError error = ck->changesZone(
        zoneId(QStringLiteral("Items")), QString(), {},
        [&](const CloudKitPage &page) {
            ++nPages;
            if (page.listRecords.isEmpty())
                ++nEmptyPages;
            for (const CloudKitRecord &record : page.listRecords)
                listNames << record.recordName();
            return true;
        },
        &strToken);
    QVERIFY2(!error.isError(), qPrintable(error.strText));
    QCOMPARE(nEmptyPages, kEmpty);
    // Every record in Items arrives: 7 items plus blob-1, with no run of empty pages being taken
    // as the end.
    QCOMPARE(listNames.size(), kItems + 1);
    QVERIFY(listNames.contains(QStringLiteral("blob-1")));
    QVERIFY(!strToken.isEmpty());

    // Caught up: the kept token gives nothing new, and the same token again.
    const int nFrom = logSize();
    int nRecords = 0;
    QString strAgain;
    // A second call from the token just received must take one request, deliver no records and
    // hand back the same token.
    error = ck->changesZone(
        zoneId(QStringLiteral("Items")), strToken, {},
        [&](const CloudKitPage &page) {
            nRecords += page.listRecords.size();
            return true;
        },
        &strAgain);
    QVERIFY2(!error.isError(), qPrintable(error.strText));
    QCOMPARE(nRecords, 0);
    QCOMPARE(strAgain, strToken);
    QCOMPARE(requestsSince(nFrom, QStringLiteral("/changes/zone")).size(), 1);
}

void TestCloudKit::changesZoneEndlessEmptyRunIsNamed()
{
    QVERIFY(m_standIn.setSwitch(QStringLiteral("empty_pages"), 50));
    CloudKitClient::Settings settings;
    // 50 empty pages against a limit of 5: the test expects six requests and then TooManyPages,
    // still with a token from which a later call can go on.
    settings.nMaxEmptyPages = 5;
    auto ck = client(settings);
    const int nFrom = logSize();
    QString strToken;
    const CloudKitError error = ck->changesZone(
        zoneId(QStringLiteral("Items")), QString(), {}, [](const CloudKitPage &) { return true; },
        &strToken);
    QCOMPARE(error.eKind, CloudKitError::TooManyPages);
    QVERIFY(!error.strText.isEmpty());
    QVERIFY(!strToken.isEmpty()); // a point to go on from
    QCOMPARE(requestsSince(nFrom, QStringLiteral("/changes/zone")).size(), 6);
}

void TestCloudKit::errorInsideOkIsAnError_data()
{
    // Each row makes the server report a zone error, under serverErrorCode and reason, inside an
    // answer whose HTTP status is 200; nKind is the CloudKitError kind the client must map it to.
    QTest::addColumn<QString>("strOperation");
    QTest::addColumn<QString>("strCode");
    QTest::addColumn<QString>("strReason");
    QTest::addColumn<int>("nKind");
    QTest::newRow("changes/zone, bad token")
        << "changes"
        << "BAD_REQUEST"
        << "Unknown sync continuation type" << int(CloudKitError::BadRequest);
    QTest::newRow("changes/zone, zone gone")
        << "changes"
        << "ZONE_NOT_FOUND"
        << "Zone does not exist" << int(CloudKitError::ZoneNotFound);
    QTest::newRow("lookup, per record")
        << "lookup"
        << "ZONE_NOT_FOUND"
        << "Zone does not exist" << int(CloudKitError::ZoneNotFound);
}

void TestCloudKit::errorInsideOkIsAnError()
{
    QFETCH(QString, strOperation);
    QFETCH(QString, strCode);
    QFETCH(QString, strReason);
    QFETCH(int, nKind);
    // The zone_error switch targets zone Items only, so the error names that zone.
    QVERIFY(m_standIn.setSwitch(QStringLiteral("zone_error"),
                                QJsonObject{{QStringLiteral("zone"), QStringLiteral("Items")},
                                            {QStringLiteral("serverErrorCode"), strCode},
                                            {QStringLiteral("reason"), strReason}}));
    auto ck = client();
    const int nFrom = logSize();
    QList<CloudKitPage> listPages;
    auto sink = [&](const CloudKitPage &page) {
        listPages << page;
        return true;
    };
    // For changes/zone the error in the 200 answer must fail the whole call, carrying the code and
    // reason and naming the reason in its text, and the sink must never see a page.
    if (strOperation == QLatin1String("changes")) {
        QString strToken;
        const CloudKitError error =
            ck->changesZone(zoneId(QStringLiteral("Items")), QString(), {}, sink, &strToken);
        QCOMPARE(int(error.eKind), nKind);
        QCOMPARE(error.strServerErrorCode, strCode);
        QCOMPARE(error.strReason, strReason);
        QVERIFY(error.strText.contains(strReason));
        QVERIFY(listPages.isEmpty()); // never taken for an empty page
        // The logged status proves the error arrived inside an HTTP 200 and was not a failed
        // status.
        QCOMPARE(requestsSince(nFrom, QStringLiteral("/changes/zone"))
                     .first()
                     .toObject()
                     .value(QStringLiteral("status"))
                     .toInt(),
                 200);
    } else {
        // For lookup the error is per record instead: the call succeeds, and its single page has
        // no records and two record errors, one for each name asked for.
        const CloudKitError error = ck->lookup({QStringLiteral("item-1"), QStringLiteral("item-2")},
                                               zoneId(QStringLiteral("Items")), {}, sink);
        QVERIFY2(!error.isError(), qPrintable(error.strText));
        QCOMPARE(listPages.size(), 1);
        QVERIFY(listPages.first().listRecords.isEmpty());
        QCOMPARE(listPages.first().listRecordErrors.size(), 2);
        for (const CloudKitError &recordError : listPages.first().listRecordErrors) {
            QCOMPARE(int(recordError.eKind), nKind);
            QCOMPARE(recordError.strReason, strReason);
            QVERIFY(recordError.strRecordName.startsWith(QLatin1String("item-")));
        }
    }
}

void TestCloudKit::errorMeanings_data()
{
    // Rows feed CloudKitAnswer::ofStatus directly, with no network: an HTTP status and body, the
    // kind expected and a phrase the error text must contain.
    QTest::addColumn<int>("nStatus");
    QTest::addColumn<QByteArray>("byteBody");
    QTest::addColumn<int>("nKind");
    QTest::addColumn<QString>("strMeaning");
    const QString strAdp = QStringLiteral("Advanced Data Protection");
    QTest::newRow("ACCESS_DENIED")
        << 403
        << QByteArray(
               R"({"serverErrorCode":"ACCESS_DENIED","reason":"private db access disabled"})")
        << int(CloudKitError::WebAccessOff) << strAdp;
    // A plain-text body, not JSON, must still be recognised from the status and its text.
    QTest::newRow("423 missing PCS cookies")
        << 423 << QByteArray("Missing PCS cookies") << int(CloudKitError::WebAccessOff) << strAdp;
    QTest::newRow("421") << 421 << QByteArray() << int(CloudKitError::SessionExpired)
                         << QStringLiteral("sign in again");
    QTest::newRow("450") << 450 << QByteArray() << int(CloudKitError::SessionExpired)
                         << QStringLiteral("sign in again");
    QTest::newRow("security keys")
        << 401
        << QByteArray(
               R"({"serverErrorCode":"AUTHENTICATION_FAILED","reason":"no auth method found"})")
        << int(CloudKitError::AuthFailed) << QStringLiteral("security keys");
    QTest::newRow("503 THROTTLED") << 503 << QByteArray(R"({"serverErrorCode":"THROTTLED"})")
                                   << int(CloudKitError::Busy) << QStringLiteral("busy");
    QTest::newRow("ZONE_NOT_FOUND")
        << 404 << QByteArray(R"({"serverErrorCode":"ZONE_NOT_FOUND"})")
        << int(CloudKitError::ZoneNotFound) << QStringLiteral("ZONE_NOT_FOUND");
    // With an empty body the kind comes from the status alone, and the text names the HTTP status.
    QTest::newRow("500 without a body")
        << 500 << QByteArray() << int(CloudKitError::ServerError) << QStringLiteral("HTTP 500");
    // A serverErrorCode with no known meaning falls into Other, while the text still carries the
    // code.
    QTest::newRow("unknown code") << 409 << QByteArray(R"({"serverErrorCode":"CONFLICT"})")
                                  << int(CloudKitError::Other) << QStringLiteral("CONFLICT");
}

void TestCloudKit::errorMeanings()
{
    QFETCH(int, nStatus);
    QFETCH(QByteArray, byteBody);
    QFETCH(int, nKind);
    QFETCH(QString, strMeaning);
    const CloudKitError error = CloudKitAnswer::ofStatus(nStatus, byteBody);
    QCOMPARE(int(error.eKind), nKind);
    QCOMPARE(error.nStatus, nStatus);
    QVERIFY2(error.strText.contains(strMeaning), qPrintable(error.strText));
}

void TestCloudKit::httpErrorsByCode_data()
{
    // The same meanings as in errorMeanings, but produced by the server over the network through a
    // switch, to check that the client maps real answers too.
    QTest::addColumn<QString>("strSwitch");
    QTest::addColumn<int>("nKind");
    QTest::addColumn<int>("nStatus");
    QTest::addColumn<QString>("strMeaning");
    QTest::newRow("web access off") << "web_access_off" << int(CloudKitError::WebAccessOff) << 403
                                    << "Access iCloud Data on the Web";
    QTest::newRow("session expired")
        << "refuse_session" << int(CloudKitError::SessionExpired) << 421 << "sign in again";
}

void TestCloudKit::httpErrorsByCode()
{
    QFETCH(QString, strSwitch);
    QFETCH(int, nKind);
    QFETCH(int, nStatus);
    QFETCH(QString, strMeaning);
    // Both switches take true here; cleanup resets them to false.
    QVERIFY(m_standIn.setSwitch(strSwitch, true));
    auto ck = client();
    bool bSinkCalled = false;
    const CloudKitError error =
        ck->query(QJsonObject{{QStringLiteral("recordType"), QStringLiteral("Item")}},
                  zoneId(QStringLiteral("Items")), {}, [&](const CloudKitPage &) {
                      bSinkCalled = true;
                      return true;
                  });
    QCOMPARE(int(error.eKind), nKind);
    QCOMPARE(error.nStatus, nStatus);
    QVERIFY2(error.strText.contains(strMeaning), qPrintable(error.strText));
    // An HTTP error must end the query before any page reaches the sink.
    QVERIFY(!bSinkCalled);
}

void TestCloudKit::lookupInBatchesOf200()
{
    QStringList listNames;
    for (int n = 1; n <= kEntries; ++n)
        listNames << QStringLiteral("entry-%1").arg(n);
    // One name that does not exist makes 451 names in all, and checks that a missing record comes
    // back as a record error and not as a call error.
    listNames << QStringLiteral("entry-missing");
    auto ck = client();
    const int nFrom = logSize();
    QStringList listFound;
    QList<CloudKitError> listErrors;
    const CloudKitError error =
        ck->lookup(listNames, zoneId(QStringLiteral("Many")), {}, [&](const CloudKitPage &page) {
            for (const CloudKitRecord &record : page.listRecords)
                listFound << record.recordName();
            listErrors << page.listRecordErrors;
            return true;
        });
    QVERIFY2(!error.isError(), qPrintable(error.strText));
    // The found names must be exactly the 450 existing entries, in the order asked for, across all
    // the batches.
    QCOMPARE(listFound, listNames.mid(0, kEntries));
    QCOMPARE(listErrors.size(), 1);
    QCOMPARE(listErrors.first().eKind, CloudKitError::NotFound);
    QCOMPARE(listErrors.first().strRecordName, QStringLiteral("entry-missing"));
    // 451 names: 200 + 200 + 51; the stand-in refuses more than 200 in one request.
    const QJsonArray arrayRequests = requestsSince(nFrom, QStringLiteral("/records/lookup"));
    QCOMPARE(arrayRequests.size(), 3);
    for (const QJsonValue &entry : arrayRequests)
        QCOMPARE(entry.toObject().value(QStringLiteral("status")).toInt(), 200);
}

void TestCloudKit::zonesListed()
{
    auto ck = client();
    QList<QJsonObject> listZones;
    const CloudKitError error = ck->zonesList(&listZones);
    QVERIFY2(!error.isError(), qPrintable(error.strText));
    QStringList listNames;
    for (const QJsonObject &zone : listZones)
        listNames << zone.value(QStringLiteral("zoneName")).toString();
    // Sorted before comparing, so the test does not depend on the order in which zones are listed.
    listNames.sort();
    QCOMPARE(listNames, (QStringList{QStringLiteral("Items"), QStringLiteral("Many")}));
}

void TestCloudKit::busyWaitedOut_data()
{
    // Each row makes zones/list answer busy nCount times with the given status and Retry-After
    // seconds; nRequests is the number of zones/list requests the test expects in the log.
    QTest::addColumn<int>("nStatus");
    QTest::addColumn<int>("nCount");
    QTest::addColumn<int>("nRetryAfter");
    QTest::addColumn<bool>("bSucceeds");
    QTest::addColumn<int>("nRequests");
    // Settings: 3 retries, 5 s per wait, 10 s in all.
    QTest::newRow("503 twice, then served") << 503 << 2 << 1 << true << 3;
    QTest::newRow("429 twice, then served") << 429 << 2 << 1 << true << 3;
    // Ten busy answers with no wait: the first request plus 3 retries are all busy, so the call
    // ends Busy after 4 requests.
    QTest::newRow("503 beyond the retries") << 503 << 10 << 0 << false << 4;
    // A 600 s Retry-After is over the 5 s per-wait bound, so the test expects no retry: one
    // request, and Busy.
    QTest::newRow("429 asking too long a wait") << 429 << 10 << 600 << false << 1;
}

void TestCloudKit::busyWaitedOut()
{
    QFETCH(int, nStatus);
    QFETCH(int, nCount);
    QFETCH(int, nRetryAfter);
    QFETCH(bool, bSucceeds);
    QFETCH(int, nRequests);
    // The client is made before the switch is set; nFrom is taken after, so only the zones/list
    // traffic of this call is counted.
    auto ck = client();
    QVERIFY(m_standIn.setSwitch(QStringLiteral("busy"),
                                QJsonObject{{QStringLiteral("count"), nCount},
                                            {QStringLiteral("status"), nStatus},
                                            {QStringLiteral("retryAfter"), nRetryAfter}}));
    const int nFrom = logSize();
    QList<QJsonObject> listZones;
    const CloudKitError error = ck->zonesList(&listZones);
    if (bSucceeds) {
        QVERIFY2(!error.isError(), qPrintable(error.strText));
        QCOMPARE(listZones.size(), 2);
    } else {
        QCOMPARE(error.eKind, CloudKitError::Busy);
        QVERIFY(!error.strText.isEmpty());
        QVERIFY(listZones.isEmpty());
    }
    QCOMPARE(requestsSince(nFrom, QStringLiteral("/zones/list")).size(), nRequests);
}

void TestCloudKit::stopAskedWhileBusyWaits()
{
    // The caller's GoOn, given to AppleHttp and the client alike, ends a Retry-After wait.
    int nAsked = 0;
    // Returns true on calls 1 to 7 and false on the 8th; the test expects the client to stop
    // exactly when it first gets false.
    auto fnGoOn = [&nAsked] { return ++nAsked < 8; };
    // A separate AppleHttp is needed because the shared m_pHttp has no GoOn, and it is the HTTP
    // layer that waits out the Retry-After.
    AppleHttp http(m_session, *m_pRoot, m_httpSettings, fnGoOn);
    CloudKitClient::Settings settings;
    settings.strContainer = kContainer;
    CloudKitClient ck(http, m_session, settings, fnGoOn);
    // A single busy answer with a 5 s Retry-After, at the per-wait bound, so the wait is one the
    // client would otherwise sit through.
    QVERIFY(m_standIn.setSwitch(QStringLiteral("busy"),
                                QJsonObject{{QStringLiteral("count"), 1},
                                            {QStringLiteral("status"), 503},
                                            {QStringLiteral("retryAfter"), 5}}));
    const int nFrom = logSize();
    QList<QJsonObject> listZones;
    const CloudKitError error = ck.zonesList(&listZones);
    QCOMPARE(error.eKind, CloudKitError::Stopped);
    // The stop comes from the eighth GoOn call during the wait, not from the wait running out.
    QCOMPARE(nAsked, 8);
    // Only the busy answer: the retry was never sent.
    const QJsonArray arrayRequests = requestsSince(nFrom, QStringLiteral("/zones/list"));
    QCOMPARE(arrayRequests.size(), 1);
    QCOMPARE(arrayRequests.first().toObject().value(QStringLiteral("status")).toInt(), 503);
}

void TestCloudKit::openRequestsAreBounded()
{
    // Every permit taken (as by other requests in flight): the client waits, asking the
    // caller, and sends nothing until one is free.
    auto pGate = std::make_shared<QSemaphore>(1);
    QVERIFY(pGate->tryAcquire(1));
    CloudKitClient::Settings settings;
    settings.pGate = pGate;
    int nAsked = 0;
    // The GoOn gives true four times and false on the fifth call, so the wait for a permit ends
    // with Stopped after five calls.
    auto ck = client(settings, [&nAsked] { return ++nAsked < 5; });
    const int nFrom = logSize();
    QList<QJsonObject> listZones;
    CloudKitError error = ck->zonesList(&listZones);
    QCOMPARE(error.eKind, CloudKitError::Stopped);
    QCOMPARE(nAsked, 5);
    // Zero zones/list requests: nothing is sent while no permit is free.
    QCOMPARE(requestsSince(nFrom, QStringLiteral("/zones/list")).size(), 0);

    pGate->release();
    // Same settings, and so the same shared gate; with its permit back the call succeeds, and
    // afterwards the permit must have been released again.
    auto ckFree = client(settings);
    error = ckFree->zonesList(&listZones);
    QVERIFY2(!error.isError(), qPrintable(error.strText));
    QCOMPARE(pGate->available(), 1); // the permit is given back
}

void TestCloudKit::downloadResumesAfterCut()
{
    auto ck = client();
    QString strUrl;
    qint64 nSize = 0;
    QString strWhy;
    // Each download test first gets a live link and size through lookup, as a caller would before
    // fetching.
    QVERIFY2(lookUpBlob(*ck, &strUrl, &nSize, &strWhy), qPrintable(strWhy));
    QCOMPARE(nSize, qint64(blobBytes().size()));
    // One download is cut after 7000 bytes; the fetch must resume with a range request for the
    // rest instead of starting over.
    QVERIFY(m_standIn.setSwitch(
        QStringLiteral("cut_downloads"),
        QJsonObject{{QStringLiteral("count"), 1}, {QStringLiteral("after"), 7000}}));
    const int nFrom = logSize();
    const QString strFile = m_dir.filePath(QStringLiteral("out-cut.bin"));
    CloudKitDownload download(*m_pHttp);
    // The last argument, empty here, is the link-refresh callback; it is left out because no link
    // expires in this test.
    const CloudKitDownload::Result result = download.fetch(strUrl, nSize, strFile, {});
    QVERIFY2(result.bDone, qPrintable(result.strWhy));
    QCOMPARE(readAll(strFile), blobBytes());
    // On success the .part file must be gone, only the final name holding the bytes.
    QVERIFY(!QFile::exists(CloudKitDownload::partFileOf(strFile)));
    const QJsonArray arrayRequests = downloadsSince(nFrom);
    // Two requests: the first without a range, cut short, and the second a range request answered
    // with 206 Partial Content.
    QCOMPARE(arrayRequests.size(), 2);
    QCOMPARE(arrayRequests.at(0).toObject().value(QStringLiteral("range")).toBool(), false);
    QCOMPARE(arrayRequests.at(1).toObject().value(QStringLiteral("range")).toBool(), true);
    QCOMPARE(arrayRequests.at(1).toObject().value(QStringLiteral("status")).toInt(), 206);
}

void TestCloudKit::downloadPartKeptAcrossRuns()
{
    auto ck = client();
    QString strUrl;
    qint64 nSize = 0;
    QString strWhy;
    QVERIFY2(lookUpBlob(*ck, &strUrl, &nSize, &strWhy), qPrintable(strWhy));
    // Cut after 5000 bytes with only one transfer allowed, so the first fetch must give up and
    // leave the partial bytes behind.
    QVERIFY(m_standIn.setSwitch(
        QStringLiteral("cut_downloads"),
        QJsonObject{{QStringLiteral("count"), 1}, {QStringLiteral("after"), 5000}}));
    const QString strFile = m_dir.filePath(QStringLiteral("out-run.bin"));
    const QString strPart = CloudKitDownload::partFileOf(strFile);
    {
        CloudKitDownload download(*m_pHttp);
        download.setMaxTransfers(1);
        const CloudKitDownload::Result result = download.fetch(strUrl, nSize, strFile, {});
        QVERIFY(!result.bDone);
        QVERIFY(!result.strWhy.isEmpty());
        // Never looking complete: no file of the final name, the bytes so far in the .part.
        QVERIFY(!QFile::exists(strFile));
        // The .part holds exactly the 5000 bytes received, which is what a later run resumes from.
        QCOMPARE(readAll(strPart), blobBytes().left(5000));
    }
    const int nFrom = logSize();
    // A new CloudKitDownload, as in a later run, must find the .part file and fetch only the rest,
    // with a single range request.
    CloudKitDownload download(*m_pHttp);
    const CloudKitDownload::Result result = download.fetch(strUrl, nSize, strFile, {});
    QVERIFY2(result.bDone, qPrintable(result.strWhy));
    QCOMPARE(readAll(strFile), blobBytes());
    const QJsonArray arrayRequests = downloadsSince(nFrom);
    QCOMPARE(arrayRequests.size(), 1);
    QVERIFY(arrayRequests.first().toObject().value(QStringLiteral("range")).toBool());
}

void TestCloudKit::expiredLinkRefreshedThroughLookup()
{
    auto ck = client();
    QString strUrl;
    qint64 nSize = 0;
    QString strWhy;
    QVERIFY2(lookUpBlob(*ck, &strUrl, &nSize, &strWhy), qPrintable(strWhy));
    // With expire_links set, the first download answer is 410; the fetch must call the refresh
    // callback once, get a new link through lookup and retry.
    QVERIFY(m_standIn.setSwitch(QStringLiteral("expire_links"), true));
    const int nFrom = logSize();
    int nRefreshed = 0;
    const QString strFile = m_dir.filePath(QStringLiteral("out-expired.bin"));
    CloudKitDownload download(*m_pHttp);
    const CloudKitDownload::Result result =
        download.fetch(strUrl, nSize, strFile, [&](QString *pUrl, qint64 *pSize, QString *pWhy) {
            ++nRefreshed;
            return lookUpBlob(*ck, pUrl, pSize, pWhy);
        });
    QVERIFY2(result.bDone, qPrintable(result.strWhy));
    // The callback count and the result's nRefreshes must agree, so each refresh is counted once.
    QCOMPARE(nRefreshed, 1);
    QCOMPARE(result.nRefreshes, 1);
    QCOMPARE(readAll(strFile), blobBytes());
    const QJsonArray arrayRequests = downloadsSince(nFrom);
    QCOMPARE(arrayRequests.size(), 2);
    QCOMPARE(arrayRequests.at(0).toObject().value(QStringLiteral("status")).toInt(), 410);
    QCOMPARE(arrayRequests.at(1).toObject().value(QStringLiteral("status")).toInt(), 200);
    // The refresh is a real records/lookup, and exactly one is logged after nFrom.
    QCOMPARE(requestsSince(nFrom, QStringLiteral("/records/lookup")).size(), 1);
}

void TestCloudKit::shortErrorBodyIsNotTheFile()
{
    auto ck = client();
    QString strUrl;
    qint64 nSize = 0;
    QString strWhy;
    QVERIFY2(lookUpBlob(*ck, &strUrl, &nSize, &strWhy), qPrintable(strWhy));
    // The server sends a body shorter than the size; the fetch must fail and leave neither the
    // final file nor a .part behind.
    QVERIFY(m_standIn.setSwitch(QStringLiteral("short_body"), 1));
    const QString strFile = m_dir.filePath(QStringLiteral("out-short.bin"));
    CloudKitDownload download(*m_pHttp);
    const CloudKitDownload::Result result = download.fetch(strUrl, nSize, strFile, {});
    QVERIFY(!result.bDone);
    // The failure reason is expected to contain "17".
    QVERIFY2(result.strWhy.contains(QLatin1String("17")), qPrintable(result.strWhy));
    QVERIFY(!QFile::exists(strFile));
    QVERIFY(!QFile::exists(CloudKitDownload::partFileOf(strFile)));
}

void TestCloudKit::existingFileIsNotWrittenOver()
{
    // A file already exists under the target name; the fetch must refuse it, leave its four bytes
    // as they are and send no request.
    const QString strFile = m_dir.filePath(QStringLiteral("out-mine.bin"));
    {
        QFile file(strFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("mine");
    }
    const int nFrom = logSize();
    CloudKitDownload download(*m_pHttp);
    const CloudKitDownload::Result result = download.fetch(
        QStringLiteral("https://cvws.icloud-content.com/B/x/${f}?e=1"), 20000, strFile, {});
    QVERIFY(!result.bDone);
    QVERIFY(!result.strWhy.isEmpty());
    QCOMPARE(readAll(strFile), QByteArray("mine"));
    QCOMPARE(logSize(), nFrom);
}

namespace
{
// Maps an accessor name from the data table onto the CloudKitRecord getter of that name and wraps
// the result in a QVariant; an unknown name gives an invalid QVariant.
QVariant accessed(const CloudKitRecord &record, const QString &strAccessor, const QString &strField,
                  bool *pOk)
{
    if (strAccessor == QLatin1String("string"))
        return record.string(strField, pOk);
    if (strAccessor == QLatin1String("stringList"))
        return record.stringList(strField, pOk);
    // fromValue keeps the qint64 type, so QCOMPARE against the table's QVariant::fromValue(qint64)
    // compares like with like.
    if (strAccessor == QLatin1String("int64"))
        return QVariant::fromValue(record.int64(strField, pOk));
    if (strAccessor == QLatin1String("real"))
        return record.real(strField, pOk);
    if (strAccessor == QLatin1String("timestamp"))
        return record.timestamp(strField, pOk);
    if (strAccessor == QLatin1String("bytes"))
        return record.bytes(strField, pOk);
    if (strAccessor == QLatin1String("reference"))
        return record.reference(strField, pOk);
    if (strAccessor == QLatin1String("referenceList"))
        return record.referenceList(strField, pOk);
    // An asset is flattened to "URL size" so that one string in the table can check both parts.
    if (strAccessor == QLatin1String("asset")) {
        const CloudKitRecord::Asset asset = record.asset(strField, pOk);
        return QStringLiteral("%1 %2").arg(asset.strDownloadUrl).arg(asset.nSize);
    }
    return QVariant();
}

// Wraps the given field entries in a record with fixed metadata (name r-1, type Thing, change tag
// 7f, a created time, zone Z) and no modified time, which recordReader checks on every row that
// reads.
QByteArray recordWith(const QByteArray &byteFields)
{
    return QByteArray(R"({"recordName":"r-1","recordType":"Thing","recordChangeTag":"7f",)"
                      R"("created":{"timestamp":1700000000000},"deleted":false,)"
                      R"("zoneID":{"zoneName":"Z"},"fields":{)") +
           byteFields + "}}";
}
} // namespace

void TestCloudKit::recordReader_data()
{
    // bReads is whether CloudKitRecord::read accepts the record; bOk is the flag the getter
    // reports; bHas and bNull are hasField and isNull for field f; nProblems is the size of
    // problems().
    QTest::addColumn<QByteArray>("byteJson");
    QTest::addColumn<bool>("bReads");
    QTest::addColumn<QString>("strAccessor");
    QTest::addColumn<bool>("bOk");
    QTest::addColumn<QVariant>("expected");
    QTest::addColumn<bool>("bHas");
    QTest::addColumn<bool>("bNull");
    QTest::addColumn<int>("nProblems");
    // Used only on rows whose record is refused; there the test returns before comparing values.
    const QVariant none;
    QTest::newRow("STRING") << recordWith(R"("f":{"type":"STRING","value":"héllo"})") << true
                            << "string" << true << QVariant(QStringLiteral("héllo")) << true
                            << false << 0;
    QTest::newRow("STRING_LIST") << recordWith(R"("f":{"type":"STRING_LIST","value":["a","b"]})")
                                 << true << "stringList" << true
                                 << QVariant(QStringList{QStringLiteral("a"), QStringLiteral("b")})
                                 << true << false << 0;
    // 9007199254740993 is 2^53 + 1, which a double cannot hold exactly, so the value must come
    // through as a 64-bit integer to compare equal.
    QTest::newRow("INT64 beyond 2^53")
        << recordWith(R"("f":{"type":"INT64","value":9007199254740993})") << true << "int64" << true
        << QVariant::fromValue(qint64(9007199254740993LL)) << true << false << 0;
    QTest::newRow("DOUBLE") << recordWith(R"("f":{"type":"DOUBLE","value":2.5})") << true << "real"
                            << true << QVariant(2.5) << true << false << 0;
    QTest::newRow("TIMESTAMP") << recordWith(R"("f":{"type":"TIMESTAMP","value":1700000000123})")
                               << true << "timestamp" << true
                               << QVariant(QDateTime::fromMSecsSinceEpoch(1700000000123LL, Qt::UTC))
                               << true << false << 0;
    QTest::newRow("ENCRYPTED_BYTES")
        << recordWith(R"("f":{"type":"ENCRYPTED_BYTES","value":"aGVsbG8="})") << true << "bytes"
        << true << QVariant(QByteArray("hello")) << true << false << 0;
    QTest::newRow("REFERENCE")
        << recordWith(R"("f":{"type":"REFERENCE","value":{"recordName":"m-1","action":"NONE"}})")
        << true << "reference" << true << QVariant(QStringLiteral("m-1")) << true << false << 0;
    QTest::newRow("REFERENCE_LIST")
        << recordWith(
               R"("f":{"type":"REFERENCE_LIST","value":[{"recordName":"a"},{"recordName":"b"}]})")
        << true << "referenceList" << true
        << QVariant(QStringList{QStringLiteral("a"), QStringLiteral("b")}) << true << false << 0;
    QTest::newRow("ASSETID")
        << recordWith(
               R"("f":{"type":"ASSETID","value":{"downloadURL":"https://cvws.icloud-content.com/B/a/${f}","size":10,"fileChecksum":"x"}})")
        << true << "asset" << true
        << QVariant(QStringLiteral("https://cvws.icloud-content.com/B/a/${f} 10")) << true << false
        << 0;
    // A null value counts as present and null, gives not-ok with an empty result, and records no
    // problem.
    QTest::newRow("null value") << recordWith(R"("f":{"type":"STRING","value":null})") << true
                                << "string" << false << QVariant(QString()) << true << true << 0;
    QTest::newRow("null value without type")
        << recordWith(R"("f":{"value":null})") << true << "string" << false << QVariant(QString())
        << true << true << 0;
    // A missing field is neither present nor null, and records no problem.
    QTest::newRow("missing field")
        << recordWith(R"("other":{"type":"STRING","value":"x"})") << true << "string" << false
        << QVariant(QString()) << false << false << 0;
    // Asking an INT64 field as a string fails without a problem; asking is not a fault in the
    // record.
    QTest::newRow("asked as another type")
        << recordWith(R"("f":{"type":"INT64","value":5})") << true << "string" << false
        << QVariant(QString()) << true << false << 0;
    // From here on, a value that does not fit its declared type, or a field without a usable type
    // or value, records one problem.
    QTest::newRow("value not of its type")
        << recordWith(R"("f":{"type":"INT64","value":"five"})") << true << "int64" << false
        << QVariant::fromValue(qint64(0)) << true << false << 1;
    QTest::newRow("fractional INT64")
        << recordWith(R"("f":{"type":"INT64","value":1.5})") << true << "int64" << false
        << QVariant::fromValue(qint64(0)) << true << false << 1;
    QTest::newRow("bad base64") << recordWith(R"("f":{"type":"ENCRYPTED_BYTES","value":"!!!"})")
                                << true << "bytes" << false << QVariant(QByteArray()) << true
                                << false << 1;
    QTest::newRow("reference without name")
        << recordWith(R"("f":{"type":"REFERENCE","value":{"x":1}})") << true << "reference" << false
        << QVariant(QString()) << true << false << 1;
    QTest::newRow("type unknown") << recordWith(R"("f":{"type":"LOCATION","value":{"latitude":1}})")
                                  << true << "string" << false << QVariant(QString()) << true
                                  << false << 1;
    QTest::newRow("field without a value")
        << recordWith(R"("f":{"type":"INT64"})") << true << "int64" << false
        << QVariant::fromValue(qint64(0)) << true << false << 1;
    QTest::newRow("field not an object") << recordWith(R"("f":42)") << true << "int64" << false
                                         << QVariant::fromValue(qint64(0)) << true << false << 1;
    // Rows from here on are refused by read as a whole and must give a non-empty reason.
    QTest::newRow("no recordName") << QByteArray(R"({"recordType":"Thing","fields":{}})") << false
                                   << "string" << false << none << false << false << 0;
    QTest::newRow("fields not an object")
        << QByteArray(R"({"recordName":"r","fields":[1]})") << false << "string" << false << none
        << false << false << 0;
    QTest::newRow("error entry")
        << QByteArray(R"({"recordName":"r","serverErrorCode":"NOT_FOUND","reason":"gone"})")
        << false << "string" << false << none << false << false << 0;
}

void TestCloudKit::recordReader()
{
    QFETCH(QByteArray, byteJson);
    QFETCH(bool, bReads);
    QFETCH(QString, strAccessor);
    QFETCH(bool, bOk);
    QFETCH(QVariant, expected);
    QFETCH(bool, bHas);
    QFETCH(bool, bNull);
    QFETCH(int, nProblems);
    const QJsonObject json = QJsonDocument::fromJson(byteJson).object();
    QVERIFY(!json.isEmpty());
    CloudKitRecord record;
    QString strWhy;
    // read must return the expected verdict in every row; a refused record needs a reason and is
    // not examined further.
    QCOMPARE(CloudKitRecord::read(json, &record, &strWhy), bReads);
    if (!bReads) {
        QVERIFY(!strWhy.isEmpty());
        return;
    }
    QCOMPARE(record.recordName(), QStringLiteral("r-1"));
    QCOMPARE(record.recordType(), QStringLiteral("Thing"));
    QCOMPARE(record.recordChangeTag(), QStringLiteral("7f"));
    QCOMPARE(record.created(), QDateTime::fromMSecsSinceEpoch(1700000000000LL, Qt::UTC));
    QVERIFY(!record.modified().isValid());
    QCOMPARE(record.zoneName(), QStringLiteral("Z"));
    // The record keeps the whole JSON object it was read from, including keys no getter reads.
    QCOMPARE(record.json(), json); // nothing Apple sent is dropped
    QCOMPARE(record.hasField(QStringLiteral("f")), bHas);
    QCOMPARE(record.isNull(QStringLiteral("f")), bNull);
    QCOMPARE(record.problems().size(), nProblems);
    // Set to the opposite of the expected flag, so the comparison below fails if the getter never
    // writes pOk.
    bool bGot = !bOk;
    const QVariant value = accessed(record, strAccessor, QStringLiteral("f"), &bGot);
    QCOMPARE(bGot, bOk);
    QCOMPARE(value, expected);
}

void TestCloudKit::answerReaders_data()
{
    // strReader picks readZoneChanges or readRecords; nRecords and nRecordErrors are the page
    // contents expected after reading.
    QTest::addColumn<QString>("strReader");
    QTest::addColumn<QByteArray>("byteBody");
    QTest::addColumn<int>("nKind");
    QTest::addColumn<int>("nRecords");
    QTest::addColumn<int>("nRecordErrors");
    QTest::newRow("not JSON") << "records" << QByteArray("<html>") << int(CloudKitError::BadAnswer)
                              << 0 << 0;
    QTest::newRow("no records") << "records" << QByteArray("{}") << int(CloudKitError::BadAnswer)
                                << 0 << 0;
    // A key repeated in one object must make the whole answer a BadAnswer rather than be read
    // either way.
    QTest::newRow("a key twice in one object")
        << "records" << QByteArray(R"({"records":[{"recordName":"a","recordName":"b"}]})")
        << int(CloudKitError::BadAnswer) << 0 << 0;
    // One entry that is not an object becomes a record error, while the two good entries are still
    // read and the answer succeeds.
    QTest::newRow("a bad entry among good ones")
        << "records" << QByteArray(R"({"records":[{"recordName":"a"},7,{"recordName":"b"}]})")
        << int(CloudKitError::None) << 2 << 1;
    QTest::newRow("zone error in 200")
        << "zone"
        << QByteArray(
               R"({"zones":[{"zoneID":{"zoneName":"Z"},"serverErrorCode":"BAD_REQUEST","reason":"Invalid continuation format"}]})")
        << int(CloudKitError::BadRequest) << 0 << 0;
    // A zone answer with no syncToken is refused.
    QTest::newRow("zone answer without token")
        << "zone" << QByteArray(R"({"zones":[{"zoneID":{"zoneName":"Z"},"records":[]}]})")
        << int(CloudKitError::BadAnswer) << 0 << 0;
    QTest::newRow("zone answer caught up")
        << "zone"
        << QByteArray(
               R"({"zones":[{"zoneID":{"zoneName":"Z"},"records":[],"moreComing":false,"syncToken":""}]})")
        << int(CloudKitError::None) << 0 << 0;
}

void TestCloudKit::answerReaders()
{
    QFETCH(QString, strReader);
    QFETCH(QByteArray, byteBody);
    QFETCH(int, nKind);
    QFETCH(int, nRecords);
    QFETCH(int, nRecordErrors);
    CloudKitPage page;
    CloudKitError error;
    const bool bRead = strReader == QLatin1String("zone")
                           ? CloudKitAnswer::readZoneChanges(byteBody, &page, &error)
                           : CloudKitAnswer::readRecords(byteBody, &page, &error);
    // Three rules together: a reader returns true only when the error kind is None, and the error
    // text is empty exactly when reading succeeded.
    QCOMPARE(bRead, nKind == int(CloudKitError::None));
    QCOMPARE(int(error.eKind), nKind);
    QCOMPARE(error.strText.isEmpty(), bRead);
    QCOMPARE(page.listRecords.size(), nRecords);
    QCOMPARE(page.listRecordErrors.size(), nRecordErrors);
}

// QTEST_MAIN supplies main; the .moc include is needed because the Q_OBJECT class is declared in
// this .cpp.
QTEST_MAIN(TestCloudKit)
#include "tst_cloudkit.moc"
