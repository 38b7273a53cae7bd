/*
 * Runs the report tool end to end against a real browser. initTestCase writes a sample account
 * with 4500 extra generated contacts and one contact whose name is markup, runs the tool into a
 * temporary folder, and starts one browser page that every test shares. Each test opens a view of
 * the written index.html through the address fragment and acts on it by script or by DevTools key
 * events. It then compares what the DOM shows with expected names, counts, or the tool's own JSON
 * lists read through HostRun::items. openView() reads m_strOutput, which
 * fileWithoutPreviewAndStoppedRun points at a second folder only while it opens its view.
 */
#include "BrowserPage.h"
#include "HostRun.h"
#include "PageScripts.h"
#include "RequireAll.h"
#include "SampleAccountWriter.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

namespace
{
// Together with the sample's 12 contacts and the markup contact, this makes 4,513 contacts. At 100
// rows a page that is 46 pages, which pagesReachTheLastRow walks through.
const int kMoreContacts = 4500; // more than one data script, many pages

QString quoted(const QString &strText)
{
    // Wraps the text in double quotes for use inside a script and escapes only double quotes. For
    // example, okafor becomes "okafor", so the text must hold no backslashes or line breaks.
    return QStringLiteral("\"%1\"").arg(QString(strText).replace(QLatin1Char('"'), "\\\""));
}
} // namespace

// The report in a real browser: headless Chromium opens it from disk, as a user would, and
// the checks read what the page itself shows after its scripts ran.
class ReportTest : public QObject
{
    Q_OBJECT

private:
    // Holds the account, the output, the cookies and the second run's folders, and is removed
    // along with the test object.
    QTemporaryDir m_dir;
    QString m_strOutput;
    // One browser serves every test, started at the end of initTestCase.
    BrowserPage m_page;

    QStringList shownNames()
    {
        QStringList listNames;
        // The page's order is kept, so comparisons against a QStringList also check the order.
        for (const QJsonValue &name : m_page.evaluate(PageScripts::kShownNames).toArray())
            listNames.append(name.toString().trimmed());
        return listNames;
    }

    QString status()
    {
        // If the status element is missing, the script throws and the result comes back as an
        // empty string.
        return m_page.evaluate("document.getElementById('status').textContent").toString();
    }

    /** Opens a view (a fresh load of the page) and waits until all its rows are in. */
    bool openView(const QString &strView)
    {
        // The page is loaded afresh through open(). The view then counts as ready only when the
        // root element's data-ready is '1' and the status no longer mentions loading; the optional
        // chaining lets a missing status element count as not loading.
        return m_page.open(
                   QUrl::fromLocalFile(QDir(m_strOutput).filePath("index.html")).toString() +
                   QLatin1Char('#') + strView) &&
               m_page.waitFor(
                   "document.documentElement.dataset.ready === '1' && "
                   "!/loading/.test(document.getElementById('status')?.textContent ?? '')");
    }

    /** Types into the search box as a user would and waits for the results to follow. */
    bool search(const QString &strText)
    {
        // Setting the value alone fires no event, so an input event is dispatched as typing would
        // do.
        m_page.evaluate(QStringLiteral("(() => { const box = document.getElementById('search');"
                                       " box.focus(); box.value = %1;"
                                       " box.dispatchEvent(new Event('input')); })()")
                            .arg(quoted(strText)));
        // The search counts as applied once the fragment's query holds it, as in
        // "#contacts?q=okafor".
        return m_page.waitFor(
            QStringLiteral("new URLSearchParams(location.hash.split('?')[1] || '').get('q') === %1")
                .arg(quoted(strText)));
    }

    void pressKey(const QString &strKey, int nKeyCode)
    {
        // Enter types a character (which presses a focused button); the others do not.
        QJsonObject down{{"type", "rawKeyDown"},
                         {"key", strKey},
                         {"code", strKey},
                         {"windowsVirtualKeyCode", nKeyCode}};
        if (strKey == "Enter") {
            down.insert("type", "keyDown");
            down.insert("text", "\r");
        }
        // The DevTools key code is given the key's name, which matches for the Enter, ArrowRight
        // and Escape keys the tests press.
        m_page.call("Input.dispatchKeyEvent", down);
        // The same fields are reused for the release, without text, because releasing a key types
        // nothing.
        down.insert("type", "keyUp");
        down.remove("text");
        m_page.call("Input.dispatchKeyEvent", down);
    }

    /** Every file the page links to or shows, as local paths. */
    QStringList referencedFiles()
    {
        QStringList listFiles;
        const QJsonArray urls = m_page.evaluate(PageScripts::kReferences).toArray();
        for (const QJsonValue &url : urls)
            listFiles.append(QUrl(url.toString()).toLocalFile());
        return listFiles;
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (BrowserPage::program().isEmpty())
            REQUIRE_OR_SKIP("Chromium is not installed (scripts/test.sh installs it)");
        QVERIFY(m_dir.isValid());
        const QString strAccount = m_dir.filePath("account");
        SampleAccountWriter writer(strAccount);
        QVERIFY(writer.writeContent());
        // Many more contacts, and one whose name looks like markup.
        QByteArray byteCards =
            "BEGIN:VCARD\r\nVERSION:3.0\r\nN:<img src=x onerror=\"window.pwned=1\">;;;;\r\n"
            "FN:<img src=x onerror=\"window.pwned=1\">\r\nEND:VCARD\r\n";
        // Numbers are padded to four digits: i = 7 gives "Person 0007" and the phone number "+1
        // 555 0007", and the last contact is 4499.
        for (int i = 0; i < kMoreContacts; ++i)
            byteCards += QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\nN:Person %1;Test;;;\r\n"
                                        "FN:Test Person %1\r\nTEL;TYPE=CELL:+1 555 %1\r\n"
                                        "END:VCARD\r\n")
                             .arg(i, 4, 10, QLatin1Char('0'))
                             .toUtf8();
        QVERIFY(writer.writeFile("iCloud Contacts/More.vcf", byteCards));
        m_strOutput = m_dir.filePath("out");
        // The same "x\n" input serves both stdin options. The run must exit with 0, and its stderr
        // is shown if it does not.
        const HostRun::Result result = HostRun::run(
            {"--account", strAccount, "--apple-id", "sample@example.com", "--output", m_strOutput,
             "--cookie-dir", m_dir.filePath("cookies"), "--password-stdin", "--code-stdin"},
            "x\n", m_dir.path());
        QVERIFY2(result.nExit == 0, qPrintable(result.strErr));
        QString strError;
        // The browser starts at 1280 x 900. Any failure to come up fails the whole test case with
        // the browser's message.
        QVERIFY2(m_page.start(1280, 900, &strError), qPrintable(strError));
    }

    void overviewCountsEveryCategory()
    {
        QVERIFY(openView("overview"));
        const QJsonArray rows = m_page.evaluate(PageScripts::kSummaryRows).toArray();
        // There is one row per category. Column 0 holds the category's name and column 2 the
        // recovered count.
        QCOMPARE(rows.size(), 6);
        QMap<QString, QString> mapRecovered;
        for (const QJsonValue &row : rows)
            mapRecovered.insert(row.toArray().at(0).toString(), row.toArray().at(2).toString());
        QCOMPARE(mapRecovered.value("Contacts"), QStringLiteral("4,513")); // 12 + 1 + kMoreContacts
        QCOMPARE(mapRecovered.value("Notes"), QStringLiteral("5"));
        QCOMPARE(mapRecovered.value("Photos"), QStringLiteral("7 files (12 album entries)"));
        QVERIFY(m_page.evaluate("document.getElementById('run').textContent")
                    .toString()
                    .contains("sample@example.com"));
    }

    void searchFindsItems_data()
    {
        QTest::addColumn<QString>("view");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("contact by name") << "contacts"
                                         << "okafor" << QStringList{"Chinwe Okafor"};
        // Contact 4499 is the last one generated, so its data is among the last the page loads.
        QTest::newRow("contact by phone, last data script")
            << "contacts"
            << "555 4499" << QStringList{"Test Person 4499"};
        // Matches only if one word hits the name column and the others hit the phone column of the
        // same row.
        QTest::newRow("contact, two words in two columns")
            << "contacts"
            << "person 555 0007" << QStringList{"Test Person 0007"};
        QTest::newRow("note by its text") << "notes"
                                          << "flour" << QStringList{"Pancakes"};
        QTest::newRow("photo by album") << "photos"
                                        << "family" << QStringList{"IMG_0003.PNG", "IMG_0006.JPG"};
        QTest::newRow("event by place") << "calendar"
                                        << "clinic" << QStringList{"Dentist"};
        QTest::newRow("nothing") << "reminders"
                                 << "no such words" << QStringList{};
    }

    void searchFindsItems()
    {
        QFETCH(QString, view);
        QFETCH(QString, query);
        QFETCH(QStringList, names);
        QVERIFY(openView(view));
        QVERIFY(search(query));
        QCOMPARE(shownNames(), names);
        // The status uses an en dash, as in "Showing 1–1 of 1".
        QVERIFY(status().startsWith(names.isEmpty() ? "Nothing matches." : "Showing 1–"));
        // The search is part of the address, so a reload shows the same.
        QVERIFY(m_page.open(m_page.evaluate("location.href").toString()));
        QVERIFY(m_page.waitFor("!/loading/.test(document.getElementById('status').textContent)"));
        QCOMPARE(shownNames(), names);
        QCOMPARE(m_page.evaluate("document.getElementById('search').value").toString(), query);
    }

    void contactShowsEveryProperty()
    {
        QJsonObject contact;
        // The expected values come from the tool's own contacts.json, where column 0 is the
        // displayed name.
        for (const QJsonValue &item : HostRun::items(m_strOutput, "contacts.json")) {
            if (item.toObject().value("columns").toArray().at(0).toString() == "Chinwe Okafor")
                contact = item.toObject();
        }
        QVERIFY(!contact.isEmpty());
        QVERIFY(openView("contacts"));
        QVERIFY(search("okafor"));
        // Clicking the summary opens the details element that holds the properties.
        m_page.evaluate("document.querySelector('#results summary').click()");
        QVERIFY(m_page.waitFor("document.querySelector('#results details').open"));
        const QJsonArray values =
            m_page
                .evaluate(
                    "[...document.querySelectorAll('#results dd')].map((dd) => dd.textContent)")
                .toArray();
        const QJsonArray properties = contact.value("properties").toArray();
        // At least three properties are required, so the loop below has something to check.
        QVERIFY(properties.size() >= 3);
        for (const QJsonValue &property : properties)
            QVERIFY2(values.contains(property.toObject().value("value")),
                     qPrintable(property.toObject().value("value").toString()));
        QVERIFY(values.contains(contact.value("details").toObject().value("note")));
    }

    void deletedFilterShowsExactlyTheDeleted_data()
    {
        QTest::addColumn<QString>("view");
        QTest::addColumn<QString>("list");
        QTest::newRow("photos") << "photos"
                                << "photos.json";
        QTest::newRow("notes") << "notes"
                               << "notes.json";
        QTest::newRow("contacts") << "contacts"
                                  << "contacts.json";
        QTest::newRow("calendar") << "calendar"
                                  << "calendar.json";
    }

    void deletedFilterShowsExactlyTheDeleted()
    {
        QFETCH(QString, view);
        QFETCH(QString, list);
        // Deleted items are keyed by their first column, the same name shownNames() reads.
        QSet<QString> setDeleted;
        for (const QJsonValue &item : HostRun::items(m_strOutput, list)) {
            if (item.toObject().value("deleted").toBool())
                setDeleted.insert(item.toObject().value("columns").toArray().at(0).toString());
        }
        QVERIFY(openView(view));
        // The view must show something before filtering, so an empty result afterwards reflects
        // the filter and not a failed load.
        QVERIFY(!shownNames().isEmpty());
        m_page.evaluate("document.getElementById('deleted-only').click()");
        QVERIFY(m_page.waitFor("location.hash.includes('deleted=1')"));
        const QStringList listShown = shownNames();
        // The names are compared as sets, so the size check also requires that no name is shown
        // twice. The badge count must equal the number of deleted items.
        QCOMPARE(QSet<QString>(listShown.begin(), listShown.end()), setDeleted);
        QCOMPARE(listShown.size(), setDeleted.size());
        QCOMPARE(m_page.evaluate("document.querySelectorAll('#results .badge').length").toInt(),
                 setDeleted.size());
    }

    void photoOfTwoAlbumsShowsOnceWithBoth()
    {
        QVERIFY(openView("photos"));
        QCOMPARE(shownNames().count("IMG_0001.JPG"), 1);
        // A script expression that finds the tile by its name; the checks below append to it.
        const QString strTile =
            QStringLiteral("[...document.querySelectorAll('#results .tile')]"
                           ".find((tile) => tile.querySelector('.name').firstChild.textContent === "
                           "'IMG_0001.JPG')");
        QCOMPARE(m_page.evaluate(strTile + ".querySelector('.albums').textContent").toString(),
                 QStringLiteral("All Photos, Holidays"));

        // Opened from the keyboard, the viewer shows the original and all it knows of it.
        m_page.evaluate(strTile + ".querySelector('button').focus()");
        pressKey("Enter", 13);
        QVERIFY(m_page.waitFor("document.getElementById('viewer').open"));
        // A natural width above 0 means the image actually loaded and decoded.
        QVERIFY(m_page.waitFor("document.querySelector('#viewer .media img')?.naturalWidth > 0"));
        const QString strOriginal =
            QUrl(m_page.evaluate("document.querySelector('#viewer .media img').src").toString())
                .toLocalFile();
        QCOMPARE(QFileInfo(strOriginal).fileName(), QStringLiteral("IMG_0001.JPG"));
        QVERIFY(strOriginal.startsWith(QDir(m_strOutput).filePath("photos/")));
        const QString strDetails =
            m_page.evaluate("document.querySelector('#viewer dl').textContent").toString();
        QVERIFY2(strDetails.contains("All Photos, Holidays") && strDetails.contains("2022-06-04"),
                 qPrintable(strDetails));
        // The right arrow moves to the next photo in the list.
        pressKey("ArrowRight", 39);
        QVERIFY(m_page.waitFor(
            "document.getElementById('viewer-title').firstChild.textContent === 'IMG_0002.JPG'"));
        pressKey("Escape", 27);
        QVERIFY(m_page.waitFor("!document.getElementById('viewer').open"));

        // The album chooser lists each album with its count.
        m_page.evaluate("(() => { const s = document.getElementById('album'); s.value = 'Holidays';"
                        " s.dispatchEvent(new Event('change')); })()");
        QVERIFY(m_page.waitFor("location.hash.includes('album=Holidays')"));
        QCOMPARE(shownNames(), (QStringList{"IMG_0001.JPG", "IMG_0002.JPG", "IMG_0004.JPG"}));
    }

    void photoMarksAreShownAndFiltered_data()
    {
        QTest::addColumn<QString>("check");
        QTest::addColumn<QString>("param");
        QTest::addColumn<QString>("badge");
        QTest::addColumn<QStringList>("names");
        // As "Photo Details.csv" of the sample account marks them.
        QTest::newRow("favourites") << "favorite-only"
                                    << "favorite=1"
                                    << "Favourite" << QStringList{"IMG_0001.JPG", "IMG_0004.JPG"};
        QTest::newRow("hidden") << "hidden-only"
                                << "hidden=1"
                                << "Hidden" << QStringList{"IMG_0005.JPG"};
    }

    // Each marked photo carries its mark on its tile, and its check box shows exactly those;
    // a hidden photo is listed with the others, never left out.
    void photoMarksAreShownAndFiltered()
    {
        QFETCH(QString, check);
        QFETCH(QString, param);
        QFETCH(QString, badge);
        QFETCH(QStringList, names);
        // Collects the names of the tiles that carry a mark badge with exactly that text.
        const QString strMarked =
            QStringLiteral("[...document.querySelectorAll('#results .tile')]"
                           ".filter((tile) => [...tile.querySelectorAll('.badge.mark')]"
                           ".some((mark) => mark.textContent === %1))"
                           ".map((tile) => tile.querySelector('.name').firstChild.textContent)")
                .arg(quoted(badge));
        QVERIFY(openView("photos"));
        // All 7 photos are listed, hidden ones included, before any box is checked.
        QCOMPARE(shownNames().size(), 7);
        QStringList listMarked;
        for (const QJsonValue &name : m_page.evaluate(strMarked).toArray())
            listMarked.append(name.toString());
        QCOMPARE(listMarked, names);
        m_page.evaluate(QStringLiteral("document.getElementById(%1).click()").arg(quoted(check)));
        QVERIFY(m_page.waitFor(QStringLiteral("location.hash.includes(%1)").arg(quoted(param))));
        QCOMPARE(shownNames(), names);
        // The viewer names the mark too.
        m_page.evaluate("document.querySelector('#results .tile button').click()");
        QVERIFY(m_page.waitFor("document.getElementById('viewer').open"));
        const QString strDetails =
            m_page.evaluate("document.querySelector('#viewer dl').textContent").toString();
        QVERIFY2(strDetails.contains(badge), qPrintable(strDetails));
        pressKey("Escape", 27);
        QVERIFY(m_page.waitFor("!document.getElementById('viewer').open"));
    }

    void everyLinkAndImageExists_data()
    {
        QTest::addColumn<QString>("view");
        QTest::addColumn<QStringList>("expected"); // among the links, relative to the output
        QTest::newRow("overview") << "overview"
                                  << QStringList{"contacts.vcf", "calendars/Home.ics", "photos"};
        QTest::newRow("photos") << "photos" << QStringList{"photos.json"};
        QTest::newRow("contacts") << "contacts" << QStringList{"contacts.vcf", "contacts.csv"};
        QTest::newRow("notes") << "notes" << QStringList{"notes/Recipes/Pancakes/Pancakes.txt"};
        QTest::newRow("attachments") << "attachments" << QStringList{"note-attachments.json"};
        QTest::newRow("calendar") << "calendar"
                                  << QStringList{"calendars/Home.ics", "calendars/Work.ics"};
        QTest::newRow("reminders") << "reminders" << QStringList{"reminders/Errands.ics"};
    }

    void everyLinkAndImageExists()
    {
        QFETCH(QString, view);
        QFETCH(QStringList, expected);
        QVERIFY(openView(view));
        const QStringList listFiles = referencedFiles();
        for (const QString &strExpected : expected)
            QVERIFY2(listFiles.contains(QDir(m_strOutput).filePath(strExpected)) ||
                         listFiles.contains(QDir(m_strOutput).filePath(strExpected) + '/'),
                     qPrintable(strExpected));
        // Not a page without links: the script and style at least, and each view's files.
        QVERIFY(listFiles.size() > 2);
        // Every file must exist and lie inside the temporary folder, so no link leads outside it.
        for (const QString &strFile : listFiles)
            QVERIFY2(QFileInfo::exists(strFile) &&
                         strFile.startsWith(QDir(m_dir.path()).absolutePath()),
                     qPrintable(strFile));
        // The pictures on screen have loaded.
        QVERIFY(m_page.waitFor("[...document.querySelectorAll('#results img')].slice(0, 6)"
                               ".every((img) => img.complete && img.naturalWidth > 0)"));
    }

    void attachmentsAreLabelledWithTheirNote()
    {
        QVERIFY(openView("attachments"));
        const QJsonArray notes = m_page
                                     .evaluate("[...document.querySelectorAll('#results .tile "
                                               "a.meta')].map((a) => a.textContent)")
                                     .toArray();
        // Three attachment tiles, each naming its note.
        QCOMPARE(notes.size(), 3);
        QVERIFY(notes.contains(QJsonValue("Pancakes")));
        // The note's link opens the notes view at that one note.
        m_page.evaluate("[...document.querySelectorAll('#results .tile a.meta')]"
                        ".find((a) => a.textContent === 'Pancakes').click()");
        // The click changes the fragment to the notes view, so the test waits for that view to
        // finish loading.
        QVERIFY(m_page.waitFor("location.hash.startsWith('#notes') && "
                               "!/loading/.test(document.getElementById('status').textContent)"));
        QCOMPARE(shownNames(), QStringList{"Pancakes"});
    }

    void pagesReachTheLastRow()
    {
        QVERIFY(openView("contacts"));
        // 4,513 contacts at 100 rows a page.
        QCOMPARE(status(), QStringLiteral("Showing 1–100 of 4,513"));
        QCOMPARE(m_page.evaluate("document.querySelectorAll('#results tbody tr').length").toInt(),
                 100);
        m_page.evaluate(
            "document.querySelector('#pager button[aria-label=\"Last page\"]').click()");
        // 4,513 / 100 rounds up to 46 pages, and the last page holds rows 4,501 to 4,513, which is
        // 13 rows.
        QVERIFY(m_page.waitFor("location.hash.includes('page=46')"));
        QCOMPARE(status(), QStringLiteral("Showing 4,501–4,513 of 4,513"));
        QCOMPARE(m_page.evaluate("document.querySelectorAll('#results tbody tr').length").toInt(),
                 13);
    }

    void datesAreIsoEverywhere_data()
    {
        QTest::addColumn<QString>("view");
        QTest::addColumn<QString>("dates");
        QTest::newRow("calendar")
            << "calendar"
            << "[...document.querySelectorAll('#results tbody tr')]"
               ".flatMap((r) => [r.cells[2].textContent, r.cells[3].textContent])";
        QTest::newRow("reminders") << "reminders"
                                   << "[...document.querySelectorAll('#results tbody tr')]"
                                      ".map((r) => r.cells[3].textContent).filter(Boolean)";
        const QString strTimes = QStringLiteral(
            "[...document.querySelectorAll('#results time')].map((t) => t.textContent)");
        QTest::newRow("photos") << "photos" << strTimes;
        QTest::newRow("notes") << "notes" << strTimes;
    }

    void datesAreIsoEverywhere()
    {
        QFETCH(QString, view);
        QFETCH(QString, dates);
        QVERIFY(openView(view));
        const QJsonArray listDates = m_page.evaluate(dates).toArray();
        QVERIFY(!listDates.isEmpty());
        // Matches a date alone or a date with a time, such as "2022-06-04" or "2022-06-04 09:30".
        const QRegularExpression iso(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}( \\d{2}:\\d{2})?$"));
        for (const QJsonValue &date : listDates)
            QVERIFY2(iso.match(date.toString()).hasMatch(), qPrintable(date.toString()));
    }

    void markupFromTheAccountStaysText()
    {
        QVERIFY(openView("contacts"));
        QVERIFY(search("onerror"));
        // The name appears letter for letter as text.
        QCOMPARE(shownNames(), QStringList{"<img src=x onerror=\"window.pwned=1\">"});
        QVERIFY(openView("notes"));
        QVERIFY(search("markup"));
        QVERIFY(m_page.evaluate("document.getElementById('results').textContent")
                    .toString()
                    .contains("<markup-like>"));
        // Neither the tag from the note nor an image with src=x was created in the results.
        QCOMPARE(
            m_page.evaluate("document.querySelectorAll('markup-like, #results img[src=x]').length")
                .toInt(),
            0);
        // The onerror code never ran, so the flag it sets stays undefined.
        QCOMPARE(m_page.evaluate("window.pwned === undefined").toBool(), true);
    }

    // A run of fewer categories into the same folder keeps the earlier views.
    void rerunKeepsEarlierViews()
    {
        // Only contacts is written this time, into the same output folder.
        const HostRun::Result result = HostRun::run(
            {"--account", m_dir.filePath("account"), "--apple-id", "sample@example.com", "--output",
             m_strOutput, "--cookie-dir", m_dir.filePath("cookies"), "--password-stdin",
             "--code-stdin", "--categories", "contacts"},
            "x\n", m_dir.path());
        QVERIFY2(result.nExit == 0, qPrintable(result.strErr));
        QVERIFY(openView("photos"));
        // All seven tabs and every photo of the first run are still there.
        QCOMPARE(m_page.evaluate("document.querySelectorAll('#tabs a').length").toInt(), 7);
        QCOMPARE(shownNames().size(), 7);
    }

    // A file the report cannot draw shows a placeholder with the reason, and its viewer says
    // so rather than showing a broken picture; a stopped run says so at the top of the page.
    void fileWithoutPreviewAndStoppedRun()
    {
        const QString strAccount = m_dir.filePath("account-no-preview");
        SampleAccountWriter writer(strAccount);
        QVERIFY(writer.writeContent());
        // A file named like a photo whose content is no image.
        QVERIFY(writer.writeFile("iCloud Photos/Photos/IMG_0777.JPG", "not a picture at all"));
        const QString strOutput = m_dir.filePath("out-no-preview");
        const QStringList listArguments{
            "--account",        strAccount,     "--apple-id",   "sample@example.com",
            "--output",         strOutput,      "--cookie-dir", m_dir.filePath("cookies"),
            "--password-stdin", "--code-stdin", "--categories", "photos"};
        HostRun::Result result = HostRun::run(listArguments, "x\n", m_dir.path());
        // The first run completes, so copies exist before the stopped run.
        QCOMPARE(result.nExit, 0);
        // Stopped while writing, into the same folder: the copies of the first run are there.
        result = HostRun::run(QStringList(listArguments) << "--test-interrupt-after"
                                                         << "write",
                              "x\n", m_dir.path());
        // A run stopped this way ends with exit code 3.
        QCOMPARE(result.nExit, 3);
        // openView() reads m_strOutput, so it is switched only for the open and restored before
        // QVERIFY can return early.
        const QString strEarlier = m_strOutput;
        m_strOutput = strOutput;
        const bool bOpened = openView("photos");
        m_strOutput = strEarlier;
        QVERIFY(bOpened);
        QVERIFY(m_page.evaluate("document.querySelector('header .notice')?.textContent ?? ''")
                    .toString()
                    .contains("This recovery was stopped before it finished"));
        const QString strTile =
            QStringLiteral("[...document.querySelectorAll('#results .tile')]"
                           ".find((tile) => tile.querySelector('.name').firstChild.textContent === "
                           "'IMG_0777.JPG')");
        QVERIFY(m_page.evaluate(strTile + ".querySelector('img') === null").toBool());
        const QString strTitle =
            m_page.evaluate(strTile + ".querySelector('.no-picture').title").toString();
        // "No preview: " has 12 characters, so the size check requires a reason after it.
        QVERIFY2(strTitle.startsWith("No preview: ") && strTitle.size() > 12, qPrintable(strTitle));

        // Opened, it names the reason and links the original instead of a broken picture.
        m_page.evaluate(strTile + ".querySelector('button').click()");
        QVERIFY(m_page.waitFor("document.getElementById('viewer').open"));
        QVERIFY(m_page.evaluate("document.querySelector('#viewer .media img') === null").toBool());
        QVERIFY(m_page.evaluate("document.querySelector('#viewer .no-preview').textContent")
                    .toString()
                    .startsWith("No preview: "));
        QVERIFY(m_page
                    .evaluate("[...document.querySelectorAll('#viewer a')].some((a) => "
                              "a.textContent === 'Open the original')")
                    .toBool());
    }
};

// Runs with an application object but no GUI; the event loop it provides drives the browser's
// process, socket and network calls.
QTEST_GUILESS_MAIN(ReportTest)
#include "tst_report.moc"
