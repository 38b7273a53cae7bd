// iCloud Photos end to end: icloud-recover --account icloud: against the stand-in serving a
// generated library (photo_library.py and its expect.json), as a user runs it. Every file comes
// out byte for byte with its album, marks and kind; links that expired and a storm of busy
// answers still end in a whole recovery; a run stopped mid-download leaves only whole files,
// and the next run finishes without downloading again what it has.
#include "HostRun.h"
#include "ICloudStandIn.h"
#include "RequireAll.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/types.h>

namespace
{
QByteArray sha256Of(const QString &strFile)
{
    QFile file(strFile);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result().toHex();
}

/** The digests of every file under @p strFolder, with repeats, sorted. */
QList<QByteArray> digestsUnder(const QString &strFolder)
{
    QList<QByteArray> listDigests;
    QDirIterator it(strFolder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        listDigests.append(sha256Of(it.next()));
    std::sort(listDigests.begin(), listDigests.end());
    return listDigests;
}

QJsonObject readJson(const QString &strFile)
{
    QFile file(strFile);
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object()
                                          : QJsonObject();
}
} // namespace

class TestICloudPhotos : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void recoversTheWholeLibrary();
    void secondRunDownloadsNothing();
    void troubledRunsStillComplete_data();
    void troubledRunsStillComplete();
    void stopMidDownloadThenRerun();

private:
    /** The host's arguments for a run into @p strOutput with the cache @p strCache and the
     *  cookie folder @p strCookies. */
    QStringList arguments(const QString &strOutput, const QString &strCache,
                          const QString &strCookies) const;
    QProcessEnvironment environment() const;
    HostRun::Result recover(const QString &strName, const QString &strCache,
                            const QString &strCookies);
    /** Downloads (GETs of the content host) logged from @p nFrom on. */
    QJsonArray downloadsSince(int nFrom);
    /** Requests whose host and path hold @p strPart (end with it: @p bTail). */
    QJsonArray requestsSince(int nFrom, const QString &strPart, bool bTail = false);
    /** Checks the output folder @p strOutput against expect.json. */
    void checkOutput(const QString &strOutput);

    QTemporaryDir m_dir;
    QString m_strLibrary;
    QJsonObject m_expect;
    ICloudStandIn m_standIn;
    QString m_strPasswordFile;
    QJsonObject m_defaults;
};

void TestICloudPhotos::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_strLibrary = m_dir.filePath(QStringLiteral("library"));
    QProcess generator;
    generator.start(QStringLiteral("python3"),
                    {QStringLiteral(ICLOUD_TEST_DIR "/photo_library.py"), m_strLibrary});
    QVERIFY(generator.waitForFinished(60000));
    QVERIFY2(generator.exitCode() == 0, generator.readAllStandardError().constData());
    const QJsonObject config = readJson(QDir(m_strLibrary).filePath(QStringLiteral("config.json")));
    m_expect = readJson(QDir(m_strLibrary).filePath(QStringLiteral("expect.json")));
    QVERIFY(m_expect.value(QStringLiteral("files")).toArray().size() > 30);
    QString strWhy;
    QVERIFY2(m_standIn.start(m_strLibrary, config, &strWhy), qPrintable(strWhy));
    m_strPasswordFile = m_dir.filePath(QStringLiteral("password"));
    QFile password(m_strPasswordFile);
    QVERIFY(password.open(QIODevice::WriteOnly));
    password.write(m_expect.value(QStringLiteral("account"))
                       .toObject()
                       .value(QStringLiteral("password"))
                       .toString()
                       .toUtf8() +
                   '\n');
    password.close();
    m_defaults = {{QStringLiteral("busy"), QJsonValue()},
                  {QStringLiteral("listed_links_expired"), false},
                  {QStringLiteral("slow_downloads"), QJsonValue()}};
}

void TestICloudPhotos::cleanup()
{
    for (auto it = m_defaults.constBegin(); it != m_defaults.constEnd(); ++it)
        QVERIFY(m_standIn.setSwitch(it.key(), it.value()));
}

QStringList TestICloudPhotos::arguments(const QString &strOutput, const QString &strCache,
                                        const QString &strCookies) const
{
    return {QStringLiteral("--account"),
            QStringLiteral("icloud:"),
            QStringLiteral("--apple-id"),
            m_expect.value(QStringLiteral("account"))
                .toObject()
                .value(QStringLiteral("appleId"))
                .toString(),
            QStringLiteral("--password-file"),
            m_strPasswordFile,
            QStringLiteral("--ca-file"),
            m_standIn.caFile(),
            QStringLiteral("--cookie-dir"),
            strCookies,
            QStringLiteral("--cache-dir"),
            strCache,
            QStringLiteral("--categories"),
            QStringLiteral("photos"),
            QStringLiteral("--photo-folders"),
            QStringLiteral("album"),
            QStringLiteral("--output"),
            strOutput};
}

QProcessEnvironment TestICloudPhotos::environment() const
{
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("ICLOUD_RECOVER_SERVICE_ROOT"), m_standIn.serviceRoot());
    return environment;
}

HostRun::Result TestICloudPhotos::recover(const QString &strName, const QString &strCache,
                                          const QString &strCookies)
{
    const QString strOutput = m_dir.filePath(strName);
    return HostRun::run(arguments(strOutput, strCache, strCookies), QByteArray(),
                        m_dir.filePath(QStringLiteral("scratch")), QString(), environment());
}

QJsonArray TestICloudPhotos::requestsSince(int nFrom, const QString &strPart, bool bTail)
{
    const QJsonArray arrayAll = m_standIn.requests();
    QJsonArray array;
    for (int n = nFrom; n < arrayAll.size(); ++n) {
        const QJsonObject request = arrayAll.at(n).toObject();
        const QString strWhere = request.value(QStringLiteral("host")).toString() +
                                 request.value(QStringLiteral("path")).toString();
        if (bTail ? strWhere.endsWith(strPart) : strWhere.contains(strPart))
            array.append(request);
    }
    return array;
}

QJsonArray TestICloudPhotos::downloadsSince(int nFrom)
{
    return requestsSince(nFrom, QStringLiteral("icloud-content.com/"));
}

void TestICloudPhotos::checkOutput(const QString &strOutput)
{
    const QJsonArray arrayExpected = m_expect.value(QStringLiteral("files")).toArray();
    // Every file byte for byte, once per album that lists it (the album layout), and
    // nothing else under photos/.
    QList<QByteArray> listWanted;
    QMultiMap<QString, QJsonObject> mapWanted; // "<album>|<name>" -> the file
    for (const QJsonValue &value : arrayExpected) {
        const QJsonObject file = value.toObject();
        for (const QJsonValue &album : file.value(QStringLiteral("albums")).toArray()) {
            listWanted.append(file.value(QStringLiteral("sha256")).toString().toLatin1());
            mapWanted.insert(album.toString() + QLatin1Char('|') +
                                 file.value(QStringLiteral("name")).toString(),
                             file);
        }
    }
    std::sort(listWanted.begin(), listWanted.end());
    const QList<QByteArray> listGot =
        digestsUnder(QDir(strOutput).filePath(QStringLiteral("photos")));
    QCOMPARE(listGot.size(), listWanted.size());
    QCOMPARE(listGot, listWanted);

    // The list names each with its album, marks and kind.
    const QJsonArray arrayItems = HostRun::items(strOutput, QStringLiteral("photos.json"));
    QCOMPARE(arrayItems.size(), mapWanted.size());
    QSet<QString> setSeen;
    for (const QJsonValue &value : arrayItems) {
        const QJsonObject item = value.toObject();
        const QString strName = item.value(QStringLiteral("columns")).toArray().first().toString();
        const QString strKey =
            item.value(QStringLiteral("album")).toString() + QLatin1Char('|') + strName;
        QVERIFY2(mapWanted.contains(strKey), qPrintable(strKey));
        QVERIFY2(!setSeen.contains(strKey), qPrintable(strKey));
        setSeen.insert(strKey);
        const QJsonObject wanted = mapWanted.value(strKey);
        QCOMPARE(item.value(QStringLiteral("deleted")).toBool(),
                 wanted.value(QStringLiteral("deleted")).toBool());
        QCOMPARE(item.value(QStringLiteral("hidden")).toBool(),
                 wanted.value(QStringLiteral("hidden")).toBool());
        QCOMPARE(item.value(QStringLiteral("favorite")).toBool(),
                 wanted.value(QStringLiteral("favorite")).toBool());
        QCOMPARE(item.value(QStringLiteral("mediaKind")).toString(),
                 wanted.value(QStringLiteral("mediaKind")).toString());
        // A deleted photo says when Recently Deleted removes it.
        QCOMPARE(item.contains(QStringLiteral("expungeTime")),
                 wanted.value(QStringLiteral("deleted")).toBool());
    }
}

void TestICloudPhotos::recoversTheWholeLibrary()
{
    const int nFrom = m_standIn.requests().size();
    const HostRun::Result result =
        recover(QStringLiteral("whole"), m_dir.filePath(QStringLiteral("cache-whole")),
                m_dir.filePath(QStringLiteral("cookies-whole")));
    QVERIFY2(result.nExit == 0, qPrintable(QString::number(result.nExit) + result.strErr));
    checkOutput(m_dir.filePath(QStringLiteral("whole")));
    // Each original and each rendition is fetched once.
    QSet<QString> setAssets;
    for (const QJsonValue &value : downloadsSince(nFrom)) {
        const QString strAsset = value.toObject().value(QStringLiteral("asset")).toString();
        QVERIFY2(!setAssets.contains(strAsset), qPrintable(strAsset));
        setAssets.insert(strAsset);
    }
    // What the account holds is what came out: Apple's count of its photos, with their
    // second files (Live Photo videos, RAW halves, edits), against the files recovered.
    const int nFiles = m_expect.value(QStringLiteral("files")).toArray().size();
    const QRegularExpression rowFiles(QStringLiteral("^photo files +(\\d+) +(\\d+) \\((\\d+)\\)"),
                                      QRegularExpression::MultilineOption);
    const QRegularExpressionMatch row = rowFiles.match(result.strErr);
    QVERIFY2(row.hasMatch(), qPrintable(result.strErr));
    QCOMPARE(row.captured(1).toInt(), nFiles);
    QCOMPARE(row.captured(2).toInt(), nFiles);
}

void TestICloudPhotos::secondRunDownloadsNothing()
{
    const QString strCache = m_dir.filePath(QStringLiteral("cache-twice"));
    const QString strCookies = m_dir.filePath(QStringLiteral("cookies-twice"));
    HostRun::Result result = recover(QStringLiteral("twice-1"), strCache, strCookies);
    QVERIFY2(result.nExit == 0, qPrintable(QString::number(result.nExit) + result.strErr));
    const int nFrom = m_standIn.requests().size();
    result = recover(QStringLiteral("twice-2"), strCache, strCookies);
    QVERIFY2(result.nExit == 0, qPrintable(QString::number(result.nExit) + result.strErr));
    checkOutput(m_dir.filePath(QStringLiteral("twice-2")));
    // Nothing changed: no listing, no download; every item delivered all the same.
    QCOMPARE(downloadsSince(nFrom).size(), 0);
    QCOMPARE(requestsSince(nFrom, QStringLiteral("/records/query"), true).size(), 0);
    QVERIFY(requestsSince(nFrom, QStringLiteral("/changes/database")).size() > 0);
}

void TestICloudPhotos::troubledRunsStillComplete_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QJsonValue>("value");
    QTest::newRow("every listed link expired") << "listed_links_expired" << QJsonValue(true);
    // Two requests of every three refused, listing and downloads alike, until 40 refusals.
    QTest::newRow("a storm of 503s")
        << "busy"
        << QJsonValue(QJsonObject{{"count", 40},
                                  {"status", 503},
                                  {"retryAfter", 0},
                                  {"every", 3},
                                  {"hosts", QJsonArray{"ckdatabasews", "icloud-content"}}});
    QTest::newRow("429s on downloads")
        << "busy"
        << QJsonValue(QJsonObject{{"count", 10},
                                  {"status", 429},
                                  {"retryAfter", 0},
                                  {"hosts", QJsonArray{"icloud-content"}}});
}

void TestICloudPhotos::troubledRunsStillComplete()
{
    QFETCH(QString, name);
    QFETCH(QJsonValue, value);
    const QString strRun = QStringLiteral("troubled-") + QTest::currentDataTag();
    QVERIFY(m_standIn.setSwitch(name, value));
    const int nFrom = m_standIn.requests().size();
    const HostRun::Result result =
        recover(strRun, m_dir.filePath(strRun + QStringLiteral("-cache")),
                m_dir.filePath(strRun + QStringLiteral("-cookies")));
    QVERIFY2(result.nExit == 0, qPrintable(QString::number(result.nExit) + result.strErr));
    checkOutput(m_dir.filePath(strRun));
    const QJsonArray arrayDownloads = downloadsSince(nFrom);
    if (name == QLatin1String("listed_links_expired")) {
        // Fresh links are asked for in batches, not one lookup per file.
        const int nLookups = requestsSince(nFrom, QStringLiteral("/records/lookup")).size();
        QVERIFY2(nLookups > 0 && nLookups < arrayDownloads.size() / 4,
                 qPrintable(QString::number(nLookups)));
    } else {
        // Paced: each busy answer waited out, and no file asked for more than once beyond
        // them; the storm's answers were all given and the run went on past them.
        const int nStorm = value.toObject().value(QStringLiteral("count")).toInt();
        const QJsonArray arrayAll = m_standIn.requests();
        int nBusy = 0;
        for (int n = nFrom; n < arrayAll.size(); ++n)
            nBusy += arrayAll.at(n).toObject().value(QStringLiteral("status")).toInt() >= 429;
        QCOMPARE(nBusy, nStorm);
        QSet<QString> setAssets;
        for (const QJsonValue &request : arrayDownloads)
            setAssets.insert(request.toObject().value(QStringLiteral("asset")).toString());
        QVERIFY2(arrayDownloads.size() <= setAssets.size() + nStorm,
                 qPrintable(QString::number(arrayDownloads.size())));
    }
}

void TestICloudPhotos::stopMidDownloadThenRerun()
{
    const QString strCache = m_dir.filePath(QStringLiteral("cache-stop"));
    const QString strCookies = m_dir.filePath(QStringLiteral("cookies-stop"));
    const QString strOutput = m_dir.filePath(QStringLiteral("stopped"));
    // Slow bodies, so that the stop comes while files are on their way.
    QVERIFY(m_standIn.setSwitch(QStringLiteral("slow_downloads"),
                                QJsonObject{{"chunk", 64}, {"delay", 0.02}}));
    const int nFrom = m_standIn.requests().size();
    QProcess host;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(environment());
    host.setProcessEnvironment(env);
    host.setProcessChannelMode(QProcess::MergedChannels);
    host.start(QStringLiteral(ICLOUD_RECOVER), arguments(strOutput, strCache, strCookies));
    QVERIFY(host.waitForStarted());
    // Stopped once a few files are whole and others under way.
    QTRY_VERIFY_WITH_TIMEOUT(downloadsSince(nFrom).size() >= 6, 60000);
    ::kill(pid_t(host.processId()), SIGINT);
    QVERIFY(host.waitForFinished(60000));
    const QByteArray byteOut = host.readAll();
    QVERIFY2(host.exitStatus() == QProcess::NormalExit, byteOut.constData());
    QVERIFY2(host.exitCode() != 0, byteOut.constData());
    const int nStopped = m_standIn.requests().size();

    // Only whole files came out: each is one the library holds.
    QSet<QByteArray> setKnown;
    for (const QJsonValue &value : m_expect.value(QStringLiteral("files")).toArray())
        setKnown.insert(value.toObject().value(QStringLiteral("sha256")).toString().toLatin1());
    const QList<QByteArray> listOut =
        digestsUnder(QDir(strOutput).filePath(QStringLiteral("photos")));
    QVERIFY(listOut.size() < m_expect.value(QStringLiteral("files")).toArray().size());
    for (const QByteArray &byteDigest : listOut)
        QVERIFY2(setKnown.contains(byteDigest), byteDigest.constData());

    // What the stopped run has whole in its cache (the .part files are cut transfers).
    QSet<QByteArray> setHave;
    QDirIterator it(QDir(strCache).filePath(QStringLiteral("icloud-photos")), QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString strFile = it.next();
        if (!strFile.endsWith(QLatin1String(".part")))
            setHave.insert(sha256Of(strFile));
    }
    QVERIFY(!setHave.isEmpty());

    // The rerun completes, and downloads nothing the stopped run had whole.
    QVERIFY(m_standIn.setSwitch(QStringLiteral("slow_downloads"), QJsonValue()));
    const HostRun::Result result = recover(QStringLiteral("stopped-rerun"), strCache, strCookies);
    QVERIFY2(result.nExit == 0, qPrintable(QString::number(result.nExit) + result.strErr));
    checkOutput(m_dir.filePath(QStringLiteral("stopped-rerun")));
    const QJsonArray arrayRerun = downloadsSince(nStopped);
    QVERIFY(!arrayRerun.isEmpty());
    for (const QJsonValue &value : arrayRerun) {
        const QString strAsset = value.toObject().value(QStringLiteral("asset")).toString();
        QVERIFY2(!setHave.contains(sha256Of(QDir(m_strLibrary).filePath(strAsset))),
                 qPrintable(strAsset));
    }
}

QTEST_GUILESS_MAIN(TestICloudPhotos)
#include "tst_icloud_photos.moc"
