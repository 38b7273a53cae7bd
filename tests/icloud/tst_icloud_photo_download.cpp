// The iCloud photo download pass against the stand-in over TLS: originals byte for byte in
// the cache, thumbnails made from Apple's renditions rather than the originals, a second run
// that downloads nothing, expired and missing links looked up again, busy storms paced, cut
// transfers resumed, a stop that leaves only whole files, and the bound on downloads at once.
#include "AppleHttp.h"
#include "CloudKitClient.h"
#include "DataProgress.h"
#include "HttpSupport.h"
#include "ICloudAssetFetcher.h"
#include "ICloudPhotoDownloader.h"
#include "ICloudSession.h"
#include "ICloudSource.h"
#include "ICloudStandIn.h"
#include "PhotoAsset.h"
#include "ServiceRoot.h"
#include "SourceContext.h"

#include <QDirIterator>
#include <QImage>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>
#include <vector>

using namespace cloud;

namespace
{
const QString kUser = QStringLiteral("photos@example.com");
const QString kPassword = QStringLiteral("bright meadow 4");
const QString kZone = QStringLiteral("PrimarySync");
const QString kOriginal = QStringLiteral("resOriginalRes");
constexpr int kBlobs = 6;
constexpr qint64 kBlobSize = 40000;

QJsonObject field(const QString &strType, const QJsonValue &value)
{
    return QJsonObject{{QStringLiteral("type"), strType}, {QStringLiteral("value"), value}};
}

QJsonObject assetField(const QString &strFile)
{
    return field(QStringLiteral("ASSETID"), QJsonObject{{QStringLiteral("file"), strFile}});
}

QJsonObject master(const QString &strName, const QJsonObject &fields)
{
    return QJsonObject{{QStringLiteral("recordName"), strName},
                       {QStringLiteral("recordType"), QStringLiteral("CPLMaster")},
                       {QStringLiteral("fields"), fields}};
}

QByteArray readAll(const QString &strFile)
{
    QFile file(strFile);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray blobBytes(int nBlob)
{
    QByteArray byteData;
    for (qint64 n = 0; n < kBlobSize; ++n)
        byteData.append(char((n * (7 + nBlob) + n / 253) & 0xff));
    return byteData;
}

/** A progress sink whose every report may ask to stop. */
class CheckingProgress : public DataProgress
{
public:
    std::function<bool()> fnGoOn;
    qint64 total() override { return m_nTotal; }
    void setTotal(qint64 nTotal) override { m_nTotal = nTotal; }
    qint64 current() override { return m_nCurrent; }
    bool setCurrent(qint64 nCurrent) override
    {
        m_nCurrent = nCurrent;
        return !fnGoOn || fnGoOn();
    }
    bool addCurrent(qint64 nAmount) override
    {
        m_nCurrent += nAmount;
        return !fnGoOn || fnGoOn();
    }

private:
    qint64 m_nTotal = 0;
    qint64 m_nCurrent = 0;
};

/** What one pass told its context. */
struct PassRecord {
    QStringList listReports;
    QStringList listAvailable; // originals, in the order they were announced
    QStringList listThumbs;
    bool bStopped = false;
    qint64 nTotal = 0;
    qint64 nDone = 0;
};
} // namespace

class TestICloudPhotoDownload : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void originalsAndThumbnailsFromRenditions();
    void secondRunDownloadsNothing();
    void unavailableFilesAreNamed();
    void renditionNotHadIsNoFailure();
    void expiredLinksAreLookedUpAgain();
    void busyStormIsPaced();
    void busyBeyondBoundsIsNamed();
    void cutTransferResumesWithRange();
    void stopLeavesWholeFilesAndRerunResumes();
    void concurrencyIsBounded_data();
    void concurrencyIsBounded();

private:
    /** The resource @p strField of @p strRecord as a listing gives it (a fresh link). */
    ICloudPhotoResource listed(const QString &strRecord, const QString &strField,
                               const QString &strKind, int nWidth = 0, int nHeight = 0);
    /** A file of a new asset named @p strName, its original @p strRecord's resOriginalRes. */
    ICloudPhotoFile photo(const QString &strName, const QString &strRecord);
    QList<ICloudPhotoFile> blobs();
    PassRecord run(QList<ICloudPhotoFile> &listFiles, int nConcurrency = 2,
                   std::function<bool()> fnGoOn = {},
                   std::function<void(AppleHttp::Settings &)> fnTune = {});
    /** Downloads logged since @p nFrom. */
    QJsonArray downloadsSince(int nFrom);
    /** Logged requests since @p nFrom whose path ends with @p strTail. */
    int countSince(int nFrom, const QString &strTail);
    int logSize() { return m_standIn.requests().size(); }
    QString fixture(const QString &strName) const { return QDir(m_strFolder).filePath(strName); }

    QTemporaryDir m_dir;
    QString m_strFolder;
    QString m_strCache;
    int m_nCache = 0;
    ICloudStandIn m_standIn;
    std::unique_ptr<ServiceRoot> m_pRoot;
    ICloudSession m_session;
    AppleHttp::Settings m_httpSettings;
    std::vector<std::unique_ptr<PhotoAsset>> m_listAssets;
};

void TestICloudPhotoDownload::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_strFolder = m_dir.filePath(QStringLiteral("standin"));
    QVERIFY(QDir().mkpath(m_strFolder));
    // Originals and Apple's renditions, each of its own colour, so that a thumbnail tells
    // what it was made from.
    const auto picture = [&](const QString &strName, int nWidth, int nHeight,
                             Qt::GlobalColor eColor) {
        QImage image(nWidth, nHeight, QImage::Format_RGB32);
        image.fill(eColor);
        return image.save(fixture(strName), "JPEG", 90);
    };
    QVERIFY(picture(QStringLiteral("IMG_0001.JPG"), 640, 480, Qt::red));
    QVERIFY(picture(QStringLiteral("IMG_0001-thumb.jpg"), 80, 60, Qt::blue));
    QVERIFY(picture(QStringLiteral("IMG_0001-med.jpg"), 341, 256, Qt::green));
    QVERIFY(picture(QStringLiteral("IMG_0001-large.jpg"), 640, 480, Qt::yellow));
    QVERIFY(picture(QStringLiteral("IMG_0002.JPG"), 400, 300, Qt::red));
    QVERIFY(picture(QStringLiteral("IMG_0004.JPG"), 300, 300, Qt::red));
    QVERIFY(QFile::copy(QStringLiteral(TEST_DATA_DIR "/media/landscape.mov"),
                        fixture(QStringLiteral("IMG_0003.MOV"))));
    for (int n = 1; n <= kBlobs; ++n) {
        QFile blob(fixture(QStringLiteral("blob-%1.bin").arg(n)));
        QVERIFY(blob.open(QIODevice::WriteOnly));
        QCOMPARE(blob.write(blobBytes(n)), kBlobSize);
    }

    QJsonArray arrayRecords{
        master(QStringLiteral("master-1"),
               QJsonObject{{kOriginal, assetField(QStringLiteral("IMG_0001.JPG"))},
                           {QStringLiteral("resJPEGThumbRes"),
                            assetField(QStringLiteral("IMG_0001-thumb.jpg"))},
                           {QStringLiteral("resJPEGMedRes"),
                            assetField(QStringLiteral("IMG_0001-med.jpg"))},
                           {QStringLiteral("resJPEGLargeRes"),
                            assetField(QStringLiteral("IMG_0001-large.jpg"))}}),
        master(QStringLiteral("master-2"),
               QJsonObject{{kOriginal, assetField(QStringLiteral("IMG_0002.JPG"))}}),
        master(QStringLiteral("master-3"),
               QJsonObject{{kOriginal, assetField(QStringLiteral("IMG_0003.MOV"))}}),
        master(QStringLiteral("master-4"),
               QJsonObject{{kOriginal, assetField(QStringLiteral("IMG_0004.JPG"))}})};
    for (int n = 1; n <= kBlobs; ++n)
        arrayRecords.append(
            master(QStringLiteral("blob-%1").arg(n),
                   QJsonObject{{kOriginal, assetField(QStringLiteral("blob-%1.bin").arg(n))}}));
    const QJsonObject account{
        {QStringLiteral("accountName"), kUser},
        {QStringLiteral("password"), kPassword},
        {QStringLiteral("salt"), QString::fromLatin1(QByteArray("pepper-sixteen!!").toBase64())},
        {QStringLiteral("iterations"), 1000},
        {QStringLiteral("protocol"), QStringLiteral("s2k")},
        {QStringLiteral("hsa2"), false}};
    const QJsonObject config{
        {QStringLiteral("accounts"), QJsonArray{account}},
        {QStringLiteral("zones"),
         QJsonArray{QJsonObject{{QStringLiteral("container"), ICloudAssetFetcher::kContainer},
                                {QStringLiteral("zoneName"), kZone},
                                {QStringLiteral("records"), arrayRecords}}}}};
    QString strWhy;
    QVERIFY2(m_standIn.start(m_strFolder, config, &strWhy), qPrintable(strWhy));
    m_pRoot = std::make_unique<ServiceRoot>(m_standIn.serviceRoot());
    QVERIFY(m_pRoot->isActive());

    ICloudSource source(false, m_pRoot.get());
    source.setCaFile(m_standIn.caFile());
    source.setCookiePath(m_dir.filePath(QStringLiteral("cookies")));
    QCOMPARE(source.signIn().auth(kUser, kPassword), 0);
    m_session = source.iCloudSignIn().session();
    QVERIFY2(
        HttpSupport::readCaFile(m_standIn.caFile(), &m_httpSettings.listCaCertificates, &strWhy),
        qPrintable(strWhy));
    m_httpSettings.nMaxWaitSecs = 5;
    m_httpSettings.nMaxRetries = 5;
    m_httpSettings.nMaxTotalWaitSecs = 20;
}

void TestICloudPhotoDownload::init()
{
    m_strCache = m_dir.filePath(QStringLiteral("cache-%1").arg(++m_nCache));
}

void TestICloudPhotoDownload::cleanup()
{
    const QList<QPair<QString, QJsonValue>> listSwitches = {
        {QStringLiteral("short_body"), 0},
        {QStringLiteral("busy"), QJsonValue()},
        {QStringLiteral("expire_links"), false},
        {QStringLiteral("cut_downloads"), QJsonValue()},
        {QStringLiteral("slow_downloads"), QJsonValue()}};
    for (const auto &pair : listSwitches)
        QVERIFY(m_standIn.setSwitch(pair.first, pair.second));
}

ICloudPhotoResource TestICloudPhotoDownload::listed(const QString &strRecord,
                                                    const QString &strField, const QString &strKind,
                                                    int nWidth, int nHeight)
{
    ICloudPhotoResource resource;
    resource.strKind = strKind;
    resource.strRecordName = strRecord;
    resource.strField = strField;
    resource.nWidth = nWidth;
    resource.nHeight = nHeight;
    ICloudSession session = m_session;
    AppleHttp http(session, *m_pRoot, m_httpSettings);
    CloudKitClient::Settings settings;
    settings.strContainer = ICloudAssetFetcher::kContainer;
    CloudKitClient client(http, session, settings);
    const CloudKitError error =
        client.lookup({strRecord}, QJsonObject{{QStringLiteral("zoneName"), kZone}}, {strField},
                      [&](const CloudKitPage &page) {
                          for (const CloudKitRecord &record : page.listRecords) {
                              const CloudKitRecord::Asset asset = record.asset(strField);
                              resource.strDownloadUrl = asset.strDownloadUrl;
                              resource.strChecksum = asset.strFileChecksum;
                              resource.nSize = asset.nSize;
                          }
                          return true;
                      });
    if (error.isError())
        qWarning("lookup of %s: %s", qPrintable(strRecord), qPrintable(error.strText));
    return resource;
}

ICloudPhotoFile TestICloudPhotoDownload::photo(const QString &strName, const QString &strRecord)
{
    m_listAssets.push_back(std::make_unique<PhotoAsset>());
    PhotoAsset *pAsset = m_listAssets.back().get();
    pAsset->setFileName(strName);
    ICloudPhotoFile file;
    file.pAsset = pAsset;
    file.jsonZoneId = QJsonObject{{QStringLiteral("zoneName"), kZone}};
    file.original = listed(strRecord, kOriginal, QStringLiteral("Original"));
    pAsset->setFileSize(qMax<qint64>(0, file.original.nSize));
    pAsset->setContentRef(QStringLiteral("icloud-photo:%1/%2/%3").arg(kZone, strRecord, kOriginal));
    return file;
}

QList<ICloudPhotoFile> TestICloudPhotoDownload::blobs()
{
    QList<ICloudPhotoFile> listFiles;
    for (int n = 1; n <= kBlobs; ++n)
        listFiles.append(
            photo(QStringLiteral("blob-%1.bin").arg(n), QStringLiteral("blob-%1").arg(n)));
    return listFiles;
}

PassRecord TestICloudPhotoDownload::run(QList<ICloudPhotoFile> &listFiles, int nConcurrency,
                                        std::function<bool()> fnGoOn,
                                        std::function<void(AppleHttp::Settings &)> fnTune)
{
    PassRecord record;
    CheckingProgress progress;
    progress.fnGoOn = std::move(fnGoOn);
    SourceContext context(
        &progress, [&](int, const QString &strDetail) { record.listReports.append(strDetail); },
        [&](const QString &strFile, const QString &strThumb) {
            record.listAvailable.append(strFile);
            record.listThumbs.append(strThumb);
        });
    ICloudPhotoDownloader::Settings settings;
    settings.strCacheFolder = m_strCache;
    settings.nConcurrency = nConcurrency;
    settings.http = m_httpSettings;
    if (fnTune)
        fnTune(settings.http);
    ICloudPhotoDownloader downloader(m_session, *m_pRoot, settings);
    downloader.download(listFiles, context);
    record.bStopped = context.stopped();
    record.nTotal = progress.total();
    record.nDone = progress.current();
    return record;
}

QJsonArray TestICloudPhotoDownload::downloadsSince(int nFrom)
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

int TestICloudPhotoDownload::countSince(int nFrom, const QString &strTail)
{
    const QJsonArray arrayAll = m_standIn.requests();
    int nCount = 0;
    for (int n = nFrom; n < arrayAll.size(); ++n) {
        if (arrayAll.at(n).toObject().value(QStringLiteral("path")).toString().endsWith(strTail))
            ++nCount;
    }
    return nCount;
}

namespace
{
/** How many logged downloads served @p strAsset (with a 2xx answer when @p bServed). */
int fetchesOf(const QJsonArray &arrayDownloads, const QString &strAsset, bool bServed = true)
{
    int nCount = 0;
    for (const QJsonValue &value : arrayDownloads) {
        const QJsonObject entry = value.toObject();
        const int nStatus = entry.value(QStringLiteral("status")).toInt();
        if (entry.value(QStringLiteral("asset")).toString() == strAsset &&
            (!bServed || (nStatus >= 200 && nStatus < 300)))
            ++nCount;
    }
    return nCount;
}

/** The colour in the middle of the picture at @p strFile. */
QColor middleOf(const QString &strFile)
{
    const QImage image(strFile);
    return image.isNull() ? QColor() : image.pixelColor(image.width() / 2, image.height() / 2);
}
} // namespace

void TestICloudPhotoDownload::originalsAndThumbnailsFromRenditions()
{
    QList<ICloudPhotoFile> listFiles;
    ICloudPhotoFile first = photo(QStringLiteral("IMG_0001.JPG"), QStringLiteral("master-1"));
    // Smallest first, as the listing gives them; the thumb is too small, Med is the one.
    first.listRenditions = {listed(QStringLiteral("master-1"), QStringLiteral("resJPEGThumbRes"),
                                   QStringLiteral("JPEGThumb"), 80, 60),
                            listed(QStringLiteral("master-1"), QStringLiteral("resJPEGMedRes"),
                                   QStringLiteral("JPEGMed"), 341, 256),
                            listed(QStringLiteral("master-1"), QStringLiteral("resJPEGLargeRes"),
                                   QStringLiteral("JPEGLarge"), 640, 480)};
    listFiles.append(first);
    listFiles.append(photo(QStringLiteral("IMG_0002.JPG"), QStringLiteral("master-2")));
    listFiles.append(photo(QStringLiteral("IMG_0003.MOV"), QStringLiteral("master-3")));
    ICloudPhotoFile deleted = photo(QStringLiteral("IMG_0004.JPG"), QStringLiteral("master-4"));
    deleted.bDeleted = true;
    listFiles.append(deleted);
    // The same original listed again, for another item: one download serves both.
    listFiles.append(photo(QStringLiteral("IMG_0002.JPG"), QStringLiteral("master-2")));

    const int nFrom = logSize();
    // One at a time, so that the order can be checked.
    const PassRecord record = run(listFiles, 1);
    QVERIFY2(record.listReports.isEmpty(), qPrintable(record.listReports.join('\n')));
    QVERIFY(!record.bStopped);
    QCOMPARE(record.listAvailable.size(), listFiles.size());
    QCOMPARE(record.nDone, record.nTotal);

    const QStringList listSources = {QStringLiteral("IMG_0001.JPG"), QStringLiteral("IMG_0002.JPG"),
                                     QStringLiteral("IMG_0003.MOV"), QStringLiteral("IMG_0004.JPG"),
                                     QStringLiteral("IMG_0002.JPG")};
    for (int n = 0; n < listFiles.size(); ++n) {
        const PhotoAsset *pAsset = listFiles.at(n).pAsset;
        QVERIFY2(!pAsset->originalFile().isEmpty(), qPrintable(listSources.at(n)));
        QVERIFY(pAsset->originalFile().startsWith(m_strCache));
        QCOMPARE(QFileInfo(pAsset->originalFile()).fileName(), listSources.at(n));
        QCOMPARE(readAll(pAsset->originalFile()), readAll(fixture(listSources.at(n))));
        QCOMPARE(pAsset->fileSize(), QFileInfo(fixture(listSources.at(n))).size());
    }
    QCOMPARE(listFiles.at(1).pAsset->originalFile(), listFiles.at(4).pAsset->originalFile());

    const QJsonArray arrayDownloads = downloadsSince(nFrom);
    // The deleted one first; each file whole before the next begins (its rendition right
    // after its original), so that files come one after the other.
    QStringList listOrder;
    for (const QJsonValue &value : arrayDownloads)
        listOrder.append(value.toObject().value(QStringLiteral("asset")).toString());
    QCOMPARE(listOrder.value(0), QStringLiteral("IMG_0004.JPG"));
    QCOMPARE(listOrder.value(1), QStringLiteral("IMG_0001.JPG"));
    QCOMPARE(listOrder.value(2), QStringLiteral("IMG_0001-med.jpg"));
    // Each original once; of the renditions only the smallest that is large enough.
    for (const QString &strSource : listSources)
        QCOMPARE(fetchesOf(arrayDownloads, strSource), 1);
    QCOMPARE(fetchesOf(arrayDownloads, QStringLiteral("IMG_0001-med.jpg")), 1);
    QCOMPARE(fetchesOf(arrayDownloads, QStringLiteral("IMG_0001-thumb.jpg"), false), 0);
    QCOMPARE(fetchesOf(arrayDownloads, QStringLiteral("IMG_0001-large.jpg"), false), 0);
    QCOMPARE(arrayDownloads.size(), 5);
    // Links as listed: no lookup was needed.
    QCOMPARE(countSince(nFrom, QStringLiteral("/records/lookup")), 0);

    // The thumbnail of the first is made from Apple's (green) rendition, not the (red)
    // original; the second, without renditions, from its original.
    const PhotoAsset *pFirst = listFiles.at(0).pAsset;
    QVERIFY2(!pFirst->thumbFile().isEmpty(), qPrintable(pFirst->renditionProblem()));
    QVERIFY(pFirst->thumbFile().startsWith(m_strCache));
    const QImage thumb(pFirst->thumbFile());
    QCOMPARE(qMin(thumb.width(), thumb.height()), 256);
    const QColor colorFirst = middleOf(pFirst->thumbFile());
    QVERIFY2(colorFirst.green() > 200 && colorFirst.red() < 60, qPrintable(colorFirst.name()));
    const QColor colorSecond = middleOf(listFiles.at(1).pAsset->thumbFile());
    QVERIFY2(colorSecond.red() > 200 && colorSecond.green() < 60, qPrintable(colorSecond.name()));
    // A video without a rendition: a thumbnail from the original, or the reason why not.
    const PhotoAsset *pVideo = listFiles.at(2).pAsset;
    QVERIFY(!pVideo->thumbFile().isEmpty() || !pVideo->renditionProblem().isEmpty());
    QVERIFY(record.listThumbs.contains(pFirst->thumbFile()));
    // Nothing half written is left in the cache.
    QDirIterator it(m_strCache, {QStringLiteral("*.part")}, QDir::Files,
                    QDirIterator::Subdirectories);
    QVERIFY(!it.hasNext());
}

void TestICloudPhotoDownload::secondRunDownloadsNothing()
{
    const auto files = [&] {
        QList<ICloudPhotoFile> listFiles = blobs().mid(0, 2);
        ICloudPhotoFile first = photo(QStringLiteral("IMG_0001.JPG"), QStringLiteral("master-1"));
        first.listRenditions = {listed(QStringLiteral("master-1"), QStringLiteral("resJPEGMedRes"),
                                       QStringLiteral("JPEGMed"), 341, 256)};
        listFiles.append(first);
        return listFiles;
    };
    QList<ICloudPhotoFile> listFirst = files();
    const PassRecord recordFirst = run(listFirst);
    QVERIFY2(recordFirst.listReports.isEmpty(), qPrintable(recordFirst.listReports.join('\n')));
    QCOMPARE(recordFirst.listAvailable.size(), 3);

    // A new listing of the same account (fresh items, fresh links), the same cache.
    QList<ICloudPhotoFile> listSecond = files();
    const int nFrom = logSize();
    const PassRecord recordSecond = run(listSecond);
    QVERIFY2(recordSecond.listReports.isEmpty(), qPrintable(recordSecond.listReports.join('\n')));
    QCOMPARE(downloadsSince(nFrom).size(), 0);
    QCOMPARE(countSince(nFrom, QStringLiteral("/records/lookup")), 0);
    QStringList listFirstFiles = recordFirst.listAvailable;
    QStringList listSecondFiles = recordSecond.listAvailable;
    listFirstFiles.sort();
    listSecondFiles.sort();
    QCOMPARE(listSecondFiles, listFirstFiles);
    for (int n = 0; n < listSecond.size(); ++n) {
        QCOMPARE(listSecond.at(n).pAsset->originalFile(), listFirst.at(n).pAsset->originalFile());
        QCOMPARE(listSecond.at(n).pAsset->thumbFile(), listFirst.at(n).pAsset->thumbFile());
    }
    QVERIFY(!listSecond.at(2).pAsset->thumbFile().isEmpty());
    QCOMPARE(recordSecond.nDone, recordSecond.nTotal);
}

void TestICloudPhotoDownload::unavailableFilesAreNamed()
{
    QList<ICloudPhotoFile> listFiles = blobs().mid(0, 3);
    // A record that is gone: its link lookup is refused.
    ICloudPhotoFile gone = photo(QStringLiteral("IMG_9999.JPG"), QStringLiteral("master-gone"));
    gone.original.nSize = 1234;
    listFiles.append(gone);
    // A listing without a link: it is looked up first, and the file comes.
    listFiles[2].original.strDownloadUrl.clear();
    // The CDN's short error body in place of the first file: refused as not the file.
    QVERIFY(m_standIn.setSwitch(QStringLiteral("short_body"), 1));
    const int nFrom = logSize();
    const PassRecord record = run(listFiles, 1);
    QCOMPARE(record.listReports.size(), 2);
    QVERIFY2(record.listReports.at(0).startsWith(QStringLiteral("blob-1.bin could not be "
                                                                "downloaded")),
             qPrintable(record.listReports.at(0)));
    const QString strAll = record.listReports.join('\n');
    QVERIFY2(strAll.contains(QStringLiteral("IMG_9999.JPG could not be downloaded")),
             qPrintable(strAll));
    QVERIFY2(strAll.contains(QStringLiteral("17 bytes where the asset has %1").arg(kBlobSize)),
             qPrintable(strAll));
    // No message names the cache's copy.
    QVERIFY2(!strAll.contains(m_strCache), qPrintable(strAll));
    QVERIFY(listFiles.at(0).pAsset->originalFile().isEmpty());
    QVERIFY(listFiles.at(3).pAsset->originalFile().isEmpty());
    QCOMPARE(readAll(listFiles.at(1).pAsset->originalFile()), blobBytes(2));
    QCOMPARE(readAll(listFiles.at(2).pAsset->originalFile()), blobBytes(3));
    QCOMPARE(record.listAvailable.size(), 2);
    // The missing link and the gone record: one lookup each.
    QCOMPARE(countSince(nFrom, QStringLiteral("/records/lookup")), 2);
}

void TestICloudPhotoDownload::renditionNotHadIsNoFailure()
{
    // A rendition the record no longer gives a link for: the original is still delivered,
    // and the thumbnail is made from it.
    QList<ICloudPhotoFile> listFiles{
        photo(QStringLiteral("IMG_0002.JPG"), QStringLiteral("master-2"))};
    ICloudPhotoResource missing;
    missing.strKind = QStringLiteral("JPEGMed");
    missing.strRecordName = QStringLiteral("master-2");
    missing.strField = QStringLiteral("resJPEGMedRes");
    missing.nSize = 5000;
    missing.nWidth = 341;
    missing.nHeight = 256;
    listFiles[0].listRenditions = {missing};
    const int nFrom = logSize();
    const PassRecord record = run(listFiles);
    QVERIFY2(record.listReports.isEmpty(), qPrintable(record.listReports.join('\n')));
    const PhotoAsset *pAsset = listFiles.at(0).pAsset;
    QCOMPARE(readAll(pAsset->originalFile()), readAll(fixture(QStringLiteral("IMG_0002.JPG"))));
    QVERIFY2(!pAsset->thumbFile().isEmpty(), qPrintable(pAsset->renditionProblem()));
    QVERIFY(pAsset->renditionProblem().isEmpty());
    const QColor color = middleOf(pAsset->thumbFile());
    QVERIFY2(color.red() > 200 && color.green() < 60, qPrintable(color.name()));
    QCOMPARE(record.listAvailable, QStringList{pAsset->originalFile()});
    QCOMPARE(record.listThumbs, QStringList{pAsset->thumbFile()});
    // The link was asked for once, then the original alone was downloaded.
    QCOMPARE(countSince(nFrom, QStringLiteral("/records/lookup")), 1);
    QCOMPARE(downloadsSince(nFrom).size(), 1);
}

void TestICloudPhotoDownload::expiredLinksAreLookedUpAgain()
{
    QList<ICloudPhotoFile> listFiles = blobs();
    // Every link the listing gave has expired by the time of the downloads.
    QVERIFY(m_standIn.setSwitch(QStringLiteral("expire_links"), true));
    const int nFrom = logSize();
    constexpr int kWorkers = 2;
    const PassRecord record = run(listFiles, kWorkers);
    QVERIFY2(record.listReports.isEmpty(), qPrintable(record.listReports.join('\n')));
    for (int n = 0; n < kBlobs; ++n)
        QCOMPARE(readAll(listFiles.at(n).pAsset->originalFile()), blobBytes(n + 1));
    const QJsonArray arrayDownloads = downloadsSince(nFrom);
    int nExpired = 0;
    for (const QJsonValue &value : arrayDownloads)
        nExpired += value.toObject().value(QStringLiteral("status")).toInt() == 410;
    // The first expiry each worker meets brings fresh links for the files not yet begun,
    // in one lookup: they are not tried with their expired links at all.
    const int nLookups = countSince(nFrom, QStringLiteral("/records/lookup"));
    QVERIFY2(nExpired >= 1 && nExpired <= kWorkers, qPrintable(QString::number(nExpired)));
    QCOMPARE(nLookups, nExpired);
    QCOMPARE(arrayDownloads.size(), kBlobs + nExpired);
}

void TestICloudPhotoDownload::busyStormIsPaced()
{
    QList<ICloudPhotoFile> listFiles = blobs().mid(0, 4);
    constexpr int kStorm = 6;
    QVERIFY(m_standIn.setSwitch(QStringLiteral("busy"),
                                QJsonObject{{QStringLiteral("count"), kStorm},
                                            {QStringLiteral("status"), 503},
                                            {QStringLiteral("retryAfter"), 1}}));
    const int nFrom = logSize();
    const PassRecord record = run(listFiles, 2);
    QVERIFY2(record.listReports.isEmpty(), qPrintable(record.listReports.join('\n')));
    for (int n = 0; n < listFiles.size(); ++n)
        QCOMPARE(readAll(listFiles.at(n).pAsset->originalFile()), blobBytes(n + 1));
    // Each busy answer cost one request, each file one more: no retry storm.
    const QJsonArray arrayDownloads = downloadsSince(nFrom);
    QCOMPARE(arrayDownloads.size(), kStorm + listFiles.size());
    int nBusy = 0;
    for (const QJsonValue &value : arrayDownloads)
        nBusy += value.toObject().value(QStringLiteral("status")).toInt() == 503;
    QCOMPARE(nBusy, kStorm);
}

void TestICloudPhotoDownload::busyBeyondBoundsIsNamed()
{
    QList<ICloudPhotoFile> listFiles = blobs().mid(0, 3);
    // Asked to wait far longer than the client waits, by a storm that outlasts the pass: each
    // file is tried once and then twice more after the others, and then named busy; the pass
    // ends rather than asking on.
    QVERIFY(m_standIn.setSwitch(QStringLiteral("busy"),
                                QJsonObject{{QStringLiteral("count"), 100},
                                            {QStringLiteral("status"), 503},
                                            {QStringLiteral("retryAfter"), 600}}));
    const int nFrom = logSize();
    const PassRecord record =
        run(listFiles, 2, {}, [](AppleHttp::Settings &http) { http.nMaxWaitSecs = 1; });
    QVERIFY(m_standIn.setSwitch(QStringLiteral("busy"), QJsonValue()));
    QCOMPARE(record.listReports.size(), listFiles.size());
    for (const QString &strReport : record.listReports)
        QVERIFY2(strReport.contains(QStringLiteral("busy")), qPrintable(strReport));
    QVERIFY(record.listAvailable.isEmpty());
    for (const ICloudPhotoFile &file : qAsConst(listFiles))
        QVERIFY(file.pAsset->originalFile().isEmpty());
    QCOMPARE(downloadsSince(nFrom).size(), 3 * listFiles.size());
    QVERIFY(!record.bStopped);
}

void TestICloudPhotoDownload::cutTransferResumesWithRange()
{
    QList<ICloudPhotoFile> listFiles = blobs().mid(0, 1);
    QVERIFY(m_standIn.setSwitch(
        QStringLiteral("cut_downloads"),
        QJsonObject{{QStringLiteral("count"), 1}, {QStringLiteral("after"), 15000}}));
    const int nFrom = logSize();
    const PassRecord record = run(listFiles, 1);
    QVERIFY2(record.listReports.isEmpty(), qPrintable(record.listReports.join('\n')));
    QCOMPARE(readAll(listFiles.at(0).pAsset->originalFile()), blobBytes(1));
    const QJsonArray arrayDownloads = downloadsSince(nFrom);
    QCOMPARE(arrayDownloads.size(), 2);
    QVERIFY(!arrayDownloads.at(0).toObject().value(QStringLiteral("range")).toBool());
    QVERIFY(arrayDownloads.at(1).toObject().value(QStringLiteral("range")).toBool());
    QCOMPARE(arrayDownloads.at(1).toObject().value(QStringLiteral("status")).toInt(), 206);
}

void TestICloudPhotoDownload::stopLeavesWholeFilesAndRerunResumes()
{
    QList<ICloudPhotoFile> listFiles = blobs();
    QVERIFY(m_standIn.setSwitch(
        QStringLiteral("slow_downloads"),
        QJsonObject{{QStringLiteral("chunk"), 4000}, {QStringLiteral("delay"), 0.05}}));
    // Stop once a file is whole and another one has begun but is far from whole.
    const auto partsAndWholes = [&](int *pParts, int *pWholes, int *pEarly) {
        *pParts = 0;
        *pWholes = 0;
        *pEarly = 0;
        QDirIterator it(m_strCache, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QFileInfo info(it.next());
            if (info.fileName().endsWith(QLatin1String(".part"))) {
                *pParts += info.size() > 0;
                *pEarly += info.size() > 0 && info.size() < kBlobSize / 2;
            } else {
                ++*pWholes;
            }
        }
    };
    const PassRecord record = run(listFiles, 2, [&] {
        int nParts = 0;
        int nWholes = 0;
        int nEarly = 0;
        partsAndWholes(&nParts, &nWholes, &nEarly);
        return nEarly == 0 || nWholes == 0;
    });
    QVERIFY(record.bStopped);
    QVERIFY(record.listReports.isEmpty());
    int nParts = 0;
    int nWholes = 0;
    int nEarly = 0;
    partsAndWholes(&nParts, &nWholes, &nEarly);
    QVERIFY(nParts > 0);
    QVERIFY(nWholes > 0);
    QVERIFY(nWholes < kBlobs);
    // Every file under its own name is whole, and is the item's; the others have none.
    QStringList listWhole;
    for (int n = 0; n < kBlobs; ++n) {
        const QString strOriginal = listFiles.at(n).pAsset->originalFile();
        if (strOriginal.isEmpty())
            continue;
        QCOMPARE(readAll(strOriginal), blobBytes(n + 1));
        listWhole.append(QFileInfo(strOriginal).fileName());
    }
    QCOMPARE(listWhole.size(), nWholes);
    QCOMPARE(record.listAvailable.size(), nWholes);

    // The rerun goes on from the .part files and downloads nothing that is whole.
    QVERIFY(m_standIn.setSwitch(QStringLiteral("slow_downloads"), QJsonValue()));
    QList<ICloudPhotoFile> listAgain = blobs();
    const int nFrom = logSize();
    const PassRecord again = run(listAgain, 2);
    QVERIFY2(again.listReports.isEmpty(), qPrintable(again.listReports.join('\n')));
    for (int n = 0; n < kBlobs; ++n)
        QCOMPARE(readAll(listAgain.at(n).pAsset->originalFile()), blobBytes(n + 1));
    const QJsonArray arrayDownloads = downloadsSince(nFrom);
    QCOMPARE(arrayDownloads.size(), kBlobs - nWholes);
    int nRanged = 0;
    for (const QJsonValue &value : arrayDownloads) {
        const QJsonObject entry = value.toObject();
        QVERIFY(!listWhole.contains(entry.value(QStringLiteral("asset")).toString()));
        nRanged += entry.value(QStringLiteral("range")).toBool();
    }
    QCOMPARE(nRanged, nParts);
}

void TestICloudPhotoDownload::concurrencyIsBounded_data()
{
    QTest::addColumn<int>("nConcurrency");
    QTest::newRow("one") << 1;
    QTest::newRow("two") << 2;
    QTest::newRow("three") << 3;
}

void TestICloudPhotoDownload::concurrencyIsBounded()
{
    QFETCH(int, nConcurrency);
    QList<ICloudPhotoFile> listFiles = blobs();
    QVERIFY(m_standIn.setSwitch(
        QStringLiteral("slow_downloads"),
        QJsonObject{{QStringLiteral("chunk"), 8000}, {QStringLiteral("delay"), 0.05}}));
    const int nFrom = logSize();
    const PassRecord record = run(listFiles, nConcurrency);
    QVERIFY2(record.listReports.isEmpty(), qPrintable(record.listReports.join('\n')));
    const QJsonArray arrayDownloads = downloadsSince(nFrom);
    QCOMPARE(arrayDownloads.size(), kBlobs);
    int nMost = 0;
    for (const QJsonValue &value : arrayDownloads)
        nMost = qMax(nMost, value.toObject().value(QStringLiteral("openDownloads")).toInt());
    QVERIFY2(nMost <= nConcurrency, qPrintable(QString::number(nMost)));
    // More than one at once where allowed: the workers do run side by side.
    QVERIFY2(nConcurrency == 1 || nMost > 1, qPrintable(QString::number(nMost)));
    for (int n = 0; n < kBlobs; ++n)
        QCOMPARE(readAll(listFiles.at(n).pAsset->originalFile()), blobBytes(n + 1));
}

QTEST_GUILESS_MAIN(TestICloudPhotoDownload)
#include "tst_icloud_photo_download.moc"
