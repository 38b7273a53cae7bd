/*
 * Drives the desktop recovery window the way a user would, by the object names of its controls,
 * against generated sample accounts written into a temporary folder. initTestCase builds the
 * fixtures once: an unpacked export, the same export as zip files and an export that locks after
 * one refused password. Each test then builds its own MainWindow with fresh cookie, cache and
 * settings paths from newOptions, so no test sees another's sign-in state. The chooseExport and
 * signIn helpers carry a window from the source page to the categories page, and the tests then
 * check pages, labels, run stages and files written. A few tests check parts directly instead:
 * SourcePage on its own, code digit parsing, the translations and accessible names.
 */
#include "CategoriesPage.h"
#include "DesktopPrompter.h"
#include "DesktopTranslations.h"
#include "MainWindow.h"
#include "ProgressPage.h"
#include "RecoveryRun.h"
#include "SampleAccountWriter.h"
#include "SignInMessages.h"
#include "SignInPage.h"
#include "SourcePage.h"
#include "WindowDriver.h"
#include "ZipFixture.h"

#include "AccountChecks.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDirIterator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTranslator>
#include <QXmlStreamReader>
#include <QtTest>

using namespace WindowDriver;

namespace
{
// The sign-in values written into every sample account's settings, so the window's inputs are the
// ones the accounts accept.
const QString kAppleId = QStringLiteral("window@example.com");
const QString kPassword = QStringLiteral("window-password-3");
const QString kCode = QStringLiteral("135790");
// Plenty for a run of these small accounts, which ends in seconds.
constexpr int kRunMs = 120000;

// An unreadable or missing file gives an empty array rather than a failure, so callers see it only
// as empty content.
QByteArray bytesOf(const QString &strPath)
{
    QFile file(strPath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

/** What is wrong with the photo copies below @p strOutput (empty: nothing): every original of
 *  the account has its copy, each the original byte for byte. */
QString photoCopiesProblem(const QString &strAccount, const QString &strOutput)
{
    // Originals are keyed by file name alone, so two originals with one name in different
    // subfolders keep only the last one found.
    QMap<QString, QString> mapOriginals;
    QDirIterator itOriginals(QDir(strAccount).filePath(QStringLiteral("iCloud Photos")),
                             QDir::Files, QDirIterator::Subdirectories);
    while (itOriginals.hasNext()) {
        const QString strPath = itOriginals.next();
        // Files ending in .csv are left out, so they are neither expected among the copies nor
        // compared.
        if (!strPath.endsWith(QLatin1String(".csv")))
            mapOriginals.insert(QFileInfo(strPath).fileName(), strPath);
    }
    // Reported as a problem so that an account without photos cannot pass the check with nothing
    // compared.
    if (mapOriginals.isEmpty())
        return QStringLiteral("the account has no photos");
    QSet<QString> setCopied;
    // Every file under the output's photos folder, at any depth, must match an original by name
    // and equal it byte for byte; the first mismatch is returned.
    QDirIterator itCopies(QDir(strOutput).filePath(QStringLiteral("photos")), QDir::Files,
                          QDirIterator::Subdirectories);
    while (itCopies.hasNext()) {
        const QString strCopy = itCopies.next();
        const QString strName = QFileInfo(strCopy).fileName();
        if (!mapOriginals.contains(strName))
            return QStringLiteral("%1 has no original").arg(strCopy);
        if (bytesOf(strCopy) != bytesOf(mapOriginals.value(strName)))
            return QStringLiteral("%1 differs from its original").arg(strCopy);
        setCopied.insert(strName);
    }
    // The second pass catches originals with no copy; QMap keys come sorted, so the first missing
    // name in sort order is the one reported.
    for (const QString &strName : mapOriginals.keys()) {
        if (!setCopied.contains(strName))
            return QStringLiteral("%1 was not copied").arg(strName);
    }
    // Empty means no problem, so a QCOMPARE against QString() prints the problem text when it
    // fails.
    return QString();
}
} // namespace

// The window driven as a user drives it, through its named controls, against Apple's data
// export of a generated account with a password and two-step verification.
class DesktopWindowTest : public QObject
{
    Q_OBJECT

private:
    // Holds every fixture and output of the run; QTemporaryDir removes it when the test object is
    // destroyed.
    QTemporaryDir m_dir;
    QString m_strAccount; // the export unpacked
    QString m_strZipped;  // the same export as Apple's zip files
    QString m_strLocked;  // an export that locks after one wrong password
    // One counter for all names, so every path is unique: newPath("state-") then
    // newPath("export-") give state-1 and export-2.
    int m_nPaths = 0;

    QString newPath(const QString &strName)
    {
        return m_dir.filePath(strName + QString::number(++m_nPaths));
    }

    /** Folders of the test's own: never the user's settings or sign-in state. */
    WindowOptions newOptions()
    {
        // Each window gets its own state folder, so cookies remembered by one test cannot spare
        // another its code.
        const QString strState = newPath(QStringLiteral("state-"));
        WindowOptions options;
        options.strCookieDir = strState + QStringLiteral("/cookies");
        options.strCacheDir = strState + QStringLiteral("/cache");
        options.strSettingsFile = strState + QStringLiteral("/settings.ini");
        return options;
    }

    /** The export chosen on the source page, and Next. */
    static void chooseExport(const MainWindow &window, const QString &strPath)
    {
        // QtTest checks return only from this helper on failure; the calling test goes on, with
        // the failure already recorded.
        QCOMPARE(currentPage(window), QStringLiteral("sourcePage"));
        click(window, "exportChoice");
        type(window, "appleIdEdit", kAppleId);
        // Native separators, as a user on the platform would type the path.
        type(window, "exportPathEdit", QDir::toNativeSeparators(strPath));
        click(window, "nextButton");
    }

    /** Right password, the first device, the right code: up to the categories. */
    static void signIn(const MainWindow &window)
    {
        // The device list showing is the sign that the password was taken; the code is then sent
        // with the list left as shown.
        waitForPassword(window);
        type(window, "passwordEdit", kPassword);
        click(window, "signInButton");
        QTRY_VERIFY_WITH_TIMEOUT(control<QWidget>(window, "deviceList")->isVisible(), kRunMs);
        click(window, "sendCodeButton");
        giveCode(window, kCode);
        QTRY_COMPARE_WITH_TIMEOUT(currentPage(window), QStringLiteral("categoriesPage"), kRunMs);
    }

    static QString outcome(const MainWindow &window)
    {
        // The progress page's outcome label, empty while the run has not ended.
        return control<QLabel>(window, "outcomeLabel")->text();
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The locked fixture is the same content as the main account, differing only in its
        // settings.
        m_strLocked = m_dir.filePath(QStringLiteral("locked"));
        SampleAccountWriter locked(m_strLocked);
        QVERIFY(locked.writeContent());
        // Locked after the first refused password.
        QVERIFY(locked.writeSettings(kAppleId, kPassword, kCode, 1000, 1));
        // Lets RecoveryOutcome values pass through queued connections and QVariant, as the run's
        // outcome signals need.
        qRegisterMetaType<RecoveryOutcome>();
        QVERIFY(m_dir.isValid());
        m_strAccount = m_dir.filePath(QStringLiteral("account"));
        SampleAccountWriter writer(m_strAccount);
        QVERIFY(writer.writeContent());
        QVERIFY(writer.writeSettings(kAppleId, kPassword, kCode, 1000));
        m_strZipped = m_dir.filePath(QStringLiteral("zipped"));
        // The zipped fixture gets the sign-in settings beside it next, since the zip files alone
        // do not carry them.
        QVERIFY(ZipFixture::zipParts(m_strAccount, m_strZipped));
        // The sign-in settings lie beside the zip files, as the account's own.
        QVERIFY(QFile::copy(QDir(m_strAccount).filePath(QStringLiteral("account.json")),
                            QDir(m_strZipped).filePath(QStringLiteral("account.json"))));
    }

    void wholeRun_data()
    {
        // Runs wholeRun twice, once on the folder and once on the zip files; both must end the
        // same.
        QTest::addColumn<bool>("zipped");
        QTest::newRow("folder") << false;
        QTest::newRow("zip files") << true;
    }

    // From the account to the exported folder: a wrong password and a wrong code are told on
    // the page and asked again, the second device gets the code typed with a space, the
    // categories show the account's counts, and the export writes what icloud-recover writes.
    void wholeRun()
    {
        QFETCH(bool, zipped);
        MainWindow window(newOptions());
        window.show();
        chooseExport(window, zipped ? m_strZipped : m_strAccount);
        // A wrong password first: the exact message for that refusal, an emptied field and no code
        // field yet.
        waitForPassword(window);

        type(window, "passwordEdit", QStringLiteral("not-the-password"));
        click(window, "signInButton");
        auto *pMessage = control<QLabel>(window, "signInMessageLabel");
        // The label must read exactly what SignInMessages gives for the result this refusal
        // produces.
        QTRY_COMPARE_WITH_TIMEOUT(pMessage->text(), SignInMessages::authResult(4), kRunMs);
        waitForPassword(window);
        QVERIFY(control<QLineEdit>(window, "passwordEdit")->text().isEmpty());
        QVERIFY(!control<QWidget>(window, "codeEdit")->isVisible());

        type(window, "passwordEdit", kPassword);
        click(window, "signInButton");
        // The password is not kept in the field once given.
        QVERIFY(control<QLineEdit>(window, "passwordEdit")->text().isEmpty());
        auto *pDevices = control<QListWidget>(window, "deviceList");
        QTRY_VERIFY_WITH_TIMEOUT(pDevices->isVisible(), kRunMs);
        // Two devices, the second an SMS number shown masked.
        QCOMPARE(pDevices->count(), 2);
        QCOMPARE(pDevices->item(1)->text(), QStringLiteral("SMS +1 (***) ***-0042"));
        // Chosen by keyboard: one Down from the starting row must land on row 1, so the list has
        // to start on row 0.
        pDevices->setFocus();
        QTest::keyClick(pDevices, Qt::Key_Down);
        QCOMPARE(pDevices->currentRow(), 1);
        click(window, "sendCodeButton");

        // A wrong code, spaced like a typed one, must be refused with its own message and the code
        // asked again.
        giveCode(window, QStringLiteral("000 000"));
        QTRY_COMPARE_WITH_TIMEOUT(pMessage->text(), SignInMessages::codeResult(-21669), kRunMs);
        // kCode split as "135 790": the space must be dropped before the code is checked.
        giveCode(window, kCode.left(3) + QLatin1Char(' ') + kCode.mid(3));

        QTRY_COMPARE_WITH_TIMEOUT(currentPage(window), QStringLiteral("categoriesPage"), kRunMs);
        // Every category is offered ticked, and each count label ends with the same wording.
        for (const char *pszName : {"contacts", "notes", "reminders", "calendar", "photos"}) {
            const QByteArray byteName = QByteArray("category_") + pszName;
            auto *pCheck = control<QCheckBox>(window, byteName.constData());
            // The null check comes first, so a missing checkbox fails with its name rather than
            // crashing.
            QVERIFY2(pCheck && pCheck->isChecked(), pszName);
            const QByteArray byteCount = QByteArray("count_") + pszName;
            const QString strCount = control<QLabel>(window, byteCount.constData())->text();
            QVERIFY2(strCount.endsWith(QLatin1String(" in the account")),
                     qPrintable(QString::fromLatin1(pszName) + QStringLiteral(": ") + strCount));
        }
        // The sample account's twelve contacts, and its seven photo files.
        QCOMPARE(control<QLabel>(window, "count_contacts")->text(), CategoriesPage::countText(12));
        QCOMPARE(control<QLabel>(window, "count_photos")->text(), CategoriesPage::countText(7));
        click(window, "recoverButton");
        // Compared at once, not polled: Recover must switch to the progress page while the click
        // is handled.
        QCOMPARE(currentPage(window), QStringLiteral("progressPage"));
        QTRY_COMPARE_WITH_TIMEOUT(outcome(window), QStringLiteral("Done"), kRunMs);
        // A finished run leaves the bar full, Browse open and Pause closed.
        QCOMPARE(control<QProgressBar>(window, "progressBar")->value(), 100);
        QVERIFY(control<QPushButton>(window, "browseButton")->isEnabled());
        QVERIFY(!control<QPushButton>(window, "pauseButton")->isEnabled());
        click(window, "browseButton");
        QCOMPARE(currentPage(window), QStringLiteral("browsePage"));

        auto *pExport = control<QAction>(window, "exportAction");
        QVERIFY(pExport->isEnabled());
        // The action is triggered directly; no menu is opened.
        pExport->trigger();
        QCOMPARE(currentPage(window), QStringLiteral("exportPage"));
        const QString strOutput = newPath(QStringLiteral("export-"));
        // A file of the user's in the folder, which the export never touches.
        const QByteArray byteOwn("kept as it is\n");
        QVERIFY(SampleAccountWriter(strOutput).writeFile(QStringLiteral("notes.txt"), byteOwn));
        type(window, "exportFolderEdit", QDir::toNativeSeparators(strOutput));
        // Typing the folder must fill the free space label.
        QVERIFY(!control<QLabel>(window, "freeSpaceLabel")->text().isEmpty());
        for (const char *pszName : {"contacts", "notes", "reminders", "calendar", "photos"}) {
            const QByteArray byteName = QByteArray("export_") + pszName;
            QVERIFY2(control<QCheckBox>(window, byteName.constData())->isChecked(), pszName);
        }
        // Open Report turning enabled is the sign the export has ended, so it must start disabled.
        QVERIFY(!control<QPushButton>(window, "openReportButton")->isEnabled());
        click(window, "exportButton");
        QTRY_VERIFY_WITH_TIMEOUT(control<QPushButton>(window, "openReportButton")->isEnabled(),
                                 kRunMs);
        QVERIFY(control<QPushButton>(window, "showFolderButton")->isEnabled());
        // The export's own files, each checked by name in the output's top folder.
        for (const char *pszFile : {"contacts.vcf", "contacts.json", "photos.json", "index.html"})
            QVERIFY2(QFileInfo(QDir(strOutput).filePath(pszFile)).isFile(), pszFile);
        QCOMPARE(photoCopiesProblem(m_strAccount, strOutput), QString());
        QCOMPARE(bytesOf(QDir(strOutput).filePath(QStringLiteral("notes.txt"))), byteOwn);
    }

    // The pause button pauses the run and resumes it, its words following the run.
    void pauseAndResume()
    {
        MainWindow window(newOptions());
        window.show();
        chooseExport(window, m_strAccount);
        signIn(window);
        // Paused in the same turn of the event loop as the job starts, so that the job
        // cannot have ended before.
        click(window, "recoverButton");
        auto *pPause = control<QPushButton>(window, "pauseButton");
        // Texts compared through tr, so the test holds in whatever language is installed.
        QCOMPARE(pPause->text(), ProgressPage::tr("&Pause"));
        click(window, "pauseButton");
        // The run reports paused only once the job has reached a pause, so this is polled.
        QTRY_VERIFY_WITH_TIMEOUT(window.run()->isPaused(), kRunMs);
        // QTRY_COMPARE without a timeout polls for its default time only.
        QTRY_COMPARE(pPause->text(), ProgressPage::tr("&Resume"));
        // Paused is not ended: no outcome is shown yet.
        QVERIFY(outcome(window).isEmpty());
        click(window, "pauseButton");
        QTRY_VERIFY_WITH_TIMEOUT(!window.run()->isPaused(), kRunMs);
        QCOMPARE(pPause->text(), ProgressPage::tr("&Pause"));
        QTRY_COMPARE_WITH_TIMEOUT(outcome(window), QStringLiteral("Done"), kRunMs);
    }

    void stops_data()
    {
        // Where the stop is made, and the page the window must be left on: back to the source page
        // from the sign-in, but the progress page for the other two.
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("page");
        QTest::newRow("at the sign-in") << "signIn"
                                        << "sourcePage";
        QTest::newRow("choosing the categories") << "categories"
                                                 << "progressPage";
        QTest::newRow("during the job") << "job"
                                        << "progressPage";
    }

    // A stop anywhere ends as "Stopped", never as a failure.
    void stops()
    {
        QFETCH(QString, where);
        QFETCH(QString, page);
        MainWindow window(newOptions());
        window.show();
        chooseExport(window, m_strAccount);
        if (where == QLatin1String("signIn")) {
            waitForPassword(window);
            click(window, "cancelSignInButton");
        } else {
            signIn(window);
            if (where == QLatin1String("categories")) {
                click(window, "cancelCategoriesButton");
            } else {
                // Stopped in the same turn as the job starts: it cannot have ended before.
                click(window, "recoverButton");
                // Read while the click is handled, so the job has started fetching and has not yet
                // ended.
                QCOMPARE(window.run()->stage(), RecoveryRun::Fetching);
                click(window, "stopButton");
            }
        }
        // Polled until the run has finished, then the outcome, its words and the page are read.
        QTRY_COMPARE_WITH_TIMEOUT(window.run()->stage(), RecoveryRun::Finished, kRunMs);
        QCOMPARE(window.run()->outcome(), RecoveryOutcome::StoppedByUser);
        QCOMPARE(outcome(window), QStringLiteral("Stopped"));
        QCOMPARE(currentPage(window), page);
        // A finished run has nothing left to stop.
        QVERIFY(!control<QPushButton>(window, "stopButton")->isEnabled());
    }

    // A second recovery in the same window, after the first: the verification the first
    // made is remembered in the cookie folder, so no code is asked.
    void rerunAsksNoCode()
    {
        MainWindow window(newOptions());
        window.show();
        // The prompter is found among the window's children; the spy counts how many times a code
        // is asked.
        auto *pPrompter = window.findChild<DesktopPrompter *>();
        QSignalSpy codes(pPrompter, &DesktopPrompter::codeAsked);
        chooseExport(window, m_strAccount);
        signIn(window);
        click(window, "recoverButton");
        QTRY_COMPARE_WITH_TIMEOUT(outcome(window), QStringLiteral("Done"), kRunMs);
        // One code for the first run, from signIn.
        QCOMPARE(codes.count(), 1);

        control<QAction>(window, "newRecoveryAction")->trigger();
        QCOMPARE(currentPage(window), QStringLiteral("sourcePage"));
        // A new recovery drops the old run, and with it the export.
        QVERIFY(!window.run());
        QVERIFY(!control<QAction>(window, "exportAction")->isEnabled());
        // The Apple ID and the source's path are still there.
        QCOMPARE(control<QLineEdit>(window, "appleIdEdit")->text(), kAppleId);
        // Next without typing again: the chosen source and its path must still be filled in.
        click(window, "nextButton");
        waitForPassword(window);
        type(window, "passwordEdit", kPassword);
        click(window, "signInButton");
        QTRY_COMPARE_WITH_TIMEOUT(currentPage(window), QStringLiteral("categoriesPage"), kRunMs);
        // Still one: the second sign-in went from the password straight to the categories.
        QCOMPARE(codes.count(), 1);
        click(window, "recoverButton");
        QTRY_COMPARE_WITH_TIMEOUT(outcome(window), QStringLiteral("Done"), kRunMs);
    }

    // A folder that is no export is named on the page, and nothing is asked.
    void sourceProblemShown()
    {
        MainWindow window(newOptions());
        window.show();
        const QString strEmpty = newPath(QStringLiteral("empty-"));
        QVERIFY(QDir().mkpath(strEmpty));
        // The expected text comes from AccountChecks itself, so the page must show exactly its
        // words.
        const QString strProblem = AccountChecks::problemOf(strEmpty);
        QVERIFY(!strProblem.isEmpty());
        chooseExport(window, strEmpty);
        auto *pLabel = control<QLabel>(window, "sourceProblemLabel");
        QCOMPARE(pLabel->text(), strProblem);
        QVERIFY(!pLabel->isHidden());
        QCOMPARE(currentPage(window), QStringLiteral("sourcePage"));
        // No run is made for a source with a problem.
        QVERIFY(!window.run());
    }

    // Next waits for what the chosen source needs.
    void nextNeedsCompleteInput()
    {
        MainWindow window(newOptions());
        window.show();
        auto *pNext = control<QPushButton>(window, "nextButton");
        click(window, "exportChoice");
        // Both fields empty: Next is disabled.
        type(window, "appleIdEdit", QString());
        type(window, "exportPathEdit", QString());
        QVERIFY(!pNext->isEnabled());
        // An export needs only its path: the Apple ID is still empty here.
        type(window, "exportPathEdit", QStringLiteral("somewhere"));
        QVERIFY(pNext->isEnabled());
        click(window, "davChoice");
        QVERIFY(!pNext->isEnabled());
        // A plain http address is not enough for a server, even with the Apple ID.
        type(window, "davAddressEdit", QStringLiteral("http://dav.example.com/"));
        type(window, "appleIdEdit", kAppleId);
        QVERIFY(!pNext->isEnabled());
        // With https the server choice is complete.
        type(window, "davAddressEdit", QStringLiteral("https://dav.example.com/"));
        QVERIFY(pNext->isEnabled());
        // iCloud needs only the Apple ID, which removing it shows.
        click(window, "icloudChoice");
        QVERIFY(pNext->isEnabled());
        type(window, "appleIdEdit", QString());
        QVERIFY(!pNext->isEnabled());
    }

    // An export stopped as it starts ends as stopped, and leaves the folder's own files alone.
    void exportStopped()
    {
        MainWindow window(newOptions());
        window.show();
        chooseExport(window, m_strAccount);
        signIn(window);
        click(window, "recoverButton");
        QTRY_COMPARE_WITH_TIMEOUT(outcome(window), QStringLiteral("Done"), kRunMs);
        control<QAction>(window, "exportAction")->trigger();
        const QString strOutput = newPath(QStringLiteral("stopped-export-"));
        const QByteArray byteOwn("the user's own file\n");
        QVERIFY(SampleAccountWriter(strOutput).writeFile(QStringLiteral("mine.txt"), byteOwn));
        type(window, "exportFolderEdit", QDir::toNativeSeparators(strOutput));
        // Stopped in the same turn as it starts: before anything is written.
        click(window, "exportButton");
        click(window, "exportStopButton");
        auto *pMessage = control<QLabel>(window, "exportMessageLabel");
        // Only the start of the message is fixed; the rest may vary.
        QTRY_VERIFY_WITH_TIMEOUT(pMessage->text().startsWith(QLatin1String("Stopped")), kRunMs);
        // A stop must not read as a failure.
        QVERIFY(!pMessage->text().contains(QLatin1String("failed")));
        QCOMPARE(bytesOf(QDir(strOutput).filePath(QStringLiteral("mine.txt"))), byteOwn);
        // Another export may follow.
        QVERIFY(control<QPushButton>(window, "exportButton")->isEnabled());
        QVERIFY(control<QAction>(window, "newRecoveryAction")->isEnabled());
    }

    // A locked account is told in clear words on the sign-in page, which then only leads back.
    void lockedAccountTold()
    {
        MainWindow window(newOptions());
        window.show();
        // The locked fixture's settings lock it after the first refused password.
        chooseExport(window, m_strLocked);
        waitForPassword(window);
        type(window, "passwordEdit", QStringLiteral("wrong-once"));
        click(window, "signInButton");
        auto *pMessage = control<QLabel>(window, "signInMessageLabel");
        QTRY_COMPARE_WITH_TIMEOUT(pMessage->text(), SignInMessages::authResult(4), kRunMs);
        waitForPassword(window);
        // Even the right password is refused now.
        type(window, "passwordEdit", kPassword);
        click(window, "signInButton");
        // The right password ends the run instead of going on.
        QTRY_COMPARE_WITH_TIMEOUT(window.run()->stage(), RecoveryRun::Finished, kRunMs);
        // The message for this refusal differs from the wrong-password one above.
        QCOMPARE(pMessage->text(), SignInMessages::authResult(5));
        QCOMPARE(currentPage(window), QStringLiteral("signInPage"));
        // The password field goes, so Cancel is the only way on.
        QVERIFY(!control<QWidget>(window, "passwordEdit")->isVisible());
        QCOMPARE(window.run()->outcome(), RecoveryOutcome::SignInFailed);
        click(window, "cancelSignInButton");
        QCOMPARE(currentPage(window), QStringLiteral("sourcePage"));
    }

    // The Apple ID and the folders are remembered for the next window; the password never.
    void settingsRemembered()
    {
        // Both windows share these options, so the second reads the file the first wrote.
        const WindowOptions options = newOptions();
        {
            MainWindow window(options);
            window.show();
            chooseExport(window, m_strAccount);
            waitForPassword(window);
            type(window, "passwordEdit", kPassword);
            click(window, "signInButton");
            QTRY_VERIFY_WITH_TIMEOUT(control<QWidget>(window, "deviceList")->isVisible(), kRunMs);
            window.close();
        }
        // Not shown: the Apple ID must be filled in as the window is built.
        MainWindow window(options);
        QCOMPARE(control<QLineEdit>(window, "appleIdEdit")->text(), kAppleId);
        const QByteArray byteSettings = bytesOf(options.strSettingsFile);
        // The settings file's raw bytes are searched, so the password cannot be in it in plain
        // form anywhere.
        QVERIFY(byteSettings.contains(kAppleId.toUtf8()));
        QVERIFY(!byteSettings.contains(kPassword.toUtf8()));
    }

    // The about box names the licences of the libraries the program loads.
    void aboutBoxListsLicences()
    {
        MainWindow window(newOptions());
        window.show();
        control<QAction>(window, "aboutAction")->trigger();
        QTableWidget *pTable = nullptr;
        // Polled, since the about box may appear only once events are processed.
        QTRY_VERIFY((pTable = window.findChild<QTableWidget *>(QStringLiteral("licenceTable"))));
        QStringList listLicences;
        // Column 0 holds the library and column 2 its licence; column 1 is not read.
        for (int nRow = 0; nRow < pTable->rowCount(); ++nRow)
            listLicences.append(pTable->item(nRow, 0)->text() + QStringLiteral(": ") +
                                pTable->item(nRow, 2)->text());
        // Exact strings, so the library name and its licence text must both match.
        for (const char *pszLibrary :
             {"Qt 5.15: LGPL-3.0", "libzip: BSD-3-Clause", "OpenSSL (libcrypto): Apache-2.0"})
            QVERIFY2(listLicences.contains(QLatin1String(pszLibrary)), pszLibrary);
        QVERIFY(window.findChild<QPushButton *>(QStringLiteral("aboutQtButton")));
    }

    // The German catalogue is built in and loads for a German locale.
    void germanLoads()
    {
        // The texts are read while the German catalogue is installed.
        QVERIFY(DesktopTranslations::install(*qApp, QLocale(QLocale::German, QLocale::Germany)));
        const QString strStopped = ProgressPage::outcomeText(RecoveryOutcome::StoppedByUser);
        const QString strPhotos = CategoriesPage::titleOf(21);
        // The next tests read English again.
        for (QTranslator *pTranslator : qApp->findChildren<QTranslator *>()) {
            QCoreApplication::removeTranslator(pTranslator);
            delete pTranslator;
        }
        QCOMPARE(strStopped, QStringLiteral("Angehalten"));
        QCOMPARE(strPhotos, QStringLiteral("Fotos"));
        // With the translators gone the same call must give English again.
        QCOMPARE(ProgressPage::outcomeText(RecoveryOutcome::StoppedByUser),
                 QStringLiteral("Stopped"));
    }

    void accountTexts_data()
    {
        QTest::addColumn<QString>("choice");
        QTest::addColumn<bool>("china");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("account");
        // The account text expected for each choice of the source page, with the China box ticked
        // or not.
        QTest::newRow("iCloud") << "icloudChoice" << false << QString() << "icloud:";
        QTest::newRow("iCloud in China") << "icloudChoice" << true << QString() << "icloud:cn";
        QTest::newRow("server") << "davChoice" << false << "https://dav.example.com/dav/"
                                << "https://dav.example.com/dav/";
        QTest::newRow("export") << "exportChoice" << false << QString() << "export";
    }

    // Each choice of the source page gives the engine its account text.
    void accountTexts()
    {
        QFETCH(QString, choice);
        QFETCH(bool, china);
        QFETCH(QString, address);
        QFETCH(QString, account);
        // The export's path is known only at run time, so its row carries a word that is replaced
        // here.
        if (account == QLatin1String("export"))
            account = m_strAccount;
        // The page alone, outside any window, so only its accepted signal is seen.
        SourcePage page;
        page.show();
        QSignalSpy accepted(&page, &SourcePage::accepted);
        auto find = [&page](const char *pszName) {
            return page.findChild<QWidget *>(QLatin1String(pszName));
        };
        auto *pChoice = qobject_cast<QRadioButton *>(find(qPrintable(choice)));
        QVERIFY(pChoice);
        // The click lands near the left edge, at half the button's height.
        QTest::mouseClick(pChoice, Qt::LeftButton, Qt::NoModifier,
                          QPoint(6, pChoice->height() / 2));
        QVERIFY(pChoice->isChecked());
        // All fields are typed whatever the choice, so the account text must come from the chosen
        // one only.
        QTest::keyClicks(find("appleIdEdit"), kAppleId);
        if (china)
            QTest::mouseClick(find("chinaCheck"), Qt::LeftButton, Qt::NoModifier,
                              QPoint(6, find("chinaCheck")->height() / 2));
        QTest::keyClicks(find("davAddressEdit"), address);
        QTest::keyClicks(find("exportPathEdit"), QDir::toNativeSeparators(m_strAccount));
        QTest::mouseClick(find("nextButton"), Qt::LeftButton);
        // Accepted once, with the account text first and the Apple ID second.
        QCOMPARE(accepted.count(), 1);
        QCOMPARE(accepted.first().at(0).toString(), account);
        QCOMPARE(accepted.first().at(1).toString(), kAppleId);
    }

    // Every control of every page has a name a screen reader can say.
    void everyControlNamed()
    {
        MainWindow window(newOptions());
        // The window is not shown; every page is searched through the stack's descendants.
        QStackedWidget *pStack = window.findChild<QStackedWidget *>();
        int nControls = 0;
        for (QWidget *pWidget : pStack->findChildren<QWidget *>()) {
            // Buttons, line edits, lists, text edits and progress bars count as controls; labels
            // do not.
            const bool bControl =
                qobject_cast<QAbstractButton *>(pWidget) || qobject_cast<QLineEdit *>(pWidget) ||
                qobject_cast<QListWidget *>(pWidget) || qobject_cast<QPlainTextEdit *>(pWidget) ||
                qobject_cast<QProgressBar *>(pWidget);
            if (!bControl)
                continue;
            ++nControls;
            // A failure names the class, the object name and the parent's accessible name, to find
            // the control.
            QVERIFY2(!pWidget->accessibleName().isEmpty(),
                     qPrintable(QStringLiteral("%1 %2 in %3")
                                    .arg(QString::fromLatin1(pWidget->metaObject()->className()),
                                         pWidget->objectName(),
                                         pWidget->parentWidget()
                                             ? pWidget->parentWidget()->accessibleName()
                                             : QString())));
        }
        // More than 30 controls must be found, so the search cannot pass on too few.
        QVERIFY(nControls > 30);
    }

    void codeDigits_data()
    {
        // Spaces and dashes are dropped, even around and between the digits: " 12 34-56 " gives
        // "123456".
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("digits");
        QTest::newRow("spaced") << "123 456"
                                << "123456";
        QTest::newRow("dashed") << "123-456"
                                << "123456";
        QTest::newRow("plain") << "424242"
                               << "424242";
        QTest::newRow("around") << " 12 34-56 "
                                << "123456";
    }

    void codeDigits()
    {
        QFETCH(QString, typed);
        QFETCH(QString, digits);
        QCOMPARE(SignInPage::codeDigits(typed), digits);
    }

    // Every text of the window has its German translation.
    void germanComplete()
    {
        // DESKTOP_TS_DIR comes from the build; the source catalogue is read, not the compiled one.
        QFile file(QStringLiteral(DESKTOP_TS_DIR "/icloud-recover-desktop_de.ts"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QXmlStreamReader xml(&file);
        int nMessages = 0;
        QString strSource;
        while (!xml.atEnd()) {
            xml.readNext();
            if (!xml.isStartElement())
                continue;
            // The last source text is kept to name a failing translation.
            if (xml.name() == QLatin1String("source")) {
                strSource = xml.readElementText();
            } else if (xml.name() == QLatin1String("translation")) {
                ++nMessages;
                // An empty type attribute means the Qt Linguist entry is neither unfinished nor
                // obsolete.
                const QString strType = xml.attributes().value(QStringLiteral("type")).toString();
                const QString strText = xml.readElementText();
                QVERIFY2(strType.isEmpty() && !strText.isEmpty(), qPrintable(strSource));
            }
        }
        QVERIFY(!xml.hasError());
        // More than 50 translations must be seen, so an empty or cut file cannot pass.
        QVERIFY(nMessages > 50);
    }
};

// QTEST_MAIN builds the QApplication the widgets need; the moc include is needed as the Q_OBJECT
// class lives in this file.
QTEST_MAIN(DesktopWindowTest)
#include "tst_desktop_window.moc"
