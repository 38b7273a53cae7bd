#include "CacheKeeper.h"
#include "RenditionCache.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

using namespace cloud;

namespace
{
constexpr qint64 kEntrySize = 1000;

// The path a rendition entry named after @p strSeed takes in @p strCache.
QString thumbnailPath(const QString &strCache, const QString &strSeed)
{
    const QString strHex = QString::fromLatin1(
        QCryptographicHash::hash(strSeed.toUtf8(), QCryptographicHash::Sha1).toHex());
    return strCache + QStringLiteral("/thumbnails/") + strHex.left(2) + QLatin1Char('/') + strHex +
           QStringLiteral(".jpg");
}

// The path a file taken out of an archive, named after @p strSeed, takes in @p strCache.
QString extractedPath(const QString &strCache, const QString &strSeed)
{
    const QString strHex = QString::fromLatin1(
        QCryptographicHash::hash(strSeed.toUtf8(), QCryptographicHash::Sha1).toHex());
    return strCache + QStringLiteral("/extracted/") + strHex.left(2) + QLatin1Char('/') +
           strHex.mid(2, 18) + QStringLiteral("/IMG_0001.HEIC");
}

bool writeFile(const QString &strPath, qint64 nSize)
{
    if (!QDir().mkpath(QFileInfo(strPath).path()))
        return false;
    QFile file(strPath);
    return file.open(QIODevice::WriteOnly) && file.write(QByteArray(int(nSize), 'x')) == nSize;
}

// What a run does with an entry: looks for it, writes it when missing, counts it written.
void makeEntry(CacheKeeper &keeper, const QString &strPath)
{
    keeper.use(strPath);
    if (!QFileInfo::exists(strPath))
        QVERIFY(writeFile(strPath, kEntrySize));
    keeper.use(strPath);
}

// Bytes of every file under @p strFolder (the index aside).
qint64 bytesUnder(const QString &strFolder)
{
    qint64 nBytes = 0;
    QDirIterator it(strFolder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        if (it.fileName() != QLatin1String("cache-index.json"))
            nBytes += it.fileInfo().size();
    }
    return nBytes;
}
} // namespace

class CacheKeeperTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void entryShapes_data();
    void entryShapes();
    void staysWithinLimitOverLargerRun();
    void runLargerThanLimitKeepsWhatItUses();
    void leastRecentlyUsedFirst_data();
    void leastRecentlyUsedFirst();
    void foreignFilesStay();
    void renditionCacheTellsKeeper();

private:
    QTemporaryDir *m_pDir = nullptr;
    QString m_strCache;
};

void CacheKeeperTest::init()
{
    delete m_pDir;
    m_pDir = new QTemporaryDir;
    QVERIFY(m_pDir->isValid());
    m_strCache = m_pDir->filePath(QStringLiteral("cache"));
}

void CacheKeeperTest::entryShapes_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("entry");
    const QString strHex = QStringLiteral("ab0123456789abcdef0123456789abcdef012345");
    QTest::newRow("rendition") << "thumbnails/ab/" + strHex + ".jpg" << true;
    QTest::newRow("rendition in another's folder") << "thumbnails/cd/" + strHex + ".jpg" << false;
    QTest::newRow("rendition in capitals") << "thumbnails/AB/" + strHex.toUpper() + ".jpg" << false;
    QTest::newRow("rendition half written") << "thumbnails/ab/" + strHex + ".jpg.Xy12Ab" << false;
    QTest::newRow("file taken out") << "extracted/ab/0123456789abcdef01/IMG_1.HEIC" << true;
    QTest::newRow("file taken out, deeper")
        << "extracted/ab/0123456789abcdef01/more/IMG_1.HEIC" << false;
    QTest::newRow("folder of another name") << "extracted/ab/own-folder/IMG_1.HEIC" << false;
    QTest::newRow("way out") << "extracted/ab/0123456789abcdef01/.." << false;
    QTest::newRow("index") << "cache-index.json" << false;
    QTest::newRow("outside") << "../thumbnails/ab/" + strHex + ".jpg" << false;
    QTest::newRow("photo download") << "icloud-photos/ab/0123456789abcdef01/IMG_1.HEIC" << false;
}

// Only the shapes the cache gives its own entries count: nothing else is ever removed.
void CacheKeeperTest::entryShapes()
{
    QFETCH(QString, path);
    QFETCH(bool, entry);
    QCOMPARE(CacheKeeper::isEntryPath(path), entry);
}

// Entries of earlier runs make room for this run's, oldest first, so that the folder never
// holds more than the limit while what the run uses fits in it.
void CacheKeeperTest::staysWithinLimitOverLargerRun()
{
    QStringList listOld;
    {
        CacheKeeper earlier(m_strCache, 100 * kEntrySize);
        earlier.begin();
        for (int i = 0; i < 5; ++i) {
            listOld.append(thumbnailPath(m_strCache, QStringLiteral("old%1").arg(i)));
            makeEntry(earlier, listOld.last());
        }
    }
    QCOMPARE(bytesUnder(m_strCache), 5 * kEntrySize);

    const qint64 nLimit = 5 * kEntrySize;
    CacheKeeper keeper(m_strCache, nLimit);
    keeper.begin();
    QStringList listNew;
    for (int i = 0; i < 4; ++i) {
        listNew.append(i % 2 ? thumbnailPath(m_strCache, QStringLiteral("new%1").arg(i))
                             : extractedPath(m_strCache, QStringLiteral("new%1").arg(i)));
        makeEntry(keeper, listNew.last());
        QVERIFY(keeper.size() <= nLimit);
        QVERIFY(bytesUnder(m_strCache) <= nLimit);
        // The oldest went first.
        for (int j = 0; j < 5; ++j)
            QCOMPARE(QFileInfo::exists(listOld.at(j)), j > i);
    }
    keeper.finish();
    for (const QString &strPath : qAsConst(listNew))
        QVERIFY2(QFileInfo::exists(strPath), qPrintable(strPath));
    QCOMPARE(bytesUnder(m_strCache), nLimit);
    // The folders emptied by the removals go too.
    QVERIFY(!QFileInfo::exists(QFileInfo(listOld.first()).path()));
}

// A run needing more than the limit keeps all it uses until it ends; the next run's start
// brings the folder back within the limit.
void CacheKeeperTest::runLargerThanLimitKeepsWhatItUses()
{
    const qint64 nLimit = 3 * kEntrySize;
    QStringList listUsed;
    {
        CacheKeeper keeper(m_strCache, nLimit);
        keeper.begin();
        // The first one used early is still read at the end of the run (the update stage
        // draws from it), so it must survive all the entries made after it.
        for (int i = 0; i < 8; ++i) {
            listUsed.append(thumbnailPath(m_strCache, QStringLiteral("run%1").arg(i)));
            makeEntry(keeper, listUsed.last());
        }
        keeper.finish();
        for (const QString &strPath : qAsConst(listUsed))
            QVERIFY2(QFileInfo::exists(strPath), qPrintable(strPath));
        QCOMPARE(keeper.size(), 8 * kEntrySize);
    }
    CacheKeeper next(m_strCache, nLimit);
    next.begin();
    QCOMPARE(next.size(), nLimit);
    QCOMPARE(bytesUnder(m_strCache), nLimit);
    // The most recently used stayed.
    for (int i = 0; i < 8; ++i)
        QCOMPARE(QFileInfo::exists(listUsed.at(i)), i >= 5);
}

void CacheKeeperTest::leastRecentlyUsedFirst_data()
{
    QTest::addColumn<int>("keep");
    QTest::addColumn<QStringList>("left");
    QTest::newRow("room for two") << 2 << QStringList{"a", "c"};
    QTest::newRow("room for one") << 1 << QStringList{"a"};
    QTest::newRow("room for none") << 0 << QStringList{};
}

// Made a, b, c, then a used again: b is the least recently used, then c, then a. What the
// files' own dates say does not count where the index knows better.
void CacheKeeperTest::leastRecentlyUsedFirst()
{
    QFETCH(int, keep);
    QFETCH(QStringList, left);
    QMap<QString, QString> mapPaths;
    for (const char *pszName : {"a", "b", "c"})
        mapPaths.insert(pszName, thumbnailPath(m_strCache, QString::fromLatin1(pszName)));
    {
        CacheKeeper first(m_strCache, 10 * kEntrySize);
        first.begin();
        for (const char *pszName : {"a", "b", "c"})
            makeEntry(first, mapPaths.value(pszName));
    }
    {
        CacheKeeper second(m_strCache, 10 * kEntrySize);
        second.begin();
        second.use(mapPaths.value("a"));
    }
    // The file dates say the opposite of the use: only the index may decide.
    const QDateTime now = QDateTime::currentDateTime();
    for (const QString &strName : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}) {
        QFile file(mapPaths.value(strName));
        QVERIFY(file.open(QIODevice::ReadWrite));
        const int nDays = strName == QLatin1String("a") ? 30 : strName == "c" ? 20 : 1;
        QVERIFY(file.setFileTime(now.addDays(-nDays), QFileDevice::FileModificationTime));
    }

    CacheKeeper keeper(m_strCache, keep * kEntrySize);
    keeper.begin();
    for (auto it = mapPaths.cbegin(); it != mapPaths.cend(); ++it)
        QCOMPARE(QFileInfo::exists(it.value()), left.contains(it.key()));
}

// Whatever else lies in the cache folder (it may be the cookie folder) stays, also with a
// limit of nothing and an index that names it.
void CacheKeeperTest::foreignFilesStay()
{
    const QString strHex = QStringLiteral("ab0123456789abcdef0123456789abcdef012345");
    const QStringList listForeign = {
        m_strCache + QStringLiteral("/cookies.json"),
        m_strCache + QStringLiteral("/thumbnails/notes.txt"),
        m_strCache + QStringLiteral("/thumbnails/ab/") + strHex.toUpper() + QStringLiteral(".jpg"),
        m_strCache + QStringLiteral("/thumbnails/ab/") + strHex + QStringLiteral(".png"),
        m_strCache + QStringLiteral("/extracted/ab/my-own/IMG_1.HEIC"),
        m_strCache + QStringLiteral("/icloud-photos/ab/0123456789abcdef01/IMG_2.HEIC"),
        m_pDir->filePath(QStringLiteral("beside-the-cache.jpg"))};
    for (const QString &strPath : listForeign)
        QVERIFY(writeFile(strPath, kEntrySize));
    const QString strOwn = thumbnailPath(m_strCache, QStringLiteral("own"));
    QVERIFY(writeFile(strOwn, kEntrySize));
    // An index that names files outside the entries, as if it had been tampered with.
    QFile index(m_strCache + QStringLiteral("/cache-index.json"));
    QVERIFY(index.open(QIODevice::WriteOnly));
    index.write(R"({"format":"icloud-cache-index-1","entries":{"cookies.json":1,)"
                R"("../beside-the-cache.jpg":1,"thumbnails/notes.txt":1}})");
    index.close();

    CacheKeeper keeper(m_strCache, 0);
    keeper.begin();
    keeper.use(m_pDir->filePath(QStringLiteral("beside-the-cache.jpg")));
    keeper.finish();
    QVERIFY(!QFileInfo::exists(strOwn));
    for (const QString &strPath : listForeign)
        QVERIFY2(QFileInfo::exists(strPath), qPrintable(strPath));
    QCOMPARE(keeper.size(), 0);
}

// Every entry the rendition cache finds or stores is pinned for the run: a pass making more
// renditions than the limit holds still finds the first ones it made.
void CacheKeeperTest::renditionCacheTellsKeeper()
{
    const QString strThumbnails = m_strCache + QStringLiteral("/thumbnails");
    QImage image(300, 200, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    qint64 nOneEntry = 0;
    QString strOlder;
    {
        CacheKeeper keeper(m_strCache, 1 << 30);
        keeper.begin();
        const RenditionCache cache(strThumbnails, 256, &keeper);
        strOlder = cache.store({QStringLiteral("/older.jpg"), 1, QDateTime()}, image);
        QVERIFY(!strOlder.isEmpty());
        nOneEntry = keeper.size();
        QVERIFY(nOneEntry > 0);
    }
    CacheKeeper keeper(m_strCache, nOneEntry);
    keeper.begin();
    QVERIFY(QFileInfo::exists(strOlder));
    const RenditionCache cache(strThumbnails, 256, &keeper);
    QStringList listMade;
    for (int i = 0; i < 3; ++i) {
        const RenditionKey key{QStringLiteral("/photo%1.jpg").arg(i), 1, QDateTime()};
        listMade.append(cache.store(key, image));
        QVERIFY(!listMade.last().isEmpty());
        QCOMPARE(cache.find(key), listMade.last());
    }
    // The older entry made room; none of this run's went.
    QVERIFY(!QFileInfo::exists(strOlder));
    for (int i = 0; i < 3; ++i)
        QCOMPARE(cache.find({QStringLiteral("/photo%1.jpg").arg(i), 1, QDateTime()}),
                 listMade.at(i));
}

QTEST_GUILESS_MAIN(CacheKeeperTest)
#include "tst_cache_keeper.moc"
