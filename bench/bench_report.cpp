// The report's benchmark: writes the report of a large recovery (10,000 photos, a tenth of them
// in a second album, and 100,000 contacts with 6 properties each) and opens it in headless
// Chromium, measuring the time to the first render and the page's memory against a floor page
// (a heading and nothing else) opened in the same browser.
// Usage: bench_report [photos] [contacts] [--screenshots folder]

#include "BrowserPage.h"
#include "CategoryIds.h"
#include "HtmlReportWriter.h"
#include "ItemColumns.h"
#include "MVBackup.h"
#include "MVContactItem.h"
#include "MVContactPrivate.h"
#include "MVContactProperty.h"
#include "MVData.h"
#include "MVFileItem.h"
#include "OutputFile.h"
#include "RecoverySummary.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>
#include <cstdio>

namespace
{
// Builds nContacts contacts with six properties each and nPhotos photo entries, plus a second
// entry for every tenth photo. 10,000 photos thus give 11,000 items in the camera roll.
void fillBackup(MVBackup &backup, int nPhotos, int nContacts)
{
    for (int i = 0; i < nContacts; ++i) {
        auto *pItem = MVContactItem::createItem();
        auto *pDetail = new MVContactPrivate;
        pDetail->m_strFirstName = QStringLiteral("First%1").arg(i);
        pDetail->m_strLastName = QStringLiteral("Last%1").arg(i);
        pDetail->m_strOrganization = QStringLiteral("Company %1").arg(i % 500);
        // One row per property: its type, its label (turned into a QLatin1String below) and its
        // value.
        const struct {
            int nType;
            const char *pszLabel;
            QString strValue;
        } properties[] = {
            {MVContactProperty::Phone, "mobile",
             QStringLiteral("+1 555 %1").arg(i, 7, 10, QLatin1Char('0'))},
            {MVContactProperty::Phone, "work",
             QStringLiteral("+1 555 9%1").arg(i, 6, 10, QLatin1Char('0'))},
            {MVContactProperty::Email, "home", QStringLiteral("first%1@example.com").arg(i)},
            {MVContactProperty::Email, "work", QStringLiteral("last%1@company.example").arg(i)},
            {MVContactProperty::Url, "home", QStringLiteral("https://example.com/%1").arg(i)},
            {MVContactProperty::Date, "anniversary",
             QStringLiteral("2010-05-%1").arg(1 + i % 28, 2, 10, QLatin1Char('0'))}};
        for (const auto &property : properties) {
            auto *pProperty = new MVContactProperty;
            pProperty->setPropType(property.nType);
            pProperty->setPropLabel(QLatin1String(property.pszLabel));
            pProperty->setPropValue(property.strValue);
            pDetail->addProperty(pProperty);
        }
        // The list columns are filled straight from the detail values, each pair of phones or
        // emails joined by "; ".
        pItem->setValue(pDetail->m_strFirstName + QLatin1Char(' ') + pDetail->m_strLastName,
                        ItemColumns::Contact::Name);
        pItem->setValue(pDetail->m_strOrganization, ItemColumns::Contact::Organisation);
        pItem->setValue(properties[0].strValue + QStringLiteral("; ") + properties[1].strValue,
                        ItemColumns::Contact::Phones);
        pItem->setValue(properties[2].strValue + QStringLiteral("; ") + properties[3].strValue,
                        ItemColumns::Contact::Emails);
        pItem->setValue(properties[4].strValue, ItemColumns::Contact::Urls);
        pItem->setDetailContent(pDetail);
        backup.getContact()->append(pItem);
    }
    // Every photo in "All Photos"; every tenth also in an album of its own; every thirtieth
    // deleted.
    auto addPhoto = [&backup](int i, const QString &strAlbum, bool bDeleted) {
        MVFileItem *pItem = MVFileItem::createItem(1);
        // Five-digit zero padding ("IMG_00042.JPG") is what lets main read the index back with
        // mid(4, 5).
        pItem->setValue(QStringLiteral("IMG_%1.JPG").arg(i, 5, 10, QLatin1Char('0')),
                        ItemColumns::File::Name);
        pItem->setFilePath(QStringLiteral("/account/IMG_%1.JPG").arg(i));
        pItem->setSize(3000000 + i);
        pItem->detailInfoToUpdate().albumTitle = strAlbum;
        // For i = 75 this gives "06-20-2022 12:15": the day is 1 + 75 % 28 = 20 and the minute 75
        // % 60 = 15.
        pItem->detailInfoToUpdate().createTime = QStringLiteral("06-%1-2022 12:%2")
                                                     .arg(1 + i % 28, 2, 10, QLatin1Char('0'))
                                                     .arg(i % 60, 2, 10, QLatin1Char('0'));
        if (bDeleted)
            pItem->setDeleted(true, 1);
        backup.getCamareRoll()->append(pItem);
    };
    for (int i = 0; i < nPhotos; ++i) {
        // Every thirtieth index (29, 59, ...) goes to "Recently Deleted", marked deleted; 10,000
        // photos give 333 of them.
        if (i % 30 == 29)
            addPhoto(i, QStringLiteral("Recently Deleted"), true);
        else
            addPhoto(i, QStringLiteral("All Photos"), false);
    }
    // i steps by 10, so i % 40 is only ever 0, 10, 20 or 30: the extra entries share four album
    // titles.
    for (int i = 0; i < nPhotos; i += 10)
        addPhoto(i, QStringLiteral("Album %1").arg(i % 40), false);
}

// A hundred different thumbnails, named as the photos are, 100 px as the data model's.
bool writeThumbnails(const QString &strOutput, int nPhotos)
{
    QList<QByteArray> listJpegs;
    // Each of the 100 JPEGs is a flat colour with hue i × 3 (0 to 297), encoded once at quality 85
    // and then reused.
    for (int i = 0; i < 100; ++i) {
        QImage image(100, 100, QImage::Format_RGB32);
        image.fill(QColor::fromHsv(i * 3, 160, 200));
        QByteArray byteJpeg;
        QBuffer buffer(&byteJpeg);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPEG", 85);
        listJpegs.append(byteJpeg);
    }
    for (int i = 0; i < nPhotos; ++i) {
        // Files are named by the unpadded photo index (42.jpg) and photo i gets JPEG i % 100. The
        // first failed write stops the loop.
        if (!OutputFile::write(QStringLiteral("%1/thumbnails/photos/%2.jpg").arg(strOutput).arg(i),
                               listJpegs.at(i % 100), nullptr))
            return false;
    }
    return true;
}

QByteArray procFile(const QString &strPid, const char *pszName)
{
    QFile file(QStringLiteral("/proc/%1/%2").arg(strPid, QLatin1String(pszName)));
    // Empty when the file cannot be read, for example when the process has already exited.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A "Name: value kB" line of a /proc file, in MB.
double procMegabytes(const QByteArray &byteText, const char *pszName)
{
    for (const QByteArray &byteLine : byteText.split('\n')) {
        if (byteLine.startsWith(pszName))
            return byteLine.mid(qstrlen(pszName)).trimmed().split(' ').first().toDouble() / 1024;
    }
    return 0;
}

QString parentOf(const QString &strPid)
{
    // An unreadable status gives an empty string, whose toLongLong() is 0, which ends the walk in
    // rendererMegabytes.
    for (const QByteArray &byteLine : procFile(strPid, "status").split('\n')) {
        if (byteLine.startsWith("PPid:"))
            return QString::fromLatin1(byteLine.mid(5).trimmed());
    }
    return QString();
}

// The memory of the browser's largest renderer, the page's (blank pages have their own): its
// private memory (what the page costs) and its resident set (with the shared libraries).
void rendererMegabytes(qint64 nBrowserPid, double *pPrivate, double *pResident)
{
    *pPrivate = *pResident = 0;
    // Entries that are not process ids have no cmdline, read as empty, and are skipped like
    // non-renderers.
    for (const QString &strPid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        if (!procFile(strPid, "cmdline").contains("--type=renderer"))
            continue;
        // One of this browser's: its parents lead to the browser.
        QString strParent = strPid;
        // Walks up the parent chain until it reaches the browser or falls to 1 or below, which
        // means init or an unreadable parent.
        while (strParent.toLongLong() > 1 && strParent.toLongLong() != nBrowserPid)
            strParent = parentOf(strParent);
        if (strParent.toLongLong() != nBrowserPid)
            continue;
        // smaps_rollup sums the whole process. Clean plus dirty private pages are the memory the
        // renderer alone holds.
        const QByteArray byteRollup = procFile(strPid, "smaps_rollup");
        const double dPrivate = procMegabytes(byteRollup, "Private_Clean:") +
                                procMegabytes(byteRollup, "Private_Dirty:");
        // Keeps the renderer with the most private memory and takes the resident size from that
        // same renderer.
        if (dPrivate > *pPrivate) {
            *pPrivate = dPrivate;
            *pResident = procMegabytes(byteRollup, "Rss:");
        }
    }
}

struct Measure {
    double dFirstPaint = 0; // ms from navigation to the first contentful paint
    double dReady = 0;      // ms to the page's own mark
    double dHeapMb = 0;
    double dPrivateMb = 0;
    double dResidentMb = 0;
};

// Performance.getMetrics answers with a list of name/value pairs. A name that is not in it gives
// 0, and the domain must first be enabled, as main does.
double metric(BrowserPage &page, const char *pszName)
{
    const QJsonArray metrics = page.call(QStringLiteral("Performance.getMetrics"))
                                   .value(QStringLiteral("metrics"))
                                   .toArray();
    for (const QJsonValue &metric : metrics) {
        if (metric.toObject().value(QStringLiteral("name")).toString() == QLatin1String(pszName))
            return metric.toObject().value(QStringLiteral("value")).toDouble();
    }
    return 0;
}

// Opens @p strUrl afresh and measures until @p strMark is set (empty: the load itself).
bool measure(BrowserPage &page, const QString &strUrl, const QString &strMark, Measure *pMeasure)
{
    if (!page.open(strUrl))
        return false;
    // With no mark, the time is the navigation entry's loadEventEnd. Otherwise it is the startTime
    // of the page's performance mark of that name. Both are milliseconds from the start of
    // navigation.
    const QString strEntry =
        strMark.isEmpty()
            ? QStringLiteral("performance.getEntriesByType('navigation')[0]?.loadEventEnd")
            : QStringLiteral("performance.getEntriesByName('%1')[0]?.startTime").arg(strMark);
    // Up to two minutes for the entry; after that the load counts as failed.
    if (!page.waitFor(strEntry, 120000))
        return false;
    page.waitFor(QStringLiteral("performance.getEntriesByName('first-contentful-paint').length"),
                 5000);
    pMeasure->dReady = page.evaluate(strEntry).toDouble();
    pMeasure->dFirstPaint =
        page
            .evaluate(QStringLiteral(
                "performance.getEntriesByName('first-contentful-paint')[0]?.startTime ?? 0"))
            .toDouble();
    // Garbage is collected first, so the heap figure counts only live objects.
    page.call(QStringLiteral("HeapProfiler.collectGarbage"));
    pMeasure->dHeapMb = metric(page, "JSHeapUsedSize") / 1e6;
    rendererMegabytes(page.browserPid(), &pMeasure->dPrivateMb, &pMeasure->dResidentMb);
    return true;
}

// The best of three fresh loads (the machine is shared; the least disturbed run counts).
bool bestOf(BrowserPage &page, const QString &strUrl, const QString &strMark, Measure *pBest)
{
    // Keeps the run with the smallest dReady, with every field from that same run. Any failed load
    // ends the whole comparison.
    for (int nRun = 0; nRun < 3; ++nRun) {
        Measure run;
        if (!measure(page, strUrl, strMark, &run))
            return false;
        // The first run always fills *pBest, so it never keeps a stale value.
        if (nRun == 0 || run.dReady < pBest->dReady)
            *pBest = run;
    }
    return true;
}

void print(const char *pszWhat, const Measure &m, const Measure &floor)
{
    // "vs floor" is ready time over the floor's: 450 ms against 30 ms prints 15.0x. max(1.0, ...)
    // keeps the division finite.
    std::printf("%-30s %8.0f ms %8.0f ms %7.1fx %8.1f MB %8.1f MB %8.1f MB\n", pszWhat,
                m.dFirstPaint, m.dReady, m.dReady / std::max(1.0, floor.dReady), m.dHeapMb,
                m.dPrivateMb, m.dResidentMb);
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Line-buffered, so each result line appears as it is printed even when stdout is redirected.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QStringList listArguments = app.arguments().mid(1);
    QString strShots;
    const int nShots = listArguments.indexOf(QStringLiteral("--screenshots"));
    // The option and its folder are removed from the list, so the photo and contact counts are
    // still read by position.
    if (nShots >= 0 && nShots + 1 < listArguments.size()) {
        strShots = listArguments.at(nShots + 1);
        listArguments.erase(listArguments.begin() + nShots, listArguments.begin() + nShots + 2);
    }
    const int nPhotos = listArguments.value(0, QStringLiteral("10000")).toInt();
    const int nContacts = listArguments.value(1, QStringLiteral("100000")).toInt();

    QTemporaryDir dir;
    const QString strOutput = dir.filePath(QStringLiteral("out"));
    MVBackup backup;
    fillBackup(backup, nPhotos, nContacts);
    if (!writeThumbnails(strOutput, nPhotos))
        return 1;
    ReportLinks links;
    QHash<const MVFileItem *, int> hashNumbers;
    // Maps each entry to the number in its name: "IMG_00042.JPG".mid(4, 5) is "00042", which gives
    // 42, the file writeThumbnails wrote. Both entries of a photo in an album thus share a
    // thumbnail.
    for (int i = 0; i < backup.getCamareRoll()->count(MVData::All); ++i) {
        const auto *pItem = static_cast<const MVFileItem *>(backup.getCamareRoll()->at(i, false));
        hashNumbers.insert(pItem, pItem->value(ItemColumns::File::Name).mid(4, 5).toInt());
    }
    // The lambdas capture hashNumbers by reference, so the map has to outlive the write below.
    links.thumbnail = [&](const MVFileItem *pItem) {
        return QStringLiteral("thumbnails/photos/%1.jpg").arg(hashNumbers.value(pItem));
    };
    links.recovered = [](const MVFileItem *pItem, const QString &) {
        return QStringLiteral("photos/2022/06/") + pItem->value(ItemColumns::File::Name);
    };
    RecoverySummary summary;
    // The summary covers the same two categories the report is written for.
    summary.collect(backup, {CategoryIds::Contacts, CategoryIds::Photos});
    QElapsedTimer writing;
    writing.start();
    QString strError;
    if (!HtmlReportWriter(strOutput, links)
             .write(backup, summary, {CategoryIds::Contacts, CategoryIds::Photos},
                    QStringLiteral("bench@example.com (generated)"), false, &strError)) {
        std::fprintf(stderr, "%s\n", qPrintable(strError));
        return 1;
    }
    qint64 nBytes = 0;
    // Adds up the files in report/data for the printed data size.
    for (const QFileInfo &info :
         QDir(strOutput + QStringLiteral("/report/data")).entryInfoList(QDir::Files))
        nBytes += info.size();
    std::printf("report of %d photos and %d contacts written in %lld ms (%.1f MB of data)\n",
                nPhotos, nContacts, static_cast<long long>(writing.elapsed()), nBytes / 1e6);

    // The floor: a page with a heading and nothing else.
    if (!OutputFile::write(dir.filePath(QStringLiteral("floor.html")),
                           "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\">"
                           "<title>Floor</title></head><body><h1>Floor</h1></body></html>\n",
                           &strError))
        return 1;

    BrowserPage page;
    if (!page.start(1280, 900, &strError)) {
        std::fprintf(stderr, "%s\n", qPrintable(strError));
        return 1;
    }
    // Enables the Performance domain that metric() reads from.
    page.call(QStringLiteral("Performance.enable"));
    const QString strIndex =
        QUrl::fromLocalFile(strOutput + QStringLiteral("/index.html")).toString();
    Measure floor, overview, photosShown, photosAll, contactsShown, contactsAll;
    // The floor is measured first and every page after it. With ||, the first failure skips the
    // rest and reaches the error message.
    if (!bestOf(page, QUrl::fromLocalFile(dir.filePath(QStringLiteral("floor.html"))).toString(),
                QString(), &floor) ||
        !bestOf(page, strIndex, QStringLiteral("report-ready"), &overview) ||
        !bestOf(page, strIndex + QStringLiteral("#photos"), QStringLiteral("rows-shown"),
                &photosShown) ||
        !bestOf(page, strIndex + QStringLiteral("#photos"), QStringLiteral("rows-complete"),
                &photosAll) ||
        !bestOf(page, strIndex + QStringLiteral("#contacts"), QStringLiteral("rows-shown"),
                &contactsShown) ||
        !bestOf(page, strIndex + QStringLiteral("#contacts"), QStringLiteral("rows-complete"),
                &contactsAll)) {
        std::fprintf(stderr, "the page did not load: %s\n", qPrintable(page.error()));
        return 1;
    }

    // A search over every contact, as typed (the box waits 200 ms for the typing to pause).
    QElapsedTimer searching;
    searching.start();
    // Searches for "last" followed by the highest contact index. No other index has as many digits
    // and starts with it, so exactly one contact should match, as the status check expects.
    page.evaluate(
        QStringLiteral("(() => { const box = document.getElementById('search');"
                       " box.value = 'last%1'; box.dispatchEvent(new Event('input')); })()")
            .arg(nContacts - 1));
    // A search that never shows its single result is reported, but the run goes on.
    if (!page.waitFor(QStringLiteral("document.getElementById('status').textContent"
                                     ".startsWith('Showing 1–1 of 1 ')"),
                      60000))
        std::printf("the search did not find its contact\n");
    const qint64 nSearch = searching.elapsed();
    // The search keeps every row's text in lower case: the memory after it.
    Measure searched = contactsAll;
    page.call(QStringLiteral("HeapProfiler.collectGarbage"));
    searched.dHeapMb = metric(page, "JSHeapUsedSize") / 1e6;
    rendererMegabytes(page.browserPid(), &searched.dPrivateMb, &searched.dResidentMb);

    std::printf("%-30s %11s %11s %8s %11s %11s %11s\n", "page", "first paint", "ready", "vs floor",
                "JS heap", "private", "resident");
    print("floor (a heading)", floor, floor);
    print("report opened (overview)", overview, floor);
    print("photos: first page shown", photosShown, floor);
    print("photos: all rows loaded", photosAll, floor);
    print("contacts: first page shown", contactsShown, floor);
    print("contacts: all rows loaded", contactsAll, floor);
    print("contacts: after a search", searched, floor);
    std::printf(
        "search over %d contacts, typed to shown: %lld ms (200 ms of it the typing pause)\n",
        nContacts, static_cast<long long>(nSearch));

    if (!strShots.isEmpty()) {
        QDir().mkpath(strShots);
        const struct {
            const char *pszName;
            int nWidth;
            int nHeight;
            bool bMobile;
        } sizes[] = {{"desktop", 1280, 900, false}, {"phone", 390, 844, true}};
        for (const auto &size : sizes) {
            // Each size is applied before its three views are loaded, the second one as a mobile
            // viewport.
            page.resize(size.nWidth, size.nHeight, size.bMobile);
            for (const char *pszView : {"overview", "photos", "contacts"}) {
                page.open(strIndex + QLatin1Char('#') + QLatin1String(pszView));
                page.waitFor(
                    QStringLiteral("performance.getEntriesByName('%1').length")
                        .arg(qstrcmp(pszView, "overview") == 0 ? "report-ready" : "rows-complete"),
                    60000);
                QFile shot(QStringLiteral("%1/%2-%3.png")
                               .arg(strShots, QLatin1String(pszView), QLatin1String(size.pszName)));
                if (shot.open(QIODevice::WriteOnly))
                    shot.write(page.screenshot());
            }
            // The viewer, on the last photos page (the originals are not written here, so it
            // shows its stand-in for a file the browser cannot show).
            page.open(strIndex + QStringLiteral("#photos?page=84"));
            page.waitFor(QStringLiteral("performance.getEntriesByName('rows-complete').length"));
            // Opens the viewer by clicking the first button inside #results.
            page.evaluate(QStringLiteral("document.querySelector('#results button').click()"));
            // The screenshot waits until the viewer's fallback image has finished loading.
            page.waitFor(QStringLiteral("document.querySelector('#viewer .fallback')?.complete"));
            QFile shot(
                QStringLiteral("%1/viewer-%2.png").arg(strShots, QLatin1String(size.pszName)));
            if (shot.open(QIODevice::WriteOnly))
                shot.write(page.screenshot());
        }
    }
    return 0;
}
