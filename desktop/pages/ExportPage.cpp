/*
 * Writes what a run recovered to a folder. setRun() takes the backup, its summary and the
 * recovered categories, and enables only their checkboxes. updateSpace() reckons the bytes the
 * chosen categories need and compares them with the folder's free space. setRunning() derives
 * every control's state from whether an export exists, the backup, that verdict, the folder and
 * the choice. startExport() creates a RecoveryExport owned by the page, whose progress, problem
 * and finished signals feed the bar, the message label and onFinished(). clear() stops and deletes
 * the export before the backup it reads goes away.
 */
#include "ExportPage.h"

#include "Categories.h"
#include "CategoriesPage.h"
#include "RecoveryExport.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QUrl>
#include <QVBoxLayout>

ExportPage::ExportPage(QWidget *pParent) : QWidget(pParent)
{
    setObjectName(QStringLiteral("exportPage"));
    auto *pTitle = new QLabel(tr("<h2>Export</h2>"), this);

    m_pFolderEdit = new QLineEdit(this);
    m_pFolderEdit->setObjectName(QStringLiteral("exportFolderEdit"));
    m_pFolderEdit->setAccessibleName(tr("Export folder"));
    auto *pFolderLabel = new QLabel(tr("&Folder:"), this);
    pFolderLabel->setBuddy(m_pFolderEdit);
    m_pFolderButton =
        new QPushButton(QIcon::fromTheme(QStringLiteral("folder-open"),
                                         style()->standardIcon(QStyle::SP_DirOpenIcon)),
                        tr("C&hoose…"), this);
    m_pFolderButton->setObjectName(QStringLiteral("exportFolderButton"));
    m_pFolderButton->setAccessibleName(tr("Choose the export folder"));

    auto *pChecks = new QVBoxLayout;
    for (const Categories::Entry &entry : Categories::all()) {
        // The checks start unchecked and disabled, because of the clear() at the end of the
        // constructor; setRun() enables the recovered ones.
        auto *pCheck = new QCheckBox(CategoriesPage::titleOf(entry.nId), this);
        pCheck->setObjectName(QStringLiteral("export_") + QLatin1String(entry.pszName));
        pCheck->setAccessibleName(tr("Export %1").arg(CategoriesPage::titleOf(entry.nId)));
        pChecks->addWidget(pCheck);
        m_mapChecks.insert(entry.nId, pCheck);
        // The bytes needed depend on the categories, so each toggle reckons the space again.
        connect(pCheck, &QCheckBox::toggled, this, &ExportPage::updateSpace);
    }

    m_pFreeSpaceLabel = new QLabel(this);
    m_pFreeSpaceLabel->setObjectName(QStringLiteral("freeSpaceLabel"));
    m_pFreeSpaceLabel->setAccessibleName(tr("Free space"));
    m_pFreeSpaceLabel->setWordWrap(true);
    m_pExportButton =
        new QPushButton(QIcon::fromTheme(QStringLiteral("document-save"),
                                         style()->standardIcon(QStyle::SP_DialogSaveButton)),
                        tr("&Export"), this);
    m_pExportButton->setObjectName(QStringLiteral("exportButton"));
    m_pExportButton->setAccessibleName(tr("Export"));
    m_pExportButton->setDefault(true);
    m_pProgressBar = new QProgressBar(this);
    m_pProgressBar->setObjectName(QStringLiteral("exportProgressBar"));
    m_pProgressBar->setAccessibleName(tr("Export progress"));
    m_pProgressBar->setRange(0, 100);
    m_pPauseButton = new QPushButton(tr("&Pause"), this);
    m_pPauseButton->setObjectName(QStringLiteral("exportPauseButton"));
    m_pPauseButton->setAccessibleName(tr("Pause the export"));
    m_pStopButton = new QPushButton(QIcon::fromTheme(QStringLiteral("process-stop"),
                                                     style()->standardIcon(QStyle::SP_MediaStop)),
                                    tr("S&top"), this);
    m_pStopButton->setObjectName(QStringLiteral("exportStopButton"));
    m_pStopButton->setAccessibleName(tr("Stop the export"));
    m_pShowFolderButton = new QPushButton(
        QIcon::fromTheme(QStringLiteral("folder"), style()->standardIcon(QStyle::SP_DirIcon)),
        tr("&Show in folder"), this);
    m_pShowFolderButton->setObjectName(QStringLiteral("showFolderButton"));
    m_pShowFolderButton->setAccessibleName(tr("Show the exported files in their folder"));
    m_pOpenReportButton =
        new QPushButton(QIcon::fromTheme(QStringLiteral("text-html"),
                                         style()->standardIcon(QStyle::SP_FileDialogDetailedView)),
                        tr("&Open the report"), this);
    m_pOpenReportButton->setObjectName(QStringLiteral("openReportButton"));
    m_pOpenReportButton->setAccessibleName(tr("Open the report"));
    m_pMessageLabel = new QLabel(this);
    m_pMessageLabel->setObjectName(QStringLiteral("exportMessageLabel"));
    m_pMessageLabel->setAccessibleName(tr("Export message"));
    m_pMessageLabel->setWordWrap(true);
    m_pMessageLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto *pLayout = new QVBoxLayout(this);
    pLayout->addWidget(pTitle);
    auto *pFolderRow = new QHBoxLayout;
    pFolderRow->addWidget(pFolderLabel);
    pFolderRow->addWidget(m_pFolderEdit, 1);
    pFolderRow->addWidget(m_pFolderButton);
    pLayout->addLayout(pFolderRow);
    pLayout->addLayout(pChecks);
    pLayout->addWidget(m_pFreeSpaceLabel);
    auto *pRunRow = new QHBoxLayout;
    pRunRow->addWidget(m_pProgressBar, 1);
    pRunRow->addWidget(m_pPauseButton);
    pRunRow->addWidget(m_pStopButton);
    pLayout->addLayout(pRunRow);
    pLayout->addWidget(m_pMessageLabel);
    pLayout->addStretch();
    auto *pButtons = new QHBoxLayout;
    pButtons->addWidget(m_pShowFolderButton);
    pButtons->addWidget(m_pOpenReportButton);
    pButtons->addStretch();
    pButtons->addWidget(m_pExportButton);
    pLayout->addLayout(pButtons);

    connect(m_pFolderButton, &QPushButton::clicked, this, &ExportPage::pickFolder);
    // This fires at every key typed, but updateSpace() reckons the needed bytes again only when
    // the categories change; only the free space is asked each time.
    connect(m_pFolderEdit, &QLineEdit::textChanged, this, &ExportPage::updateSpace);
    // editingFinished comes on Return or when focus leaves; an empty folder is not announced.
    connect(m_pFolderEdit, &QLineEdit::editingFinished, this, [this] {
        if (!folder().isEmpty())
            emit folderChosen(folder());
    });
    connect(m_pExportButton, &QPushButton::clicked, this, &ExportPage::startExport);
    // Without an export the click does nothing. Otherwise it flips the flag, passes it on, and the
    // button's text and accessible name follow the new state.
    connect(m_pPauseButton, &QPushButton::clicked, this, [this] {
        if (!m_pExport)
            return;
        m_bPaused = !m_bPaused;
        m_pExport->setPaused(m_bPaused);
        m_pPauseButton->setText(m_bPaused ? tr("&Resume") : tr("&Pause"));
        m_pPauseButton->setAccessibleName(m_bPaused ? tr("Resume the export")
                                                    : tr("Pause the export"));
    });
    // stop() only asks the export to end; the page learns that it ended through finished, in
    // onFinished().
    connect(m_pStopButton, &QPushButton::clicked, this, [this] {
        if (m_pExport)
            m_pExport->stop();
    });
    // m_strWritten and m_strReport are set only in onFinished(), and these two buttons are enabled
    // only there.
    connect(m_pShowFolderButton, &QPushButton::clicked, this,
            [this] { QDesktopServices::openUrl(QUrl::fromLocalFile(m_strWritten)); });
    connect(m_pOpenReportButton, &QPushButton::clicked, this,
            [this] { QDesktopServices::openUrl(QUrl::fromLocalFile(m_strReport)); });
    // The constructor ends in the empty state: no backup, every check disabled, and Export, Show
    // and Open disabled.
    clear();
}

ExportPage::~ExportPage()
{
    // The export is stopped and deleted while the page's widgets still exist, since it could
    // otherwise still signal into the page.
    clear();
}

void ExportPage::setRun(const MVBackup *pBackup, const RecoverySummary &summary,
                        const QSet<int> &setRecovered)
{
    // clear() first stops any export of the previous run and resets m_nNeeded, so the space is
    // reckoned again for the new backup.
    clear();
    m_pBackup = pBackup;
    m_summary = summary;
    for (auto it = m_mapChecks.cbegin(); it != m_mapChecks.cend(); ++it) {
        // m_pBackup is set before this loop, so each toggled signal from setChecked() reaches
        // updateSpace() with the new backup already in place. If nothing was recovered, no check
        // changes, and the setRunning(false) below leaves Export disabled.
        it.value()->setEnabled(setRecovered.contains(it.key()));
        it.value()->setChecked(setRecovered.contains(it.key()));
    }
    m_pProgressBar->setValue(0);
    m_pMessageLabel->clear();
    setRunning(false);
}

void ExportPage::clear()
{
    if (m_pExport) {
        // The export reads the backup about to go: it ends first.
        m_pExport->disconnect(this);
        m_pExport->stop();
        delete m_pExport;
        m_pExport = nullptr;
    }
    m_pBackup = nullptr;
    // -1 marks the needed bytes as not reckoned, so the next updateSpace() computes them for
    // whatever backup comes next.
    m_nNeeded = -1;
    m_strReport.clear();
    m_strWritten.clear();
    // Unchecking emits toggled and so calls updateSpace(); with m_pBackup already null, it clears
    // the free-space label.
    for (QCheckBox *pCheck : qAsConst(m_mapChecks)) {
        pCheck->setChecked(false);
        pCheck->setEnabled(false);
    }
    m_pShowFolderButton->setEnabled(false);
    m_pOpenReportButton->setEnabled(false);
    setRunning(false);
}

void ExportPage::setFolder(const QString &strFolder)
{
    // The folder is shown with native separators (backslashes on Windows); folder() turns them
    // back.
    m_pFolderEdit->setText(QDir::toNativeSeparators(strFolder));
}

QString ExportPage::folder() const
{
    // For example, " C:\Export " becomes "C:/Export".
    return QDir::fromNativeSeparators(m_pFolderEdit->text().trimmed());
}

QSet<int> ExportPage::chosen() const
{
    QSet<int> setChosen;
    for (auto it = m_mapChecks.cbegin(); it != m_mapChecks.cend(); ++it) {
        if (it.value()->isChecked() && it.value()->isEnabled())
            setChosen.insert(it.key());
    }
    return setChosen;
}

void ExportPage::pickFolder()
{
    const QString strFolder =
        QFileDialog::getExistingDirectory(this, tr("Export to which folder?"), folder());
    if (strFolder.isEmpty())
        return;
    setFolder(strFolder);
    emit folderChosen(strFolder);
}

void ExportPage::updateSpace()
{
    // The verdict starts false, so each early return leaves Export disabled.
    m_bEnoughSpace = false;
    if (!m_pBackup || folder().isEmpty() || chosen().isEmpty()) {
        m_pFreeSpaceLabel->clear();
        setRunning(false);
        return;
    }
    // Reckoned over every file of the categories: again only when they change, not at each
    // key typed into the folder.
    if (m_nNeeded < 0 || m_setNeededFor != chosen()) {
        m_setNeededFor = chosen();
        m_nNeeded = RecoveryExport::bytesNeeded(*m_pBackup, m_setNeededFor);
    }
    const qint64 nNeeded = m_nNeeded;
    // The free space is asked at each call, since a different folder may lie on a different disk.
    const qint64 nFree = RecoveryExport::bytesFree(folder());
    const QLocale locale;
    if (nFree < 0) {
        // Unknown (an unusual file system): the export checks again and tells.
        m_bEnoughSpace = true;
        m_pFreeSpaceLabel->setText(tr("Needs about %1; the free space of this disk is unknown.")
                                       .arg(locale.formattedDataSize(nNeeded)));
    } else if (nFree < nNeeded) {
        m_pFreeSpaceLabel->setText(
            tr("Not enough space: the export needs about %1, the disk has %2 free. Choose "
               "another folder or fewer categories.")
                .arg(locale.formattedDataSize(nNeeded), locale.formattedDataSize(nFree)));
    } else {
        m_bEnoughSpace = true;
        m_pFreeSpaceLabel->setText(
            tr("Needs about %1 of %2 free.")
                .arg(locale.formattedDataSize(nNeeded), locale.formattedDataSize(nFree)));
    }
    // The buttons are derived again from the new verdict. During an export, setRunning(false)
    // still keeps the controls in their running state, because m_pExport is tested too.
    setRunning(false);
}

void ExportPage::setRunning(bool bRunning)
{
    // Idle needs both no request to run and no export object. For example, updateSpace() calling
    // setRunning(false) mid-export leaves the folder locked and Pause and Stop enabled.
    const bool bIdle = !bRunning && !m_pExport;
    m_pExportButton->setEnabled(bIdle && m_pBackup && m_bEnoughSpace && !folder().isEmpty() &&
                                !chosen().isEmpty());
    m_pFolderEdit->setEnabled(bIdle);
    m_pFolderButton->setEnabled(bIdle);
    m_pPauseButton->setEnabled(!bIdle);
    m_pStopButton->setEnabled(!bIdle);
    // Going back to idle resets the pause, so the next export starts unpaused.
    if (bIdle) {
        m_bPaused = false;
        m_pPauseButton->setText(tr("&Pause"));
    }
}

void ExportPage::startExport()
{
    // The call is ignored without a backup, or while an export exists (a second click, for
    // example).
    if (!m_pBackup || m_pExport)
        return;
    // The space is checked again just before starting, so the verdict matches the folder and
    // choice as they are now.
    updateSpace();
    if (!m_bEnoughSpace)
        return;
    const QString strFolder = folder();
    // The folder is announced here too, so that a typed folder is remembered even if
    // editingFinished never came.
    emit folderChosen(strFolder);
    m_strReport.clear();
    m_strWritten.clear();
    m_pShowFolderButton->setEnabled(false);
    m_pOpenReportButton->setEnabled(false);
    m_pMessageLabel->clear();
    m_pProgressBar->setValue(0);
    // The page is the export's parent. Its signals are connected before start(), so nothing
    // emitted from start() itself is missed.
    m_pExport = new RecoveryExport(*m_pBackup, m_summary, this);
    connect(m_pExport, &RecoveryExport::progress, this, &ExportPage::onProgress);
    connect(m_pExport, &RecoveryExport::problem, this,
            [this](const QString &strText) { m_pMessageLabel->setText(strText); });
    connect(m_pExport, &RecoveryExport::finished, this, &ExportPage::onFinished);
    // The running state is set before start(), so a setRunning(false) coming from an early
    // onFinished() is the one that stays.
    setRunning(true);
    m_pExport->start(strFolder, chosen());
}

void ExportPage::onProgress(const QString &strStage, int nPercent, const QString &strDetail)
{
    // The value is clamped to the bar's range; for example, 130 shows as 100.
    m_pProgressBar->setValue(qBound(0, nPercent, 100));
    // Without a detail, the bar reads the stage and the percent; with one, it reads the stage and
    // the detail instead of the percent.
    m_pProgressBar->setFormat(strDetail.isEmpty() ? strStage + QStringLiteral(" %p%")
                                                  : strStage + QStringLiteral(": ") + strDetail);
}

void ExportPage::onFinished(RecoveryOutcome eOutcome)
{
    // m_pExport is cleared first, so isExporting() is false and setRunning() below sees the page
    // idle.
    RecoveryExport *pExport = m_pExport;
    m_pExport = nullptr;
    m_strReport = pExport->reportFile();
    m_strWritten = pExport->folder();
    // Deleted later: this runs inside its signal.
    pExport->deleteLater();
    m_pProgressBar->setFormat(QStringLiteral("%p%"));
    // Done and losses fill the bar; a stop leaves the bar where it stood.
    switch (eOutcome) {
    case RecoveryOutcome::Done:
        m_pProgressBar->setValue(100);
        m_pMessageLabel->setText(tr("Exported to %1.").arg(QDir::toNativeSeparators(m_strWritten)));
        break;
    case RecoveryOutcome::FinishedWithLosses:
        m_pProgressBar->setValue(100);
        m_pMessageLabel->setText(tr("Exported to %1; some files could not be written (see the "
                                    "report).")
                                     .arg(QDir::toNativeSeparators(m_strWritten)));
        break;
    case RecoveryOutcome::StoppedByUser:
        m_pMessageLabel->setText(
            tr("Stopped: what was written is in %1.").arg(QDir::toNativeSeparators(m_strWritten)));
        break;
    default:
        // The reason was told through problem() and stays shown.
        if (m_pMessageLabel->text().isEmpty())
            m_pMessageLabel->setText(tr("The export failed."));
        break;
    }
    // Show and Open are enabled only when the folder and the report exist on disk; a failed export
    // that wrote no report leaves Open disabled.
    m_pShowFolderButton->setEnabled(QFileInfo(m_strWritten).isDir());
    m_pOpenReportButton->setEnabled(!m_strReport.isEmpty() && QFileInfo(m_strReport).isFile());
    setRunning(false);
    // This is emitted last, once the page is idle, so a receiver sees isExporting() false.
    emit exportEnded(eOutcome);
}
