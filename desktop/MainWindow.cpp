#include "MainWindow.h"

#include "AboutDialog.h"
#include "BrowsePage.h"
#include "CategoriesPage.h"
#include "DesktopPrompter.h"
#include "ExportPage.h"
#include "ProgressPage.h"
#include "RecoveryRun.h"
#include "SignInPage.h"
#include "SourcePage.h"

#include "Categories.h"
#include "CategoryIds.h"

#include <QAction>
#include <QCloseEvent>
#include <QMenuBar>
#include <QSettings>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>

namespace
{
// The settings' keys.
const QString kGeometry = QStringLiteral("window/geometry");
const QString kExportFolder = QStringLiteral("export/lastFolder");
const QString kSourceFolder = QStringLiteral("source/lastExportFolder");
const QString kAppleId = QStringLiteral("source/lastAppleId");
} // namespace

MainWindow::MainWindow(const WindowOptions &options, QWidget *pParent)
    : QMainWindow(pParent), m_options(options),
      m_pSettings(options.strSettingsFile.isEmpty()
                      ? std::make_unique<QSettings>(QStringLiteral("icloud-recover"),
                                                    QStringLiteral("icloud-recover-desktop"))
                      : std::make_unique<QSettings>(options.strSettingsFile, QSettings::IniFormat)),
      m_pPrompter(new DesktopPrompter(this))
{
    m_pPrompter->setObjectName(QStringLiteral("prompter"));
    qRegisterMetaType<RecoveryOutcome>();
    setWindowTitle(tr("iCloud Recover"));
    setWindowIcon(QIcon::fromTheme(QStringLiteral("drive-harddisk"),
                                   style()->standardIcon(QStyle::SP_DriveHDIcon)));

    m_pStack = new QStackedWidget(this);
    m_pSourcePage = new SourcePage(m_pStack);
    m_pSignInPage = new SignInPage(m_pPrompter, m_pStack);
    m_pCategoriesPage = new CategoriesPage(m_pStack);
    m_pProgressPage = new ProgressPage(m_pStack);
    m_pBrowsePage = new BrowsePage(m_pStack);
    m_pBrowsePage->setObjectName(QStringLiteral("browsePage"));
    m_pExportPage = new ExportPage(m_pStack);
    for (QWidget *pPage :
         {static_cast<QWidget *>(m_pSourcePage), static_cast<QWidget *>(m_pSignInPage),
          static_cast<QWidget *>(m_pCategoriesPage), static_cast<QWidget *>(m_pProgressPage),
          static_cast<QWidget *>(m_pBrowsePage), static_cast<QWidget *>(m_pExportPage)})
        m_pStack->addWidget(pPage);
    setCentralWidget(m_pStack);

    m_pNewRecoveryAction =
        new QAction(QIcon::fromTheme(QStringLiteral("document-new"),
                                     style()->standardIcon(QStyle::SP_FileDialogNewFolder)),
                    tr("&New recovery"), this);
    m_pNewRecoveryAction->setObjectName(QStringLiteral("newRecoveryAction"));
    m_pNewRecoveryAction->setShortcut(QKeySequence::New);
    m_pBrowseAction =
        new QAction(QIcon::fromTheme(QStringLiteral("system-search"),
                                     style()->standardIcon(QStyle::SP_FileDialogContentsView)),
                    tr("&Browse"), this);
    m_pBrowseAction->setObjectName(QStringLiteral("browseAction"));
    m_pBrowseAction->setShortcut(QKeySequence(Qt::CTRL + Qt::Key_B));
    m_pProgressAction =
        new QAction(QIcon::fromTheme(QStringLiteral("view-list-details"),
                                     style()->standardIcon(QStyle::SP_FileDialogListView)),
                    tr("&Progress"), this);
    m_pProgressAction->setObjectName(QStringLiteral("progressAction"));
    m_pExportAction =
        new QAction(QIcon::fromTheme(QStringLiteral("document-save-as"),
                                     style()->standardIcon(QStyle::SP_DialogSaveButton)),
                    tr("&Export…"), this);
    m_pExportAction->setObjectName(QStringLiteral("exportAction"));
    m_pExportAction->setShortcut(QKeySequence(Qt::CTRL + Qt::Key_E));
    auto *pQuitAction =
        new QAction(QIcon::fromTheme(QStringLiteral("application-exit"),
                                     style()->standardIcon(QStyle::SP_DialogCloseButton)),
                    tr("&Quit"), this);
    pQuitAction->setShortcut(QKeySequence::Quit);
    m_pAboutAction =
        new QAction(QIcon::fromTheme(QStringLiteral("help-about"),
                                     style()->standardIcon(QStyle::SP_MessageBoxInformation)),
                    tr("&About iCloud Recover"), this);
    m_pAboutAction->setObjectName(QStringLiteral("aboutAction"));

    QMenu *pFileMenu = menuBar()->addMenu(tr("&File"));
    pFileMenu->addAction(m_pNewRecoveryAction);
    pFileMenu->addAction(m_pExportAction);
    pFileMenu->addSeparator();
    pFileMenu->addAction(pQuitAction);
    QMenu *pViewMenu = menuBar()->addMenu(tr("&View"));
    pViewMenu->addAction(m_pProgressAction);
    pViewMenu->addAction(m_pBrowseAction);
    QMenu *pHelpMenu = menuBar()->addMenu(tr("&Help"));
    pHelpMenu->addAction(m_pAboutAction);
    QToolBar *pToolBar = addToolBar(tr("Recovery"));
    pToolBar->setObjectName(QStringLiteral("recoveryToolBar"));
    pToolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    pToolBar->addAction(m_pNewRecoveryAction);
    pToolBar->addAction(m_pProgressAction);
    pToolBar->addAction(m_pBrowseAction);
    pToolBar->addAction(m_pExportAction);

    connect(m_pNewRecoveryAction, &QAction::triggered, this, &MainWindow::newRecovery);
    connect(m_pExportAction, &QAction::triggered, this, &MainWindow::showExport);
    connect(m_pBrowseAction, &QAction::triggered, this, &MainWindow::showBrowse);
    connect(m_pProgressAction, &QAction::triggered, this,
            [this] { m_pStack->setCurrentWidget(m_pProgressPage); });
    connect(pQuitAction, &QAction::triggered, this, &QWidget::close);
    connect(m_pAboutAction, &QAction::triggered, this, &MainWindow::showAbout);

    connect(m_pSourcePage, &SourcePage::accepted, this, &MainWindow::startRun);
    connect(m_pSignInPage, &SignInPage::cancelRequested, this, &MainWindow::cancelSignIn);
    connect(m_pCategoriesPage, &CategoriesPage::recoverRequested, this, &MainWindow::recover);
    connect(m_pCategoriesPage, &CategoriesPage::stopRequested, this, &MainWindow::stopRun);
    connect(m_pProgressPage, &ProgressPage::pauseToggled, this, &MainWindow::togglePause);
    connect(m_pProgressPage, &ProgressPage::stopRequested, this, &MainWindow::stopRun);
    connect(m_pProgressPage, &ProgressPage::browseRequested, this, &MainWindow::showBrowse);
    connect(m_pExportPage, &ExportPage::folderChosen, this, [this](const QString &strFolder) {
        m_pSettings->setValue(kExportFolder, strFolder);
        updateActions();
    });
    connect(m_pExportPage, &ExportPage::exportEnded, this, &MainWindow::updateActions);
    connect(m_pStack, &QStackedWidget::currentChanged, this, &MainWindow::updateActions);

    m_pSourcePage->setAppleId(m_pSettings->value(kAppleId).toString());
    m_pSourcePage->setLastExportFolder(m_pSettings->value(kSourceFolder).toString());
    m_pExportPage->setFolder(m_pSettings->value(kExportFolder).toString());
    if (!restoreGeometry(m_pSettings->value(kGeometry).toByteArray()))
        resize(760, 560);
    m_pStack->setCurrentWidget(m_pSourcePage);
    updateActions();
}

MainWindow::~MainWindow()
{
    // The pages that show the run's items forget them before the run goes.
    m_pBrowsePage->clear();
    m_pExportPage->clear();
    m_pPrompter->forget();
    m_pRun.reset();
}

void MainWindow::closeEvent(QCloseEvent *pEvent)
{
    m_pSettings->setValue(kGeometry, saveGeometry());
    m_pSettings->setValue(kSourceFolder, m_pSourcePage->lastExportFolder());
    m_pSettings->sync();
    QMainWindow::closeEvent(pEvent);
}

bool MainWindow::isSigningIn() const
{
    return m_pRun && !m_bFinished && m_pStack->currentWidget() == m_pSignInPage;
}

void MainWindow::startRun(const QString &strAccount, const QString &strAppleId)
{
    // One run at a time (the engine's manager is one for the process): the old one goes.
    m_pBrowsePage->clear();
    m_pExportPage->clear();
    m_pPrompter->forget();
    m_pRun.reset();
    m_bJobStarted = m_bConverted = m_bJobEnded = m_bFinished = false;

    m_pSettings->setValue(kAppleId, strAppleId);
    m_pSettings->setValue(kSourceFolder, m_pSourcePage->lastExportFolder());

    RecoveryOptions options;
    options.strAccount = strAccount;
    options.strAppleId = strAppleId;
    options.strCaFile = m_options.strCaFile;
    options.strCookieDir = m_options.strCookieDir;
    options.strCacheDir = m_options.strCacheDir;
    // Kept in memory for browsing; written only when the user exports.
    options.strOutput.clear();
    options.bChooseCategories = true;
    for (const Categories::Entry &entry : Categories::all())
        options.setCategories.insert(entry.nId);

    m_pRun = std::make_unique<RecoveryRun>(options, m_pPrompter);
    RecoveryRun *pRun = m_pRun.get();
    connect(pRun, &RecoveryRun::notice, this, &MainWindow::onNotice);
    connect(pRun, &RecoveryRun::problem, this, &MainWindow::onProblem);
    connect(pRun, &RecoveryRun::userMessage, this, &MainWindow::onUserMessage);
    connect(pRun, &RecoveryRun::countsKnown, this, &MainWindow::onCountsKnown);
    connect(pRun, &RecoveryRun::stageChanged, this,
            [this](RecoveryRun::Stage eStage) { onStageChanged(int(eStage)); });
    connect(pRun, &RecoveryRun::progress, m_pProgressPage, &ProgressPage::showProgress);
    connect(pRun, &RecoveryRun::pausedChanged, m_pProgressPage, &ProgressPage::showPaused);
    // Direct: the converted items are read inside the signal, before any stage goes on.
    connect(pRun, &RecoveryRun::itemsConverted, this, &MainWindow::onItemsConverted,
            Qt::DirectConnection);
    connect(pRun, &RecoveryRun::jobEnded, this, &MainWindow::onJobEnded);
    connect(pRun, &RecoveryRun::fileProblems, this, [this](const QStringList &listProblems) {
        for (const QString &strProblem : listProblems)
            m_pProgressPage->addLog(strProblem, true);
    });
    connect(pRun, &RecoveryRun::finished, this, &MainWindow::onFinished);

    m_pProgressPage->reset();
    m_pSignInPage->reset(strAppleId);
    m_pStack->setCurrentWidget(m_pSignInPage);
    statusBar()->clearMessage();
    updateActions();
    pRun->start();
}

void MainWindow::cancelSignIn()
{
    if (!m_pRun || m_bFinished) {
        m_pStack->setCurrentWidget(m_pSourcePage);
        return;
    }
    // An open question is answered "interrupted"; between questions the run is stopped.
    if (m_pPrompter->isAsking())
        m_pPrompter->answer(SignInPrompter::Answer::interrupted());
    else
        m_pRun->stop();
}

void MainWindow::onNotice(const QString &strText)
{
    m_pProgressPage->addLog(strText, false);
    if (isSigningIn())
        m_pSignInPage->showMessage(strText, false);
}

void MainWindow::onProblem(const QString &strText)
{
    m_pProgressPage->addLog(strText, true);
    if (isSigningIn())
        m_pSignInPage->showMessage(strText, true);
}

void MainWindow::onUserMessage(const QString &strText)
{
    m_pProgressPage->addLog(strText, false);
    statusBar()->showMessage(strText);
    if (isSigningIn())
        m_pSignInPage->showMessage(strText, false);
}

void MainWindow::onCountsKnown(const QMap<QString, int> &mapHeld)
{
    m_pCategoriesPage->showCounts(mapHeld);
    m_pStack->setCurrentWidget(m_pCategoriesPage);
}

void MainWindow::recover(const QSet<int> &setCategories)
{
    if (!m_pRun || m_bFinished)
        return;
    m_pStack->setCurrentWidget(m_pProgressPage);
    m_pRun->chooseCategories(setCategories);
}

void MainWindow::onStageChanged(int nStage)
{
    if (nStage == RecoveryRun::Fetching) {
        m_bJobStarted = true;
        m_pStack->setCurrentWidget(m_pProgressPage);
    }
    updateActions();
}

void MainWindow::onItemsConverted()
{
    // The lists of contacts, notes, reminders and calendar are final now; the photos follow.
    m_bConverted = true;
    m_pBrowsePage->showConverted(*m_pRun->backup());
    m_pBrowsePage->setPhotosPending(m_pRun->categories().contains(CategoryIds::Photos));
    m_pProgressPage->enableBrowse();
    updateActions();
}

void MainWindow::onJobEnded()
{
    m_bJobEnded = true;
    m_pBrowsePage->setPhotosPending(false);
    m_pBrowsePage->showAll(*m_pRun->backup());
    m_pProgressPage->enableBrowse();
    updateActions();
}

void MainWindow::onFinished(RecoveryOutcome eOutcome)
{
    m_bFinished = true;
    m_pPrompter->forget();
    m_pProgressPage->showOutcome(eOutcome);
    if (m_bJobEnded) {
        m_pExportPage->setRun(m_pRun->backup(), m_pRun->summary(), m_pRun->categories());
        m_pExportPage->setFolder(m_pSettings->value(kExportFolder).toString());
        if (m_bConverted)
            m_pProgressPage->enableBrowse();
    }
    if (!m_bJobStarted) {
        if (eOutcome == RecoveryOutcome::StoppedByUser) {
            statusBar()->showMessage(ProgressPage::outcomeText(eOutcome));
            // Cancelled at the sign-in: the user chooses the account again; stopped while
            // choosing the categories: the outcome is shown.
            if (m_pStack->currentWidget() == m_pSignInPage)
                m_pStack->setCurrentWidget(m_pSourcePage);
            else
                m_pStack->setCurrentWidget(m_pProgressPage);
        } else if (m_pStack->currentWidget() == m_pSignInPage) {
            // Its reason was told on the page; the user goes back from there.
            m_pSignInPage->showEnded();
        } else {
            m_pStack->setCurrentWidget(m_pProgressPage);
        }
    }
    updateActions();
}

void MainWindow::stopRun()
{
    if (!m_pRun || m_bFinished)
        return;
    m_pProgressPage->showStopping();
    m_pRun->stop();
}

void MainWindow::togglePause(bool bPause)
{
    if (!m_pRun || m_bFinished)
        return;
    if (bPause)
        m_pRun->pause();
    else
        m_pRun->resume();
}

void MainWindow::newRecovery()
{
    // The pages forget the old run's items before it is destroyed.
    m_pBrowsePage->clear();
    m_pExportPage->clear();
    m_pPrompter->forget();
    m_pRun.reset();
    m_bJobStarted = m_bConverted = m_bJobEnded = m_bFinished = false;
    m_pProgressPage->reset();
    m_pSourcePage->showProblem(QString());
    statusBar()->clearMessage();
    m_pStack->setCurrentWidget(m_pSourcePage);
    updateActions();
}

void MainWindow::showExport()
{
    if (!m_pRun || !m_bFinished || !m_bJobEnded)
        return;
    m_pStack->setCurrentWidget(m_pExportPage);
}

void MainWindow::showBrowse()
{
    if (!m_bConverted)
        return;
    m_pStack->setCurrentWidget(m_pBrowsePage);
}

void MainWindow::showAbout()
{
    // Shown without waiting for it: the run goes on meanwhile.
    auto *pDialog = new AboutDialog(this);
    pDialog->setAttribute(Qt::WA_DeleteOnClose);
    pDialog->open();
}

void MainWindow::updateActions()
{
    m_pExportAction->setEnabled(m_pRun && m_bFinished && m_bJobEnded &&
                                !m_pExportPage->isExporting());
    m_pBrowseAction->setEnabled(m_bConverted);
    m_pProgressAction->setEnabled(m_bJobStarted || m_bFinished);
    m_pNewRecoveryAction->setEnabled(!m_pExportPage->isExporting());
}
