// desktop-screenshots: drives the window host through every page on the bundled sample account
// and saves a picture of each, for people to look at (scripts/desktop-screenshots.sh runs it
// under a virtual X server, at 100% and at 200% scale).
//
//     desktop-screenshots SAMPLE_ACCOUNT PASSWORD_FILE CODE_FILE OUTPUT_FOLDER
#include "MainWindow.h"
#include "RecoveryRun.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <functional>

namespace
{
// Upper bound in milliseconds for every Shooter::waitFor condition, so any one wait gives up after
// two minutes and stops the run.
constexpr int kWaitMs = 120000;

// Wraps the window under test: finds its controls by object name, clicks and types into them,
// polls for states, and numbers each saved picture so that the files sort in the order they were
// taken.
class Shooter
{
public:
    Shooter(MainWindow &window, const QString &strFolder) : m_window(window), m_strFolder(strFolder)
    {
    }

    /** Saves the window (or @p pWidget, a dialog) as NN-<name>.png. */
    bool shoot(const QString &strName, QWidget *pWidget = nullptr)
    {
        // With no widget given, the whole main window is the picture.
        QWidget *pShot = pWidget ? pWidget : &m_window;
        // Let layouts, icons and thumbnails settle before the picture.
        QTest::qWait(300);
        // The counter goes up before formatting, so the first picture is 01-<name>.png; the
        // two-digit zero padding keeps names sorting in shot order up to 99, e.g. the tenth shot
        // of "export" gives 10-export.png.
        const QString strFile = QDir(m_strFolder)
                                    .filePath(QStringLiteral("%1-%2.png")
                                                  .arg(++m_nShots, 2, 10, QLatin1Char('0'))
                                                  .arg(strName));
        // The widget is rendered into a pixmap and written as PNG, the format following the
        // suffix; a failed write returns false and ends the caller's chain of steps.
        if (!pShot->grab().save(strFile)) {
            std::fprintf(stderr, "cannot write %s\n", qUtf8Printable(strFile));
            return false;
        }
        // Each written path goes to standard output, one per line.
        std::printf("%s\n", qUtf8Printable(strFile));
        return true;
    }

    // Searches the window's descendants for an object of type T with this object name; a miss is
    // reported on stderr and returns null.
    template <typename T = QWidget> T *control(const char *pszName) const
    {
        T *pControl = m_window.findChild<T *>(QLatin1String(pszName));
        if (!pControl)
            std::fprintf(stderr, "no control %s\n", pszName);
        return pControl;
    }

    // A disabled button counts as a failure too, so a step that the page does not allow yet ends
    // the run.
    bool click(const char *pszName) const
    {
        QAbstractButton *pButton = control<QAbstractButton>(pszName);
        if (!pButton || !pButton->isEnabled()) {
            std::fprintf(stderr, "cannot click %s\n", pszName);
            return false;
        }
        pButton->click();
        return true;
    }

    // Clearing first makes the text replace any earlier entry, as when the right password follows
    // the wrong one; keyClicks sends key events one by one, as a user's typing would.
    bool type(const char *pszName, const QString &strText) const
    {
        QLineEdit *pEdit = control<QLineEdit>(pszName);
        if (!pEdit)
            return false;
        pEdit->clear();
        QTest::keyClicks(pEdit, strText);
        return true;
    }

    // qWaitFor keeps the event loop running while it polls the condition, until the condition
    // holds or kWaitMs passes; the description names the failed wait on stderr.
    static bool waitFor(const std::function<bool()> &condition, const char *pszWhat)
    {
        if (QTest::qWaitFor(condition, kWaitMs))
            return true;
        std::fprintf(stderr, "timed out waiting for %s\n", pszWhat);
        return false;
    }

    // The control is looked up again on every poll, so the wait also succeeds for a control that
    // appears after the wait begins.
    bool waitForVisible(const char *pszName) const
    {
        return waitFor(
            [this, pszName] {
                QWidget *pWidget = control(pszName);
                return pWidget && pWidget->isVisible();
            },
            pszName);
    }

    // Compares the object name of the current page of the first QStackedWidget found under the
    // window.
    bool waitForPage(const char *pszPage) const
    {
        return waitFor(
            [this, pszPage] {
                return m_window.findChild<QStackedWidget *>()->currentWidget()->objectName() ==
                       QLatin1String(pszPage);
            },
            pszPage);
    }

private:
    // Held by reference: the window has to outlive the Shooter.
    MainWindow &m_window;
    QString m_strFolder;
    // Counts every attempted shot, including one whose file could not be written.
    int m_nShots = 0;
};

// Only the first line is read, trimmed of its line break and surrounding spaces; a file that
// cannot be opened gives an empty string, which is then typed as is.
QString firstLine(const QString &strFile)
{
    QFile file(strFile);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readLine()).trimmed()
                                          : QString();
}

/** Every page, in the order a user meets them. False at the first step that fails. */
bool shootEveryPage(MainWindow &window, Shooter &shots, const QString &strAccount,
                    const QString &strPassword, const QString &strCode, const QString &strExport)
{
    // Source page first, empty and then filled in for an export; Next leads on to the sign-in page
    // with its password field.
    if (!shots.shoot(QStringLiteral("source")) || !shots.click("exportChoice") ||
        !shots.type("appleIdEdit", QStringLiteral("sample@example.com")) ||
        !shots.type("exportPathEdit", QDir::toNativeSeparators(strAccount)) ||
        !shots.shoot(QStringLiteral("source-export")) || !shots.click("nextButton") ||
        !shots.waitForVisible("passwordEdit") || !shots.shoot(QStringLiteral("signin-password")))
        return false;
    // The wrong password is sent first; the wait ends once the message label has text and the
    // password field is visible and enabled again, that is once the refusal is on screen and the
    // form can be retried.
    if (!shots.type("passwordEdit", QStringLiteral("not the password")) ||
        !shots.click("signInButton") ||
        !Shooter::waitFor(
            [&] {
                return !shots.control("signInMessageLabel")
                            ->property("text")
                            .toString()
                            .isEmpty() &&
                       shots.control("passwordEdit")->isVisible() &&
                       shots.control("passwordEdit")->isEnabled();
            },
            "the refusal") ||
        !shots.shoot(QStringLiteral("signin-wrong-password")))
        return false;
    // The real password should lead on to the list of devices.
    if (!shots.type("passwordEdit", strPassword) || !shots.click("signInButton") ||
        !shots.waitForVisible("deviceList"))
        return false;
    // With more than one device, the second row is selected, so that the picture shows a choice
    // having been made.
    QListWidget *pDevices = shots.control<QListWidget>("deviceList");
    if (pDevices && pDevices->count() > 1)
        pDevices->setCurrentRow(1);
    // The code goes in with a space after its third character, e.g. 123456 as "123 456"; verifying
    // it should lead on to the categories page.
    if (!shots.shoot(QStringLiteral("signin-devices")) || !shots.click("sendCodeButton") ||
        !shots.waitForVisible("codeEdit") ||
        !shots.type("codeEdit", strCode.left(3) + QLatin1Char(' ') + strCode.mid(3)) ||
        !shots.shoot(QStringLiteral("signin-code")) || !shots.click("verifyButton") ||
        !shots.waitForPage("categoriesPage") || !shots.shoot(QStringLiteral("categories")))
        return false;

    // The job is held as soon as it starts, for a picture of it under way.
    if (!shots.click("recoverButton") || !shots.waitForPage("progressPage") ||
        !Shooter::waitFor(
            [&] { return window.run() && window.run()->stage() >= RecoveryRun::Fetching; },
            "the job") ||
        !shots.click("pauseButton") ||
        !Shooter::waitFor([&] { return window.run()->isPaused(); }, "the pause") ||
        !shots.shoot(QStringLiteral("progress-paused")) || !shots.click("pauseButton") ||
        !Shooter::waitFor([&] { return window.run()->stage() == RecoveryRun::Finished; },
                          "the end of the job") ||
        !shots.shoot(QStringLiteral("progress-done")))
        return false;

    // The browse page holds one tab per kind of record; each tab gets its own picture.
    if (!shots.click("browseButton") || !shots.waitForPage("browsePage"))
        return false;
    // The first QTabWidget under the browse page is taken as the page's tabs.
    QTabWidget *pTabs = shots.control("browsePage")->findChild<QTabWidget *>();
    if (!pTabs)
        return false;
    // Switching tabs one by one; each switch happens before that tab's views are inspected.
    for (int nTab = 0; nTab < pTabs->count(); ++nTab) {
        pTabs->setCurrentIndex(nTab);
        // The first row selected, so that the details pane shows something.
        const auto listViews = pTabs->widget(nTab)->findChildren<QAbstractItemView *>();
        // Only the first visible, non-empty view that has no current row yet is given one, so the
        // other views of a tab keep their state.
        for (QAbstractItemView *pView : listViews) {
            if (pView->isVisible() && pView->model() && pView->model()->rowCount() > 0 &&
                !pView->currentIndex().isValid()) {
                pView->setCurrentIndex(pView->model()->index(0, 0));
                break;
            }
        }
        // Tab label to file name: the mnemonic '&' dropped, lower case, spaces made hyphens, e.g.
        // "&Shared Albums" becomes "shared-albums".
        const QString strTab = pTabs->tabText(nTab)
                                   .remove(QLatin1Char('&'))
                                   .toLower()
                                   .replace(QLatin1Char(' '), QLatin1Char('-'));
        if (!shots.shoot(QStringLiteral("browse-") + strTab))
            return false;
    }
    // The photo viewer of the first photo, opened as a user does, with Enter.
    QAbstractItemView *pGrid =
        pTabs->currentWidget()->findChild<QAbstractItemView *>(QStringLiteral("photoGrid"));
    // After the loop the current tab is the last one, so photoGrid is only looked for there; with
    // no grid or no photos the viewer picture is left out without failing the run.
    if (pGrid && pGrid->model()->rowCount() > 0) {
        pGrid->setFocus();
        pGrid->setCurrentIndex(pGrid->model()->index(0, 0));
        // A Return key press on the focused grid with the first cell current opens the viewer.
        QTest::keyClick(pGrid, Qt::Key_Return);
        QDialog *pViewer = nullptr;
        // Any visible top-level dialog is taken as the viewer, the last one listed winning; if
        // none appears, the run carries on.
        if (Shooter::waitFor(
                [&] {
                    for (QWidget *pTop : QApplication::topLevelWidgets())
                        if (auto *pDialog = qobject_cast<QDialog *>(pTop);
                            pDialog && pDialog->isVisible())
                            pViewer = pDialog;
                    return pViewer != nullptr;
                },
                "the photo viewer")) {
            // A fixed 1000 by 700 size for the viewer, whatever size it opens at.
            pViewer->resize(1000, 700);
            // The result is not checked: a failed viewer picture does not end the run.
            shots.shoot(QStringLiteral("photo-viewer"), pViewer);
            pViewer->close();
        }
    }

    // The export action is found by object name and triggered directly rather than through its
    // menu.
    window.findChild<QAction *>(QStringLiteral("exportAction"))->trigger();
    // The export goes into a folder inside the temporary state directory; the report button
    // becoming enabled is taken as the end of the export.
    if (!shots.waitForPage("exportPage") || !shots.type("exportFolderEdit", strExport) ||
        !shots.shoot(QStringLiteral("export")) || !shots.click("exportButton") ||
        !Shooter::waitFor([&] { return shots.control("openReportButton")->isEnabled(); },
                          "the end of the export") ||
        !shots.shoot(QStringLiteral("export-done")))
        return false;

    // The about box is opened in the same way, through its action.
    window.findChild<QAction *>(QStringLiteral("aboutAction"))->trigger();
    QDialog *pAbout = nullptr;
    // As with the photo viewer, any visible top-level dialog counts, the last one listed winning.
    if (!Shooter::waitFor(
            [&] {
                for (QWidget *pTop : QApplication::topLevelWidgets())
                    if (auto *pDialog = qobject_cast<QDialog *>(pTop);
                        pDialog && pDialog->isVisible())
                        pAbout = pDialog;
                return pAbout != nullptr;
            },
            "the about box"))
        return false;
    // The dialog is closed whether or not its picture was saved, and the result of the save is
    // returned after that.
    const bool bShot = shots.shoot(QStringLiteral("about"), pAbout);
    pAbout->close();
    return bShot;
}
} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList listArguments = app.arguments();
    // Exactly four arguments beyond the program name, in the order the usage line shows.
    if (listArguments.size() != 5) {
        std::fprintf(stderr, "usage: desktop-screenshots SAMPLE_ACCOUNT PASSWORD_FILE CODE_FILE "
                             "OUTPUT_FOLDER\n");
        return 1;
    }
    const QString strOutput = listArguments.at(4);
    // QTemporaryDir removes itself when main returns, so cookies, cache, settings and the export
    // all start empty and do not outlive the run.
    QTemporaryDir state;
    // mkpath also succeeds when the output folder already exists.
    if (!state.isValid() || !QDir().mkpath(strOutput))
        return 1;
    WindowOptions options;
    options.strCookieDir = state.filePath(QStringLiteral("cookies"));
    options.strCacheDir = state.filePath(QStringLiteral("cache"));
    options.strSettingsFile = state.filePath(QStringLiteral("settings.ini"));
    MainWindow window(options);
    // Every picture of the main window is taken at this 1280 by 800 size.
    window.resize(1280, 800);
    window.show();
    // Waits until the window is actually exposed, so that the first grab has content.
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;
    Shooter shots(window, strOutput);
    // Password and code come from the first line of their files; the export target lies inside the
    // temporary directory.
    const bool bDone =
        shootEveryPage(window, shots, listArguments.at(1), firstLine(listArguments.at(2)),
                       firstLine(listArguments.at(3)), state.filePath(QStringLiteral("export")));
    // Exit status 0 only when every checked step succeeded.
    return bDone ? 0 : 1;
}
