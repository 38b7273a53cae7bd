#pragma once

#include "RecoveryError.h"
#include "RecoverySummary.h"

#include <QMap>
#include <QPointer>
#include <QSet>
#include <QWidget>

class MVBackup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class RecoveryExport;

/** Writes what a run recovered to a folder: folder, categories, free space, progress. */
class ExportPage : public QWidget
{
    Q_OBJECT

public:
    explicit ExportPage(QWidget *pParent = nullptr);
    ~ExportPage() override;

    /** What can be exported: @p pBackup lives until clear(). */
    void setRun(const MVBackup *pBackup, const RecoverySummary &summary,
                const QSet<int> &setRecovered);
    /** Forgets the backup (stopping an export under way). */
    void clear();
    void setFolder(const QString &strFolder);
    QString folder() const;
    bool isExporting() const { return bool(m_pExport); }

signals:
    /** The folder was chosen or typed (to remember it). */
    void folderChosen(const QString &strFolder);
    /** An export has ended. */
    void exportEnded(RecoveryOutcome eOutcome);

private:
    QSet<int> chosen() const;
    void pickFolder();
    void updateSpace();
    void startExport();
    void onProgress(const QString &strStage, int nPercent, const QString &strDetail);
    void onFinished(RecoveryOutcome eOutcome);
    void setRunning(bool bRunning);

    const MVBackup *m_pBackup = nullptr;
    RecoverySummary m_summary;
    RecoveryExport *m_pExport = nullptr;
    QString m_strReport;
    QString m_strWritten;
    QMap<int, QCheckBox *> m_mapChecks;
    QLineEdit *m_pFolderEdit;
    QPushButton *m_pFolderButton;
    QLabel *m_pFreeSpaceLabel;
    QPushButton *m_pExportButton;
    QProgressBar *m_pProgressBar;
    QPushButton *m_pPauseButton;
    QPushButton *m_pStopButton;
    QPushButton *m_pShowFolderButton;
    QPushButton *m_pOpenReportButton;
    QLabel *m_pMessageLabel;
    QSet<int> m_setNeededFor; // the categories m_nNeeded was reckoned for
    qint64 m_nNeeded = -1;    // -1: not reckoned since the last run was set
    bool m_bPaused = false;
    bool m_bEnoughSpace = false;
};
