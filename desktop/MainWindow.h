#pragma once

#include "RecoveryError.h"
#include "WindowOptions.h"

#include <QMainWindow>
#include <QMap>
#include <QSet>

#include <memory>

class BrowsePage;
class CategoriesPage;
class DesktopPrompter;
class ExportPage;
class ProgressPage;
class QAction;
class QSettings;
class QStackedWidget;
class RecoveryRun;
class SignInPage;
class SourcePage;

/**
 * The window: the pages of one recovery in a stack, from the account to the export, over one
 * RecoveryRun at a time. Every question of the run is answered from the pages' buttons, so
 * that the window never waits for the run nor the run for the window.
 */
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(const WindowOptions &options, QWidget *pParent = nullptr);
    ~MainWindow() override;

    /** The run of the pages; null before the first and after "New recovery". */
    RecoveryRun *run() const { return m_pRun.get(); }

protected:
    void closeEvent(QCloseEvent *pEvent) override;

private:
    void startRun(const QString &strAccount, const QString &strAppleId);
    void cancelSignIn();
    void onNotice(const QString &strText);
    void onProblem(const QString &strText);
    void onUserMessage(const QString &strText);
    void onCountsKnown(const QMap<QString, int> &mapHeld);
    void recover(const QSet<int> &setCategories);
    void onStageChanged(int nStage);
    void onItemsConverted();
    void onJobEnded();
    void onFinished(RecoveryOutcome eOutcome);
    void stopRun();
    void togglePause(bool bPause);
    void newRecovery();
    void showExport();
    void showBrowse();
    void showAbout();
    void updateActions();
    bool isSigningIn() const;

    WindowOptions m_options;
    std::unique_ptr<QSettings> m_pSettings;
    DesktopPrompter *m_pPrompter;
    std::unique_ptr<RecoveryRun> m_pRun;
    QStackedWidget *m_pStack;
    SourcePage *m_pSourcePage;
    SignInPage *m_pSignInPage;
    CategoriesPage *m_pCategoriesPage;
    ProgressPage *m_pProgressPage;
    BrowsePage *m_pBrowsePage;
    ExportPage *m_pExportPage;
    QAction *m_pNewRecoveryAction;
    QAction *m_pExportAction;
    QAction *m_pBrowseAction;
    QAction *m_pProgressAction;
    QAction *m_pAboutAction;
    bool m_bJobStarted = false;
    bool m_bConverted = false;
    bool m_bJobEnded = false;
    bool m_bFinished = false;
};
