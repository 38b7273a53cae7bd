// The iCloud photo library listed against the stand-in with the generated library
// (photo_library.py and its expect.json): every file delivered once with its name, flags,
// kind and albums; Apple's counts; the catalog kept between runs, so that a second run asks
// only for the changes and still delivers every item; a token Apple refuses; photos whose
// master or original is missing named, not dropped; a stop in the middle of the listing.
#include "AppleHttp.h"
#include "DataProgress.h"
#include "ICloudPhotoLibrary.h"
#include "ICloudSession.h"
#include "ICloudStandIn.h"
#include "PhotoService.h"
#include "ServiceRoot.h"
#include "SourceContext.h"
#include "StandInSession.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace cloud;

namespace
{
const QString kZonePath = QStringLiteral("/database/1/com.apple.photos.cloud/production/private/");

/** Stops the work once @p nAfter units were reported. */
class StopAfter : public DataProgress
{
public:
    explicit StopAfter(qint64 nAfter) : m_nAfter(nAfter) {}
    qint64 total() override { return m_nTotal; }
    void setTotal(qint64 nTotal) override { m_nTotal = nTotal; }
    qint64 current() override { return m_nCurrent; }
    bool setCurrent(qint64 nCurrent) override
    {
        m_nCurrent = nCurrent;
        return m_nAfter < 0 || m_nCurrent < m_nAfter;
    }
    bool addCurrent(qint64 nAmount) override { return setCurrent(m_nCurrent + nAmount); }

private:
    qint64 m_nAfter;
    qint64 m_nTotal = 0;
    qint64 m_nCurrent = 0;
};

/** One fetch's outcome. */
struct Fetched {
    PhotoService service;
    QList<ICloudPhotoFile> listFiles;
    QStringList listReports;
    bool bOk = false;
    QMap<QString, ICloudPhotoLibrary::Listing> mapListings;

    PhotoAsset *byName(const QString &strName) const
    {
        for (PhotoAsset *pAsset : service.assets()) {
            if (pAsset->fileName() == strName)
                return pAsset;
        }
        return nullptr;
    }
    QStringList albumsOf(const PhotoAsset *pAsset) const
    {
        QStringList list;
        for (PhotoAlbum *pAlbum : service.albums()) {
            if (pAlbum->photos().contains(const_cast<PhotoAsset *>(pAsset)))
                list.append(pAlbum->title());
        }
        return list;
    }
    const ICloudPhotoFile *fileOf(const PhotoAsset *pAsset) const
    {
        for (const ICloudPhotoFile &file : listFiles) {
            if (file.pAsset == pAsset)
                return &file;
        }
        return nullptr;
    }
    QStringList names() const
    {
        QStringList list;
        for (PhotoAsset *pAsset : service.assets())
            list.append(pAsset->fileName());
        list.sort();
        return list;
    }
};

QJsonObject field(const QString &strType, const QJsonValue &value)
{
    return QJsonObject{{QStringLiteral("type"), strType}, {QStringLiteral("value"), value}};
}
} // namespace

class TestICloudPhotoLibrary : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void everyFileOnceWithItsDetails();
    void listedLinksServeTheExpectedBytes();
    void albumsInOrder();
    void unreadableNamesAreNamed();
    void countsFromApple();
    void secondRunAsksOnlyForChanges();
    void refusedTokenListsAgain();
    void stopMidListing();
    void unfinishedIndexingIsAFailure();
    void sharedLibraryFailureKeepsThePersonalOne();
    void missingMasterAndOriginalAreNamed();

private:
    std::unique_ptr<Fetched> fetch(const QString &strStateFolder, qint64 nStopAfter = -1);
    QJsonArray requestsSince(int nFrom, const QString &strTail);
    int logSize() { return m_standIn.requests().size(); }
    bool changeZone(const QJsonObject &change);

    QTemporaryDir m_dir;
    QString m_strLibrary;
    QJsonObject m_expect;
    QJsonObject m_config;
    ICloudStandIn m_standIn;
    StandInSession m_signedIn;
    QString m_strUser;
};

void TestICloudPhotoLibrary::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_strLibrary = m_dir.filePath(QStringLiteral("library"));
    QProcess generator;
    generator.start(QStringLiteral("python3"),
                    {QStringLiteral(ICLOUD_TEST_DIR "/photo_library.py"), m_strLibrary});
    QVERIFY(generator.waitForFinished(60000));
    QVERIFY2(generator.exitCode() == 0, generator.readAllStandardError().constData());
    const auto readJson = [this](const QString &strName) {
        QFile file(QDir(m_strLibrary).filePath(strName));
        return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object()
                                              : QJsonObject();
    };
    m_config = readJson(QStringLiteral("config.json"));
    m_expect = readJson(QStringLiteral("expect.json"));
    QVERIFY(!m_config.isEmpty());
    QVERIFY(m_expect.value(QStringLiteral("files")).toArray().size() > 30);

    QString strWhy;
    QVERIFY2(m_standIn.start(m_strLibrary, m_config, &strWhy), qPrintable(strWhy));
    const QJsonObject account = m_expect.value(QStringLiteral("account")).toObject();
    m_strUser = account.value(QStringLiteral("appleId")).toString();
    QVERIFY2(m_signedIn.signIn(m_standIn, m_dir.filePath(QStringLiteral("cookies")), m_strUser,
                               account.value(QStringLiteral("password")).toString(), &strWhy),
             qPrintable(strWhy));
}

void TestICloudPhotoLibrary::cleanup()
{
    QVERIFY(m_standIn.setSwitch(QStringLiteral("indexing_state"), QStringLiteral("FINISHED")));
    QVERIFY(m_standIn.setSwitch(QStringLiteral("zone_error"), QJsonValue()));
}

std::unique_ptr<Fetched> TestICloudPhotoLibrary::fetch(const QString &strStateFolder,
                                                       qint64 nStopAfter)
{
    auto pFetched = std::make_unique<Fetched>();
    StopAfter progress(nStopAfter);
    Fetched *pOut = pFetched.get();
    SourceContext context(
        &progress, [pOut](int, const QString &strDetail) { pOut->listReports.append(strDetail); });
    ICloudPhotoLibrary library(*m_signedIn.pHttp, m_signedIn.session, strStateFolder, {});
    pFetched->bOk = library.fetch(pFetched->service, &pFetched->listFiles, context);
    pFetched->mapListings = library.listings();
    return pFetched;
}

QJsonArray TestICloudPhotoLibrary::requestsSince(int nFrom, const QString &strTail)
{
    const QJsonArray arrayAll = m_standIn.requests();
    QJsonArray array;
    for (int n = nFrom; n < arrayAll.size(); ++n) {
        if (arrayAll.at(n).toObject().value(QStringLiteral("path")).toString().endsWith(strTail))
            array.append(arrayAll.at(n));
    }
    return array;
}

bool TestICloudPhotoLibrary::changeZone(const QJsonObject &change)
{
    // ICloudStandIn::setSwitch posts to /_control/<name>; the zone change is such a control.
    return m_standIn.setSwitch(QStringLiteral("change_zone"), change);
}

void TestICloudPhotoLibrary::everyFileOnceWithItsDetails()
{
    const auto pFetched = fetch(QString());
    QVERIFY(pFetched->bOk);
    const QJsonArray arrayExpected = m_expect.value(QStringLiteral("files")).toArray();
    QCOMPARE(pFetched->service.assets().size(), arrayExpected.size());
    QCOMPARE(pFetched->listFiles.size(), arrayExpected.size());
    QSet<QString> setRefs;
    for (const ICloudPhotoFile &file : pFetched->listFiles) {
        QVERIFY(file.pAsset);
        QVERIFY2(!file.pAsset->contentRef().isEmpty(), qPrintable(file.pAsset->fileName()));
        setRefs.insert(file.pAsset->contentRef());
    }
    QCOMPARE(setRefs.size(), arrayExpected.size()); // one content reference per file

    for (const QJsonValue &value : arrayExpected) {
        const QJsonObject expected = value.toObject();
        const QString strName = expected.value(QStringLiteral("name")).toString();
        const PhotoAsset *pAsset = pFetched->byName(strName);
        QVERIFY2(pAsset, qPrintable(strName));
        const ICloudPhotoFile *pFile = pFetched->fileOf(pAsset);
        QVERIFY(pFile);
        QCOMPARE(pAsset->mediaKind(), expected.value(QStringLiteral("mediaKind")).toString());
        QCOMPARE(pAsset->isHidden(), expected.value(QStringLiteral("hidden")).toBool());
        QCOMPARE(pAsset->isFavorite(), expected.value(QStringLiteral("favorite")).toBool());
        QCOMPARE(pFile->bDeleted, expected.value(QStringLiteral("deleted")).toBool());
        QCOMPARE(pAsset->fileSize(), qint64(expected.value(QStringLiteral("size")).toDouble()));
        QCOMPARE(pFile->original.nSize, pAsset->fileSize());
        QCOMPARE(pFile->jsonZoneId.value(QStringLiteral("zoneName")).toString(),
                 expected.value(QStringLiteral("zone")).toString());
        QVERIFY(pAsset->contentRef().startsWith(
            QStringLiteral("icloud-photo:%1/")
                .arg(expected.value(QStringLiteral("zone")).toString())));
        QVERIFY(pAsset->contentRef().endsWith(QLatin1Char('/') + pFile->original.strField));
        QCOMPARE(pAsset->dateSource(), PhotoAsset::DateFromDetails);
        QVERIFY(!pFile->listRenditions.isEmpty());
        QCOMPARE(pFile->listRenditions.first().strKind, QStringLiteral("JPEGThumb"));
        QStringList listAlbums = pFetched->albumsOf(pAsset);
        QStringList listExpected;
        for (const QJsonValue &album : expected.value(QStringLiteral("albums")).toArray())
            listExpected.append(album.toString());
        listAlbums.sort();
        listExpected.sort();
        QCOMPARE(listAlbums, listExpected);
    }

    // The photo in two albums is the same item in both, and once among the assets.
    const PhotoAsset *pTwice = pFetched->byName(QStringLiteral("IMG_0019.JPG"));
    QCOMPARE(pFetched->albumsOf(pTwice).size(), 3);
    // Dates: taken, and for the deleted photo when Apple removes it for good.
    QCOMPARE(pFetched->byName(QStringLiteral("IMG_0001.JPG"))->dtCreat(),
             QDateTime(QDate(2023, 1, 2), QTime(12, 0), Qt::UTC));
    const PhotoAsset *pDeleted = pFetched->byName(QStringLiteral("IMG_0014.JPG"));
    QCOMPARE(pDeleted->expungeDate(), QDateTime(QDate(2024, 2, 5), QTime(12, 0), Qt::UTC));
    // The edit comes from the asset record, the originals from the master.
    const PhotoAsset *pEdit = pFetched->byName(QStringLiteral("IMG_0012 (edited).JPG"));
    const PhotoAsset *pOriginal = pFetched->byName(QStringLiteral("IMG_0012.JPG"));
    QCOMPARE(pFetched->fileOf(pEdit)->original.strField, QStringLiteral("resJPEGFullRes"));
    QVERIFY(pFetched->fileOf(pEdit)->original.strRecordName !=
            pFetched->fileOf(pOriginal)->original.strRecordName);
    QCOMPARE(pFetched->fileOf(pFetched->byName(QStringLiteral("IMG_0011.MOV")))->original.strField,
             QStringLiteral("resOriginalVidComplRes"));
    // A record without its link is delivered; the download pass asks for a fresh one.
    const ICloudPhotoFile *pNoLink =
        pFetched->fileOf(pFetched->byName(QStringLiteral("IMG_0007.JPG")));
    QVERIFY(pNoLink->original.strDownloadUrl.isEmpty());
    QCOMPARE(pNoLink->original.strField, QStringLiteral("resOriginalRes"));
    QVERIFY(!pFetched->fileOf(pOriginal)->original.strDownloadUrl.isEmpty());
}

void TestICloudPhotoLibrary::listedLinksServeTheExpectedBytes()
{
    // What expect.json promises (for the end-to-end tests) is what the listed links serve.
    const auto pFetched = fetch(QString());
    QVERIFY(pFetched->bOk);
    int nChecked = 0;
    for (const QJsonValue &value : m_expect.value(QStringLiteral("files")).toArray()) {
        const QJsonObject expected = value.toObject();
        const PhotoAsset *pAsset =
            pFetched->byName(expected.value(QStringLiteral("name")).toString());
        QVERIFY(pAsset);
        const QString strUrl = pFetched->fileOf(pAsset)->original.strDownloadUrl;
        if (strUrl.isEmpty())
            continue; // the photo listed without a link
        AppleRequest request;
        request.url = QUrl(strUrl);
        const AppleReply reply = m_signedIn.pHttp->exchange(request);
        QCOMPARE(reply.nStatus, 200);
        QCOMPARE(QString::fromLatin1(
                     QCryptographicHash::hash(reply.byteBody, QCryptographicHash::Sha256).toHex()),
                 expected.value(QStringLiteral("sha256")).toString());
        ++nChecked;
    }
    QCOMPARE(nChecked, m_expect.value(QStringLiteral("files")).toArray().size() - 1);
}

void TestICloudPhotoLibrary::albumsInOrder()
{
    const auto pFetched = fetch(QString());
    QVERIFY(pFetched->bOk);
    QStringList listTitles;
    for (PhotoAlbum *pAlbum : pFetched->service.albums())
        listTitles.append(pAlbum->title());
    // The deleted album and the pseudo-folders are no albums; a folder is none either.
    QCOMPARE(listTitles, (QStringList{QStringLiteral("All Photos"), QStringLiteral("Trips"),
                                      QStringLiteral("Family"), QStringLiteral("Archive/Old"),
                                      QStringLiteral("Recently Deleted")}));
    const QList<PhotoAsset *> listAll = pFetched->service.albums().first()->photos();
    QCOMPARE(listAll.size(), pFetched->service.assets().size() - 1); // all but the deleted one
    QVERIFY(listAll.contains(pFetched->byName(QStringLiteral("IMG_0013.JPG")))); // hidden too
}

namespace
{
QStringList g_listNotices;
QtMessageHandler g_previousHandler = nullptr;
void keepNotice(QtMsgType eType, const QMessageLogContext &context, const QString &strMessage)
{
    if (context.category && qstrcmp(context.category, "icloud.notice") == 0)
        g_listNotices.append(strMessage);
    else if (g_previousHandler)
        g_previousHandler(eType, context, strMessage);
}
} // namespace

void TestICloudPhotoLibrary::unreadableNamesAreNamed()
{
    g_listNotices.clear();
    g_previousHandler = qInstallMessageHandler(keepNotice);
    const auto pFetched = fetch(QString());
    qInstallMessageHandler(g_previousHandler);
    QVERIFY(pFetched->bOk);
    // A name Apple's field does not give is a notice, not a loss: the file is recovered
    // whole under the name made from its record.
    const QString strNotices = g_listNotices.join(QLatin1Char('\n'));
    QVERIFY2(strNotices.contains(QStringLiteral("M0006_notbas.JPG")) &&
                 strNotices.contains(QStringLiteral("not base64")),
             qPrintable(strNotices));
    const QString strReports = pFetched->listReports.join(QLatin1Char('\n'));
    QVERIFY2(!strReports.contains(QStringLiteral("M0006_notbas.JPG")), qPrintable(strReports));
    // An absent name is no problem: Apple leaves it out; the made name is used silently.
    QVERIFY(!strNotices.contains(QStringLiteral("Ab_cD_eF_gH1.JPG")));
    QVERIFY(!strReports.contains(QStringLiteral("Ab_cD_eF_gH1.JPG")));
    QVERIFY2(pFetched->listReports.isEmpty(), qPrintable(strReports));
}

void TestICloudPhotoLibrary::countsFromApple()
{
    ICloudPhotoLibrary library(*m_signedIn.pHttp, m_signedIn.session, QString(), {});
    const int nFrom = logSize();
    qint64 nAssets = -1;
    QString strWhy;
    QVERIFY2(library.count(&nAssets, &strWhy), qPrintable(strWhy));
    QCOMPARE(nAssets, qint64(m_expect.value(QStringLiteral("assets")).toInt()));
    // One batch per zone, no listing.
    QCOMPARE(requestsSince(nFrom, QStringLiteral("internal/records/query/batch")).size(), 2);
    QCOMPARE(requestsSince(nFrom, QStringLiteral("records/query")).size(), 0);
}

void TestICloudPhotoLibrary::secondRunAsksOnlyForChanges()
{
    const QString strState = m_dir.filePath(QStringLiteral("state-changes"));
    const auto pFirst = fetch(strState);
    QVERIFY(pFirst->bOk);
    QCOMPARE(pFirst->mapListings.value(QStringLiteral("PrimarySync")),
             ICloudPhotoLibrary::Listing::Full);
    const QString strFile =
        ICloudPhotoLibrary::stateFile(strState, m_strUser, QStringLiteral("PrimarySync"));
    QVERIFY(QFile::exists(strFile));
    QCOMPARE(QFile::permissions(strFile) & (QFileDevice::ReadGroup | QFileDevice::ReadOther |
                                            QFileDevice::WriteGroup | QFileDevice::WriteOther),
             QFileDevice::Permissions());
    {
        // No download link is kept: they expire.
        QFile file(strFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(!file.readAll().contains("icloud-content.com"));
    }

    // Nothing changed: the second run lists nothing and delivers the same.
    int nFrom = logSize();
    const auto pSame = fetch(strState);
    QVERIFY(pSame->bOk);
    QCOMPARE(pSame->mapListings.value(QStringLiteral("PrimarySync")),
             ICloudPhotoLibrary::Listing::Changes);
    QCOMPARE(requestsSince(nFrom, QStringLiteral("records/query")).size(), 0);
    QCOMPARE(pSame->names(), pFirst->names());

    // Apple's library changes: a photo comes, one goes for good, one becomes a favourite.
    const PhotoAsset *pGone = pFirst->byName(QStringLiteral("IMG_0020.JPG"));
    const PhotoAsset *pFavourite = pFirst->byName(QStringLiteral("IMG_0022.JPG"));
    QVERIFY(pGone && pFavourite && !pFavourite->isFavorite());
    const QString strGoneMaster = pFirst->fileOf(pGone)->original.strRecordName;
    QString strGoneAsset, strFavouriteAsset, strFavouriteMaster;
    QJsonObject favouriteRecord;
    QJsonArray arrayAllPhotos;
    for (const QJsonValue &zone : m_config.value(QStringLiteral("zones")).toArray()) {
        if (zone.toObject().value(QStringLiteral("zoneName")).toString() !=
            QLatin1String("PrimarySync"))
            continue;
        arrayAllPhotos =
            zone.toObject()
                .value(QStringLiteral("indexes"))
                .toObject()
                .value(QStringLiteral("CPLAssetAndMasterByAssetDateWithoutHiddenOrDeleted"))
                .toArray();
        for (const QJsonValue &record :
             zone.toObject().value(QStringLiteral("records")).toArray()) {
            const QJsonObject object = record.toObject();
            const QString strMaster = object.value(QStringLiteral("fields"))
                                          .toObject()
                                          .value(QStringLiteral("masterRef"))
                                          .toObject()
                                          .value(QStringLiteral("value"))
                                          .toObject()
                                          .value(QStringLiteral("recordName"))
                                          .toString();
            if (!strMaster.isEmpty() && strMaster == strGoneMaster)
                strGoneAsset = object.value(QStringLiteral("recordName")).toString();
            if (!strMaster.isEmpty() &&
                strMaster == pFirst->fileOf(pFavourite)->original.strRecordName) {
                favouriteRecord = object;
                strFavouriteAsset = object.value(QStringLiteral("recordName")).toString();
            }
        }
    }
    QVERIFY(!strGoneAsset.isEmpty() && !favouriteRecord.isEmpty());
    QJsonObject fields = favouriteRecord.value(QStringLiteral("fields")).toObject();
    fields.insert(QStringLiteral("isFavorite"), field(QStringLiteral("INT64"), 1));
    favouriteRecord.insert(QStringLiteral("fields"), fields);
    favouriteRecord.remove(QStringLiteral("recordChangeTag"));
    const QJsonObject newMaster{
        {QStringLiteral("recordName"), QStringLiteral("NEW-MASTER-0001")},
        {QStringLiteral("recordType"), QStringLiteral("CPLMaster")},
        {QStringLiteral("fields"),
         QJsonObject{
             {QStringLiteral("filenameEnc"),
              field(QStringLiteral("STRING"),
                    QString::fromLatin1(QByteArray("NEW_0001.JPG").toBase64()))},
             {QStringLiteral("itemType"),
              field(QStringLiteral("STRING"), QStringLiteral("public.jpeg"))},
             {QStringLiteral("resOriginalRes"),
              field(QStringLiteral("ASSETID"),
                    QJsonObject{{QStringLiteral("file"), QStringLiteral("orig-0001-Primar.bin")}})},
             {QStringLiteral("resOriginalFileType"),
              field(QStringLiteral("STRING"), QStringLiteral("public.jpeg"))}}}};
    const QJsonObject newAsset{
        {QStringLiteral("recordName"), QStringLiteral("NEW-ASSET-0001")},
        {QStringLiteral("recordType"), QStringLiteral("CPLAsset")},
        {QStringLiteral("fields"),
         QJsonObject{
             {QStringLiteral("masterRef"),
              field(QStringLiteral("REFERENCE"), QJsonObject{{QStringLiteral("recordName"),
                                                              QStringLiteral("NEW-MASTER-0001")}})},
             {QStringLiteral("assetDate"), field(QStringLiteral("TIMESTAMP"), 1700000000000.0)}}}};
    const QJsonObject tombstoneAsset{{QStringLiteral("recordName"), strGoneAsset},
                                     {QStringLiteral("recordType"), QJsonValue()},
                                     {QStringLiteral("deleted"), true}};
    const QJsonObject tombstoneMaster{{QStringLiteral("recordName"), strGoneMaster},
                                      {QStringLiteral("recordType"), QJsonValue()},
                                      {QStringLiteral("deleted"), true}};
    QJsonArray arrayNewAll;
    for (const QJsonValue &value : arrayAllPhotos) {
        if (value.toString() != strGoneAsset && value.toString() != strGoneMaster)
            arrayNewAll.append(value);
    }
    arrayNewAll.append(QStringLiteral("NEW-ASSET-0001"));
    arrayNewAll.append(QStringLiteral("NEW-MASTER-0001"));
    QVERIFY(changeZone(QJsonObject{
        {QStringLiteral("container"), QStringLiteral("com.apple.photos.cloud")},
        {QStringLiteral("zoneName"), QStringLiteral("PrimarySync")},
        {QStringLiteral("records"),
         QJsonArray{newMaster, newAsset, tombstoneAsset, tombstoneMaster, favouriteRecord}},
        {QStringLiteral("indexes"),
         QJsonObject{{QStringLiteral("CPLAssetAndMasterByAssetDateWithoutHiddenOrDeleted"),
                      arrayNewAll}}}}));

    nFrom = logSize();
    const auto pSecond = fetch(strState);
    QVERIFY(pSecond->bOk);
    QCOMPARE(pSecond->mapListings.value(QStringLiteral("PrimarySync")),
             ICloudPhotoLibrary::Listing::Changes);
    QCOMPARE(requestsSince(nFrom, QStringLiteral("records/query")).size(), 0);
    QVERIFY(requestsSince(nFrom, QStringLiteral("changes/zone")).size() >= 1);
    QStringList listExpected = pFirst->names();
    listExpected.removeOne(QStringLiteral("IMG_0020.JPG"));
    listExpected.append(QStringLiteral("NEW_0001.JPG"));
    listExpected.sort();
    QCOMPARE(pSecond->names(), listExpected);
    QVERIFY(pSecond->byName(QStringLiteral("IMG_0022.JPG"))->isFavorite());
    // Albums and flags survive the catalog: the same as a full listing gives.
    const auto pFull = fetch(QString());
    QCOMPARE(pSecond->names(), pFull->names());
    for (PhotoAsset *pAsset : pFull->service.assets()) {
        const PhotoAsset *pKept = pSecond->byName(pAsset->fileName());
        QVERIFY(pKept);
        QCOMPARE(pSecond->albumsOf(pKept), pFull->albumsOf(pAsset));
        QCOMPARE(pKept->contentRef(), pAsset->contentRef());
        QCOMPARE(pKept->isHidden(), pAsset->isHidden());
        QCOMPARE(pKept->mediaKind(), pAsset->mediaKind());
        QCOMPARE(pKept->dtCreat(), pAsset->dtCreat());
        QCOMPARE(pKept->fileSize(), pAsset->fileSize());
        QCOMPARE(pKept->isFavorite(), pAsset->isFavorite());
        QCOMPARE(pKept->expungeDate(), pAsset->expungeDate());
        QCOMPARE(pKept->dateSource(), pAsset->dateSource());
        const ICloudPhotoFile *pKeptFile = pSecond->fileOf(pKept);
        const ICloudPhotoFile *pFullFile = pFull->fileOf(pAsset);
        QCOMPARE(pKeptFile->bDeleted, pFullFile->bDeleted);
        QCOMPARE(pKeptFile->original.strChecksum, pFullFile->original.strChecksum);
        QCOMPARE(pKeptFile->original.strUti, pFullFile->original.strUti);
        QCOMPARE(pKeptFile->listRenditions.size(), pFullFile->listRenditions.size());
    }
}

void TestICloudPhotoLibrary::refusedTokenListsAgain()
{
    const QString strState = m_dir.filePath(QStringLiteral("state-refused"));
    QVERIFY(fetch(strState)->bOk);
    const QString strFile =
        ICloudPhotoLibrary::stateFile(strState, m_strUser, QStringLiteral("PrimarySync"));
    QFile file(strFile);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QList<QByteArray> listLines = file.readAll().split('\n');
    file.close();
    QJsonObject header = QJsonDocument::fromJson(listLines.first()).object();
    header.insert(QStringLiteral("syncToken"), QStringLiteral("garbage-token"));
    header.insert(QStringLiteral("dbToken"), QStringLiteral("db-stale"));
    listLines[0] = QJsonDocument(header).toJson(QJsonDocument::Compact);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(listLines.join('\n'));
    file.close();

    const int nFrom = logSize();
    const auto pFetched = fetch(strState);
    QVERIFY(pFetched->bOk);
    QCOMPARE(pFetched->mapListings.value(QStringLiteral("PrimarySync")),
             ICloudPhotoLibrary::Listing::FullAfterRefusedToken);
    QVERIFY(requestsSince(nFrom, QStringLiteral("changes/zone")).size() >= 1);
    QVERIFY(requestsSince(nFrom, QStringLiteral("records/query")).size() > 3);
    QCOMPARE(pFetched->names(), fetch(QString())->names());
    // The new token is kept: the run after asks for changes again.
    const auto pAfter = fetch(strState);
    QCOMPARE(pAfter->mapListings.value(QStringLiteral("PrimarySync")),
             ICloudPhotoLibrary::Listing::Changes);
}

void TestICloudPhotoLibrary::stopMidListing()
{
    const QString strState = m_dir.filePath(QStringLiteral("state-stopped"));
    const int nFullFrom = logSize();
    QVERIFY(fetch(QString())->bOk);
    const int nFullQueries = requestsSince(nFullFrom, QStringLiteral("records/query")).size();

    const int nFrom = logSize();
    const auto pStopped = fetch(strState, 1);
    QVERIFY(!pStopped->bOk);
    QVERIFY(requestsSince(nFrom, QStringLiteral("records/query")).size() < nFullQueries);
    // What had come is delivered whole; nothing is kept for a next run to build on.
    QVERIFY(!pStopped->service.assets().isEmpty());
    QCOMPARE(pStopped->listFiles.size(), pStopped->service.assets().size());
    for (const ICloudPhotoFile &file : pStopped->listFiles)
        QVERIFY(!file.pAsset->contentRef().isEmpty());
    for (const QString &strReport : qAsConst(pStopped->listReports))
        QVERIFY2(!strReport.contains(QStringLiteral("missing")), qPrintable(strReport));
    QVERIFY(!QFile::exists(
        ICloudPhotoLibrary::stateFile(strState, m_strUser, QStringLiteral("PrimarySync"))));
}

void TestICloudPhotoLibrary::unfinishedIndexingIsAFailure()
{
    QVERIFY(m_standIn.setSwitch(QStringLiteral("indexing_state"), QStringLiteral("RUNNING")));
    const int nFrom = logSize();
    const auto pFetched = fetch(QString());
    QVERIFY(!pFetched->bOk);
    QVERIFY(pFetched->service.assets().isEmpty());
    // The preflight alone: no index is paged before Apple has indexed the library.
    QCOMPARE(requestsSince(nFrom, QStringLiteral("records/query")).size(), 1);
    const QString strReports = pFetched->listReports.join(QLatin1Char('\n'));
    QVERIFY2(strReports.contains(QStringLiteral("not finished indexing")) &&
                 strReports.contains(QStringLiteral("RUNNING")),
             qPrintable(strReports));
}

void TestICloudPhotoLibrary::sharedLibraryFailureKeepsThePersonalOne()
{
    QString strShared;
    for (const QJsonValue &zone : m_config.value(QStringLiteral("zones")).toArray()) {
        const QString strName = zone.toObject().value(QStringLiteral("zoneName")).toString();
        if (strName.startsWith(QLatin1String("SharedSync-")))
            strShared = strName;
    }
    QVERIFY(!strShared.isEmpty());
    QVERIFY(m_standIn.setSwitch(QStringLiteral("zone_error"), strShared));
    const QString strState = m_dir.filePath(QStringLiteral("state-shared"));
    const auto pFetched = fetch(strState);
    QVERIFY(pFetched->bOk);
    QVERIFY(pFetched->byName(QStringLiteral("IMG_0001.JPG")));
    QVERIFY(!pFetched->byName(QStringLiteral("IMG_S001.JPG")));
    const QString strReports = pFetched->listReports.join(QLatin1Char('\n'));
    QVERIFY2(strReports.contains(strShared), qPrintable(strReports));
    // Its catalog is not kept, so that the next run lists it in full.
    QVERIFY(QFile::exists(
        ICloudPhotoLibrary::stateFile(strState, m_strUser, QStringLiteral("PrimarySync"))));
    QVERIFY(!QFile::exists(ICloudPhotoLibrary::stateFile(strState, m_strUser, strShared)));
}

void TestICloudPhotoLibrary::missingMasterAndOriginalAreNamed()
{
    const QJsonObject bareMaster{
        {QStringLiteral("recordName"), QStringLiteral("BARE-MASTER-01")},
        {QStringLiteral("recordType"), QStringLiteral("CPLMaster")},
        {QStringLiteral("fields"),
         QJsonObject{{QStringLiteral("filenameEnc"),
                      field(QStringLiteral("STRING"),
                            QString::fromLatin1(QByteArray("BARE_0001.JPG").toBase64()))},
                     {QStringLiteral("itemType"),
                      field(QStringLiteral("STRING"), QStringLiteral("public.jpeg"))}}}};
    const auto asset = [](const QString &strName, const QString &strMaster) {
        return QJsonObject{
            {QStringLiteral("recordName"), strName},
            {QStringLiteral("recordType"), QStringLiteral("CPLAsset")},
            {QStringLiteral("fields"),
             QJsonObject{{QStringLiteral("masterRef"),
                          field(QStringLiteral("REFERENCE"),
                                QJsonObject{{QStringLiteral("recordName"), strMaster}})},
                         {QStringLiteral("addedDate"),
                          field(QStringLiteral("TIMESTAMP"), 1690000000000.0)}}}};
    };
    QJsonArray arrayAll;
    for (const QJsonValue &zone : m_config.value(QStringLiteral("zones")).toArray()) {
        if (zone.toObject().value(QStringLiteral("zoneName")).toString() ==
            QLatin1String("PrimarySync"))
            arrayAll =
                zone.toObject()
                    .value(QStringLiteral("indexes"))
                    .toObject()
                    .value(QStringLiteral("CPLAssetAndMasterByAssetDateWithoutHiddenOrDeleted"))
                    .toArray();
    }
    arrayAll.append(QStringLiteral("ORPHAN-ASSET-1"));
    arrayAll.append(QStringLiteral("BARE-ASSET-01"));
    arrayAll.append(QStringLiteral("BARE-MASTER-01"));
    QVERIFY(changeZone(QJsonObject{
        {QStringLiteral("container"), QStringLiteral("com.apple.photos.cloud")},
        {QStringLiteral("zoneName"), QStringLiteral("PrimarySync")},
        {QStringLiteral("records"),
         QJsonArray{asset(QStringLiteral("ORPHAN-ASSET-1"), QStringLiteral("NO-SUCH-MASTER")),
                    bareMaster,
                    asset(QStringLiteral("BARE-ASSET-01"), QStringLiteral("BARE-MASTER-01"))}},
        {QStringLiteral("indexes"),
         QJsonObject{
             {QStringLiteral("CPLAssetAndMasterByAssetDateWithoutHiddenOrDeleted"), arrayAll}}}}));

    const int nFrom = logSize();
    const auto pFetched = fetch(QString());
    QVERIFY(pFetched->bOk);
    // The missing master was asked for once more before the photo was named.
    QCOMPARE(requestsSince(nFrom, QStringLiteral("records/lookup")).size(), 1);
    const PhotoAsset *pOrphan = pFetched->byName(QStringLiteral("ORPHAN_ASSET"));
    const PhotoAsset *pBare = pFetched->byName(QStringLiteral("BARE_0001.JPG"));
    QVERIFY2(pOrphan, qPrintable(pFetched->names().join(QLatin1Char(','))));
    QVERIFY(pBare);
    QVERIFY(pOrphan->contentRef().isEmpty());
    QVERIFY(pBare->contentRef().isEmpty());
    QCOMPARE(pBare->dateSource(), PhotoAsset::DateFromImport);
    QVERIFY(pFetched->fileOf(pOrphan) && pFetched->fileOf(pBare));
    QVERIFY(pFetched->albumsOf(pOrphan).contains(QStringLiteral("All Photos")));
    const QString strReports = pFetched->listReports.join(QLatin1Char('\n'));
    QVERIFY2(strReports.contains(QStringLiteral("NO-SUCH-MASTER")) &&
                 strReports.contains(QStringLiteral("missing")),
             qPrintable(strReports));
    QVERIFY2(strReports.contains(QStringLiteral("BARE_0001.JPG")) &&
                 strReports.contains(QStringLiteral("no original")),
             qPrintable(strReports));
}

QTEST_GUILESS_MAIN(TestICloudPhotoLibrary)
#include "tst_icloud_photo_library.moc"
