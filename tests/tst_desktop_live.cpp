// The window host driven through its controls against live sources on the loopback: the
// iCloud stand-in over TLS serving one account with every category (desktop_account.py), and
// Radicale serving the DAV fixture account. The servers and python3 are required: a missing
// one fails the test.
#include "CategoriesPage.h"
#include "DavFixtures.h"
#include "DesktopPrompter.h"
#include "ICloudStandIn.h"
#include "MainWindow.h"
#include "ProgressPage.h"
#include "RadicaleServer.h"
#include "RecoveryRun.h"
#include "RecoverySummary.h"
#include "SignInMessages.h"
#include "WindowDriver.h"

#include <QAction>
#include <QCheckBox>
#include <QCryptographicHash>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QtTest>

using namespace WindowDriver;

namespace
{
// Generous: the machine running the tests may be loaded.
constexpr int kRunMs = 180000;
// Download bodies sent slowly, so that the download pass lasts a few seconds.
const QJsonObject kSlowDownloads{{"chunk", 64}, {"delay", 0.03}};

// Returns an empty object both when the file cannot be opened and when its text is not a JSON
// object, so callers can only test emptiness; initTestCase does that for expect.json.
QJsonObject readJson(const QString &strFile)
{
    QFile file(strFile);
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object()
                                          : QJsonObject();
}

// An unreadable or missing file gives empty bytes, so the checks that follow fail on no UIDs or on
// a digest that matches nothing, rather than stopping on an error.
QByteArray bytesOf(const QString &strPath)
{
    QFile file(strPath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

/** The UIDs of the vCards and iCalendar objects of @p byteText. */
QSet<QString> uidsIn(const QByteArray &byteText)
{
    // Multiline mode anchors each match to one line, and the lazy capture stops before an optional
    // carriage return, so CRLF text such as "UID:C-ANNA\r\n" yields "C-ANNA". The set holds each
    // UID once, however often it appears.
    QSet<QString> setUids;
    const QRegularExpression uid(QStringLiteral("^UID:(.+?)\\r?$"),
                                 QRegularExpression::MultilineOption);
    auto it = uid.globalMatch(QString::fromUtf8(byteText));
    while (it.hasNext())
        setUids.insert(it.next().captured(1));
    return setUids;
}
} // namespace

class DesktopLiveTest : public QObject
{
    Q_OBJECT

private:
    // Holds the generated account, Radicale's data, each window's state folder and each export
    // folder, all removed when the object is destroyed.
    QTemporaryDir m_dir;
    ICloudStandIn m_standIn;
    RadicaleServer m_radicale;
    // Empty once Radicale runs with the fixture account loaded; davWholeRun fails on a non-empty
    // value, so only the DAV test fails.
    QString m_strRadicaleProblem; // why Radicale does not run here
    QJsonObject m_expect;         // desktop_account.py's expect.json
    // Counts every name handed out by newPath, across all tests.
    int m_nPaths = 0;

    QString newPath(const QString &strName)
    {
        // The counter is pre-incremented, so the first call with "state-" gives "state-1" and a
        // later call with "export-" gives "export-2". No two tests share a folder. Nothing is
        // created on disk here.
        return m_dir.filePath(strName + QString::number(++m_nPaths));
    }

    /** Folders of the test's own, trusting @p strCaFile. */
    WindowOptions newOptions(const QString &strCaFile)
    {
        // A fresh state folder per window means no test starts with another test's cookies, cache
        // or settings. A second recovery inside the same window still reuses them.
        const QString strState = newPath(QStringLiteral("state-"));
        WindowOptions options;
        options.strCookieDir = strState + QStringLiteral("/cookies");
        options.strCacheDir = strState + QStringLiteral("/cache");
        options.strSettingsFile = strState + QStringLiteral("/settings.ini");
        options.strCaFile = strCaFile;
        return options;
    }

    // An absent "account" gives an empty object, so accountText then returns empty strings.
    QJsonObject account() const { return m_expect.value(QStringLiteral("account")).toObject(); }
    QString accountText(const char *pszKey) const
    {
        return account().value(QLatin1String(pszKey)).toString();
    }
    // A category missing from "counts" gives -1.
    int expectedCount(const char *pszCategory) const
    {
        return m_expect.value(QStringLiteral("counts"))
            .toObject()
            .value(QLatin1String(pszCategory))
            .toInt(-1);
    }

    // The outcome label stays empty while a run is still going; the pause check in icloudWholeRun
    // relies on that.
    static QString outcome(const MainWindow &window)
    {
        return control<QLabel>(window, "outcomeLabel")->text();
    }

    /** The rows the browse page's view @p pszView shows. */
    static int rowsOf(const MainWindow &window, const char *pszView)
    {
        // -1 stands for a view that was not found, so the comparison fails instead of
        // dereferencing null.
        auto *pView = control<QAbstractItemView>(window, pszView);
        return pView ? pView->model()->rowCount() : -1;
    }

    /** The iCloud choice with the account's Apple ID, and Next. */
    void chooseICloud(const MainWindow &window)
    {
        // The helper must start on the source page. Choosing iCloud shows the Apple ID field,
        // which is filled before Next.
        QCOMPARE(currentPage(window), QStringLiteral("sourcePage"));
        click(window, "icloudChoice");
        type(window, "appleIdEdit", accountText("appleId"));
        click(window, "nextButton");
    }

    /** Right password, the first device, the right code: up to the categories. */
    void signIn(const MainWindow &window)
    {
        // The steps run in sign-in order: password, wait for the device list, send a code to
        // whichever device is current, then type the code. The helper returns once the categories
        // page is shown.
        waitForPassword(window);
        type(window, "passwordEdit", accountText("password"));
        click(window, "signInButton");
        // The QTRY macros process events while they poll, so the window's network replies are
        // handled during the wait.
        QTRY_VERIFY_WITH_TIMEOUT(control<QWidget>(window, "deviceList")->isVisible(), kRunMs);
        click(window, "sendCodeButton");
        giveCode(window, accountText("code"));
        QTRY_COMPARE_WITH_TIMEOUT(currentPage(window), QStringLiteral("categoriesPage"), kRunMs);
    }

    /** Recover, and wait until the photos are being downloaded with the other categories
     *  converted (Browse open to them). */
    static void recoverUntilDownloading(const MainWindow &window)
    {
        // The Browse action being enabled is taken as the sign that the non-photo categories are
        // converted. The stage must still be Downloading at that point, which the slow_downloads
        // switch set in initTestCase makes likely.
        click(window, "recoverButton");
        QCOMPARE(currentPage(window), QStringLiteral("progressPage"));
        auto *pBrowse = control<QAction>(window, "browseAction");
        QTRY_VERIFY_WITH_TIMEOUT(pBrowse->isEnabled(), kRunMs);
        // This checks that a run exists before its stage is read.
        QVERIFY(window.run());
        QCOMPARE(window.run()->stage(), RecoveryRun::Downloading);
    }

    /** The converted categories as the account holds them, on the browse page. */
    void checkConvertedRows(const MainWindow &window)
    {
        // Photos are left out because they may still be downloading when this is called.
        QCOMPARE(rowsOf(window, "contactList"), expectedCount("contacts"));
        QCOMPARE(rowsOf(window, "noteTable"), expectedCount("notes"));
        QCOMPARE(rowsOf(window, "calendarTable"), expectedCount("calendar"));
        QCOMPARE(rowsOf(window, "remindersTable"), expectedCount("reminders"));
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Registered so that RecoveryOutcome values can travel through QVariant and queued signal
        // connections.
        qRegisterMetaType<RecoveryOutcome>();
        QVERIFY(m_dir.isValid());
        const QString strAccount = m_dir.filePath(QStringLiteral("icloud"));
        // The generator writes the account folder, including expect.json and config.json. It gets
        // 60 seconds, and a non-zero exit fails with its standard error as the message.
        QProcess generator;
        generator.start(QStringLiteral("python3"),
                        {QStringLiteral(ICLOUD_TEST_DIR "/desktop_account.py"), strAccount});
        QVERIFY2(generator.waitForFinished(60000), "python3 did not run the account generator");
        QVERIFY2(generator.exitStatus() == QProcess::NormalExit && generator.exitCode() == 0,
                 generator.readAllStandardError().constData());
        // Empty means missing or unparsable. The test stops here rather than comparing against -1
        // counts.
        m_expect = readJson(QDir(strAccount).filePath(QStringLiteral("expect.json")));
        QVERIFY(!m_expect.isEmpty());
        QString strWhy;
        QVERIFY2(m_standIn.start(strAccount,
                                 readJson(QDir(strAccount).filePath(QStringLiteral("config.json"))),
                                 &strWhy),
                 qPrintable(strWhy));
        // Set before any test runs, so every iCloud run's download pass is slow enough to browse,
        // pause or stop during it.
        QVERIFY(m_standIn.setSwitch(QStringLiteral("slow_downloads"), kSlowDownloads));
        // Read once per process by the iCloud source: set before any run.
        qputenv("ICLOUD_RECOVER_SERVICE_ROOT", m_standIn.serviceRoot().toUtf8());

        // The DAV flow's server; its absence fails that flow (never a skip).
        if (!m_radicale.start(m_dir.filePath(QStringLiteral("radicale")), &strWhy))
            m_strRadicaleProblem = QStringLiteral("Radicale does not run here: ") + strWhy;
        else if (!m_radicale.loadAccount(DavFixtures::kAccount, &strWhy))
            m_strRadicaleProblem = strWhy;
    }

    // The whole iCloud recovery as a user makes it: refused password and code told in words
    // and asked again, the second of two phones, the code typed with a space, the counts; the
    // converted categories browsable while the photos download; pause and resume; the locked
    // note named without failing the run; every photo in the grid and exported byte for byte;
    // and a second recovery that asks no code.
    void icloudWholeRun()
    {
        MainWindow window(newOptions(m_standIn.caFile()));
        window.show();
        // The spy counts code prompts over the whole test. After the first sign-in (one wrong
        // code, then a right one) the count is 2, and it must still be 2 after the second
        // recovery.
        auto *pPrompter = window.findChild<DesktopPrompter *>();
        QSignalSpy codes(pPrompter, &DesktopPrompter::codeAsked);
        chooseICloud(window);
        waitForPassword(window);

        // A wrong password must bring back the password page with the field cleared and no code
        // field, with the message text matching SignInMessages::authResult(4).
        type(window, "passwordEdit", QStringLiteral("not the password"));
        click(window, "signInButton");
        auto *pMessage = control<QLabel>(window, "signInMessageLabel");
        QTRY_COMPARE_WITH_TIMEOUT(pMessage->text(), SignInMessages::authResult(4), kRunMs);
        waitForPassword(window);
        QVERIFY(control<QLineEdit>(window, "passwordEdit")->text().isEmpty());
        QVERIFY(!control<QWidget>(window, "codeEdit")->isVisible());

        type(window, "passwordEdit", accountText("password"));
        click(window, "signInButton");
        auto *pDevices = control<QListWidget>(window, "deviceList");
        QTRY_VERIFY_WITH_TIMEOUT(pDevices->isVisible(), kRunMs);
        // The list shows the account's phones first, as "SMS " plus the number, followed by one
        // more entry. With two phones that makes three rows.
        const QJsonArray arrayPhones = account().value(QStringLiteral("phones")).toArray();
        // Both phones, then the account's trusted devices.
        QCOMPARE(pDevices->count(), arrayPhones.size() + 1);
        QCOMPARE(arrayPhones.size(), 2);
        for (int n = 0; n < arrayPhones.size(); ++n)
            QCOMPARE(pDevices->item(n)->text(),
                     QStringLiteral("SMS ") + arrayPhones.at(n).toString());
        // One Down key press moves the selection to row 1, the second phone, through the keyboard
        // as a user would. Send Code then goes to that phone.
        pDevices->setFocus();
        QTest::keyClick(pDevices, Qt::Key_Down);
        QCOMPARE(pDevices->currentRow(), 1);
        click(window, "sendCodeButton");

        // The wrong code is refused with codeResult(-21669) and asked again. The right code is
        // then typed with a space after three characters, so "482913" becomes "482 913", and must
        // still be accepted.
        giveCode(window, QStringLiteral("000 000"));
        QTRY_COMPARE_WITH_TIMEOUT(pMessage->text(), SignInMessages::codeResult(-21669), kRunMs);
        const QString strCode = accountText("code");
        giveCode(window, strCode.left(3) + QLatin1Char(' ') + strCode.mid(3));
        QTRY_COMPARE_WITH_TIMEOUT(currentPage(window), QStringLiteral("categoriesPage"), kRunMs);
        QCOMPARE(codes.count(), 2);

        // Every category must be offered checked and enabled. Its count label must match the
        // "listed" figure, not "counts", per the comment below.
        for (const char *pszName : {"contacts", "notes", "reminders", "calendar", "photos"}) {
            const QByteArray byteCheck = QByteArray("category_") + pszName;
            auto *pCheck = control<QCheckBox>(window, byteCheck.constData());
            QVERIFY2(pCheck && pCheck->isChecked() && pCheck->isEnabled(), pszName);
            const QByteArray byteCount = QByteArray("count_") + pszName;
            // Apple keeps no count of notes: they are counted as the recovery lists them.
            const int nListed = m_expect.value(QStringLiteral("listed"))
                                    .toObject()
                                    .value(QLatin1String(pszName))
                                    .toInt(-1);
            QCOMPARE(control<QLabel>(window, byteCount.constData())->text(),
                     CategoriesPage::countText(nListed));
        }

        // Browse is opened while the download pass runs. The converted tables are already full,
        // and the photo stack shows its pending page with a "still" notice.
        recoverUntilDownloading(window);
        control<QAction>(window, "browseAction")->trigger();
        QCOMPARE(currentPage(window), QStringLiteral("browsePage"));
        checkConvertedRows(window);
        auto *pPhotoStack = control<QStackedWidget>(window, "photoStack");
        QCOMPARE(pPhotoStack->currentWidget()->objectName(), QStringLiteral("photosPending"));
        QVERIFY(control<QLabel>(window, "photosPending")->text().contains(QLatin1String("still")));

        // Back on the progress page, Pause toggles to Resume. A paused run stays in Downloading
        // with no outcome shown, and resuming restores the label. The labels go through
        // ProgressPage::tr, so the texts match with their mnemonics.
        control<QAction>(window, "progressAction")->trigger();
        QCOMPARE(currentPage(window), QStringLiteral("progressPage"));
        QCOMPARE(window.run()->stage(), RecoveryRun::Downloading);
        auto *pPause = control<QPushButton>(window, "pauseButton");
        QCOMPARE(pPause->text(), ProgressPage::tr("&Pause"));
        click(window, "pauseButton");
        QTRY_VERIFY_WITH_TIMEOUT(window.run()->isPaused(), kRunMs);
        QTRY_COMPARE(pPause->text(), ProgressPage::tr("&Resume"));
        QCOMPARE(window.run()->stage(), RecoveryRun::Downloading);
        QVERIFY(outcome(window).isEmpty());
        click(window, "pauseButton");
        QTRY_VERIFY_WITH_TIMEOUT(!window.run()->isPaused(), kRunMs);
        QCOMPARE(pPause->text(), ProgressPage::tr("&Pause"));

        // The locked note is not recovered: finished with losses, never a failure.
        QTRY_COMPARE_WITH_TIMEOUT(window.run()->stage(), RecoveryRun::Finished, kRunMs);
        // Besides the outcome value, the label text and the log naming the note by its title are
        // checked, so the user is told what was lost.
        QCOMPARE(window.run()->outcome(), RecoveryOutcome::FinishedWithLosses);
        QCOMPARE(outcome(window), ProgressPage::outcomeText(RecoveryOutcome::FinishedWithLosses));
        QVERIFY(!outcome(window).contains(QLatin1String("Failed"), Qt::CaseInsensitive));
        QVERIFY2(control<QPlainTextEdit>(window, "logView")
                     ->toPlainText()
                     .contains(QLatin1String("Bank codes")),
                 "the locked note is named");

        // After finishing, the photo stack switches to the grid, with one row per file listed in
        // expect.json.
        click(window, "browseButton");
        QCOMPARE(currentPage(window), QStringLiteral("browsePage"));
        checkConvertedRows(window);
        QCOMPARE(pPhotoStack->currentWidget()->objectName(), QStringLiteral("photoGrid"));
        const QJsonArray arrayFiles = m_expect.value(QStringLiteral("files")).toArray();
        QCOMPARE(rowsOf(window, "photoGrid"), arrayFiles.size());

        // Every category is checked for export by default. The report button becoming enabled
        // marks the end of the export, after which index.html and the three known contact UIDs
        // must be present.
        control<QAction>(window, "exportAction")->trigger();
        QCOMPARE(currentPage(window), QStringLiteral("exportPage"));
        const QString strOutput = newPath(QStringLiteral("export-"));
        type(window, "exportFolderEdit", QDir::toNativeSeparators(strOutput));
        for (const char *pszName : {"contacts", "notes", "reminders", "calendar", "photos"}) {
            const QByteArray byteName = QByteArray("export_") + pszName;
            QVERIFY2(control<QCheckBox>(window, byteName.constData())->isChecked(), pszName);
        }
        click(window, "exportButton");
        QTRY_VERIFY_WITH_TIMEOUT(control<QPushButton>(window, "openReportButton")->isEnabled(),
                                 kRunMs);
        QVERIFY(QFileInfo(QDir(strOutput).filePath(QStringLiteral("index.html"))).isFile());
        const QSet<QString> setUids =
            uidsIn(bytesOf(QDir(strOutput).filePath(QStringLiteral("contacts.vcf"))));
        for (const char *pszUid : {"C-ANNA", "C-BEN", "C-CHLOE"})
            QVERIFY2(setUids.contains(QLatin1String(pszUid)), pszUid);

        // Every photo file byte for byte, and nothing under photos/ that is not one of them.
        QSet<QByteArray> setWanted;
        // Expected digests are hex strings from expect.json. They are compared with
        // QCryptographicHash output passed through toHex, which is lowercase hex.
        for (const QJsonValue &value : arrayFiles)
            setWanted.insert(
                value.toObject().value(QStringLiteral("sha256")).toString().toLatin1());
        QSet<QByteArray> setGot;
        QDirIterator it(QDir(strOutput).filePath(QStringLiteral("photos")), QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString strFile = it.next();
            const QByteArray byteDigest =
                QCryptographicHash::hash(bytesOf(strFile), QCryptographicHash::Sha256).toHex();
            // Any file whose digest is unexpected fails with its path. The set equality afterwards
            // proves each expected digest was found at least once; identical photos would count
            // once.
            QVERIFY2(setWanted.contains(byteDigest), qPrintable(strFile));
            setGot.insert(byteDigest);
        }
        QCOMPARE(setGot, setWanted);

        // The second recovery: the verification is remembered, no code is asked.
        control<QAction>(window, "newRecoveryAction")->trigger();
        QCOMPARE(currentPage(window), QStringLiteral("sourcePage"));
        // The Apple ID field keeps the previous run's value, so only Next is clicked here.
        QCOMPARE(control<QLineEdit>(window, "appleIdEdit")->text(), accountText("appleId"));
        click(window, "nextButton");
        waitForPassword(window);
        type(window, "passwordEdit", accountText("password"));
        click(window, "signInButton");
        QTRY_COMPARE_WITH_TIMEOUT(currentPage(window), QStringLiteral("categoriesPage"), kRunMs);
        // An unchanged count proves the second sign-in reached the categories without asking for a
        // code.
        QCOMPARE(codes.count(), 2);
        QCOMPARE(control<QLabel>(window, "count_contacts")->text(),
                 CategoriesPage::countText(expectedCount("contacts")));
        // Cancelling on the categories page ends that run as stopped by the user.
        click(window, "cancelCategoriesButton");
        QTRY_COMPARE_WITH_TIMEOUT(window.run()->stage(), RecoveryRun::Finished, kRunMs);
        QCOMPARE(window.run()->outcome(), RecoveryOutcome::StoppedByUser);
    }

    // Stopped while the photos download: "Stopped", never a failure, and what was converted
    // stays browsable.
    void icloudStoppedWhileDownloading()
    {
        // A new window with its own state folder, so this sign-in asks for a code again. signIn
        // sends it to the first device in the list.
        MainWindow window(newOptions(m_standIn.caFile()));
        window.show();
        chooseICloud(window);
        signIn(window);
        recoverUntilDownloading(window);
        // Stopping during the download pass must show the literal "Stopped". Browse must stay
        // enabled, with the converted rows intact.
        click(window, "stopButton");
        QTRY_COMPARE_WITH_TIMEOUT(window.run()->stage(), RecoveryRun::Finished, kRunMs);
        QCOMPARE(window.run()->outcome(), RecoveryOutcome::StoppedByUser);
        QCOMPARE(outcome(window), QStringLiteral("Stopped"));
        QVERIFY(control<QAction>(window, "browseAction")->isEnabled());
        control<QAction>(window, "browseAction")->trigger();
        QCOMPARE(currentPage(window), QStringLiteral("browsePage"));
        checkConvertedRows(window);
    }

    // A CardDAV/CalDAV account: the password on the sign-in page, photos and notes not
    // offered, contacts and calendar browsable and exported with every UID.
    void davWholeRun()
    {
        // Radicale's absence is reported as a failure carrying the reason stored in initTestCase.
        if (!m_strRadicaleProblem.isEmpty())
            QFAIL(qPrintable(m_strRadicaleProblem));
        MainWindow window(newOptions(m_radicale.caFile()));
        window.show();
        click(window, "davChoice");
        // The address must be HTTPS so that the window's CA file, taken from Radicale, is what
        // makes the connection verify.
        QVERIFY(m_radicale.url().scheme() == QLatin1String("https"));
        type(window, "davAddressEdit", m_radicale.url().toString());
        // The DAV user name goes into the same field the iCloud flow uses for the Apple ID.
        type(window, "appleIdEdit", m_radicale.user());
        click(window, "nextButton");
        waitForPassword(window);
        type(window, "passwordEdit", m_radicale.password());
        click(window, "signInButton");
        QTRY_COMPARE_WITH_TIMEOUT(currentPage(window), QStringLiteral("categoriesPage"), kRunMs);

        // Expected figures come from the fixture files. Photos and notes must show the not-served
        // count with their check boxes disabled.
        const int nContacts = DavFixtures::count(QStringLiteral("addressbooks"));
        const int nEvents = DavFixtures::count(QStringLiteral("calendars"));
        for (const char *pszName : {"photos", "notes"}) {
            const QByteArray byteCount = QByteArray("count_") + pszName;
            QCOMPARE(control<QLabel>(window, byteCount.constData())->text(),
                     CategoriesPage::countText(RecoverySummary::kNotServed));
            const QByteArray byteCheck = QByteArray("category_") + pszName;
            QVERIFY2(!control<QCheckBox>(window, byteCheck.constData())->isEnabled(), pszName);
        }
        QCOMPARE(control<QLabel>(window, "count_contacts")->text(),
                 CategoriesPage::countText(nContacts));
        click(window, "recoverButton");
        // A DAV run has no locked notes or photos, so its outcome must be the plain "Done".
        QTRY_COMPARE_WITH_TIMEOUT(outcome(window), QStringLiteral("Done"), kRunMs);

        click(window, "browseButton");
        QCOMPARE(currentPage(window), QStringLiteral("browsePage"));
        QCOMPARE(rowsOf(window, "contactList"), nContacts);
        QCOMPARE(rowsOf(window, "calendarTable"), nEvents);

        control<QAction>(window, "exportAction")->trigger();
        const QString strOutput = newPath(QStringLiteral("dav-export-"));
        type(window, "exportFolderEdit", QDir::toNativeSeparators(strOutput));
        click(window, "exportButton");
        QTRY_VERIFY_WITH_TIMEOUT(control<QPushButton>(window, "openReportButton")->isEnabled(),
                                 kRunMs);
        const QSet<QString> setExported =
            uidsIn(bytesOf(QDir(strOutput).filePath(QStringLiteral("contacts.vcf"))));
        // Each UID in every fixture address book file must appear in the export. nCards counts
        // UIDs per file, so it must equal the fixture contact count.
        QDirIterator it(DavFixtures::kAccount + QStringLiteral("/addressbooks"), QDir::Files,
                        QDirIterator::Subdirectories);
        int nCards = 0;
        while (it.hasNext()) {
            for (const QString &strUid : uidsIn(bytesOf(it.next()))) {
                ++nCards;
                QVERIFY2(setExported.contains(strUid), qPrintable(strUid));
            }
        }
        QCOMPARE(nCards, nContacts);
    }
};

// QTEST_MAIN supplies main and the application object the widgets need. The moc include is needed
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(DesktopLiveTest)
#include "tst_desktop_live.moc"
