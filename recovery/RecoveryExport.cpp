/*
 * Exports a run's kept items to a chosen folder. start() queues begin(), which checks the chosen
 * categories and the space estimate. It then builds a summary from the backup, together with the
 * run's held counts and problems, and hands the writing to an OutputWriter whose signals are
 * forwarded. onWritten() turns the writer's end state into a single finished() outcome. Pause and
 * stop are remembered as flags, so they take effect whether they come before or after the writer
 * exists.
 */
#include "RecoveryExport.h"

#include "CategoryIds.h"
#include "MVAbstractItem.h"
#include "MVBackup.h"
#include "MVData.h"
#include "OutputWriter.h"
#include "RecoveryOptions.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QStorageInfo>

namespace
{
// Lists, thumbnails, previews and the report, per item and as a whole: generous, so that a
// folder that passes the check does not fill up halfway.
constexpr qint64 kBytesPerItem = 48 * 1024;
// Added once per estimate in bytesNeeded(), not once per item.
constexpr qint64 kBytesMargin = 64 * 1024 * 1024;

// Each item counts kBytesPerItem, and for file categories its own size as well. For example, 10
// photos of 2,000,000 bytes give 10 × (49,152 + 2,000,000) bytes. A null data set counts nothing,
// and a null item counts only the per-item bytes.
qint64 bytesOf(const MVData *pData, bool bFiles)
{
    if (!pData)
        return 0;
    qint64 nBytes = 0;
    const int nCount = pData->count(MVData::All);
    for (int n = 0; n < nCount; ++n) {
        const MVAbstractItem *pItem = pData->at(n, false);
        nBytes += kBytesPerItem + (bFiles && pItem ? qint64(pItem->size()) : 0);
    }
    return nBytes;
}
} // namespace

RecoveryExport::RecoveryExport(const MVBackup &backup, const RecoverySummary &runSummary,
                               QObject *pParent)
    : QObject(pParent), m_backup(backup), m_runSummary(runSummary)
{
}

RecoveryExport::~RecoveryExport() = default;

// Starts from the margin, so even empty categories need 64 MiB. Notes add their attachments' sizes
// and photos the camera roll's sizes; contacts, reminders and the calendar count only the per-item
// bytes.
qint64 RecoveryExport::bytesNeeded(const MVBackup &backup, const QSet<int> &setCategories)
{
    qint64 nBytes = kBytesMargin;
    if (setCategories.contains(CategoryIds::Contacts))
        nBytes += bytesOf(backup.getContact(), false);
    if (setCategories.contains(CategoryIds::Notes)) {
        nBytes += bytesOf(backup.getNote(), false);
        nBytes += bytesOf(backup.getNoteAttachment(), true);
    }
    if (setCategories.contains(CategoryIds::Reminders))
        nBytes += bytesOf(backup.getReminder(), false);
    if (setCategories.contains(CategoryIds::Calendar))
        nBytes += bytesOf(backup.getCalendar(), false);
    if (setCategories.contains(CategoryIds::Photos))
        nBytes += bytesOf(backup.getCamareRoll(), true);
    return nBytes;
}

qint64 RecoveryExport::bytesFree(const QString &strFolder)
{
    // The folder may not exist yet: its nearest existing parent holds it.
    QFileInfo info(QDir(strFolder).absolutePath());
    // Climbs to the parent until an existing path is found. For example, /mnt/disk/new/sub with
    // only /mnt/disk existing ends at /mnt/disk. The root check and the check for a path that is
    // its own parent end the loop.
    while (!info.exists() && !info.isRoot() && info.absolutePath() != info.absoluteFilePath())
        info.setFile(info.absolutePath());
    const QStorageInfo storage(info.absoluteFilePath());
    // Gives -1 when no valid volume is found; begin() then skips the space check.
    return storage.isValid() ? storage.bytesAvailable() : -1;
}

void RecoveryExport::start(const QString &strFolder, const QSet<int> &setCategories)
{
    m_strFolder = strFolder;
    // Queued so that start() returns before any signal is emitted, which lets the caller connect
    // signals or call stop() first. The categories are captured by value.
    QMetaObject::invokeMethod(
        this, [this, setCategories] { begin(setCategories); }, Qt::QueuedConnection);
}

void RecoveryExport::begin(const QSet<int> &setCategories)
{
    // Covers a stop() that came between start() and this queued call.
    if (m_bStopped) {
        emit finished(RecoveryOutcome::StoppedByUser);
        return;
    }
    if (setCategories.isEmpty()) {
        emit problem(tr("No category was chosen."));
        emit finished(RecoveryOutcome::UsageOrOutputError);
        return;
    }
    const qint64 nNeeded = bytesNeeded(m_backup, setCategories);
    const qint64 nFree = bytesFree(m_strFolder);
    // Unknown free space (-1) never blocks the export. Otherwise, an estimate above the free space
    // ends the export with status 1 before any file is written.
    if (nFree >= 0 && nFree < nNeeded) {
        const QLocale locale;
        emit problem(tr("Not enough free space for %1: about %2 are needed, %3 are free.")
                         .arg(QDir::toNativeSeparators(m_strFolder),
                              locale.formattedDataSize(nNeeded), locale.formattedDataSize(nFree)));
        emit finished(RecoveryOutcome::UsageOrOutputError);
        return;
    }
    RecoveryOptions options;
    options.strOutput = m_strFolder;
    options.strPhotoFolders = m_strPhotoFolders;
    options.setCategories = setCategories;
    // The items come from m_backup, but the held counts and problems come from the run's summary,
    // so the report shows the account's totals.
    m_summary.collect(m_backup, setCategories.values());
    for (const RecoverySummary::Row &row : m_runSummary.rows())
        m_summary.setHeld(row.strCategory, row.nHeld);
    m_summary.setProblems(m_runSummary.problems());

    m_pWriter = std::make_unique<OutputWriter>(options, m_backup);
    const RecoveryError error = m_pWriter->prepare();
    if (error.isError()) {
        emit problem(error.errorString());
        emit finished(RecoveryOutcome::UsageOrOutputError);
        return;
    }
    connect(m_pWriter.get(), &OutputWriter::notice, this, &RecoveryExport::notice);
    connect(m_pWriter.get(), &OutputWriter::progress, this, &RecoveryExport::progress);
    connect(m_pWriter.get(), &OutputWriter::finished, this, &RecoveryExport::onWritten);
    // Applies a pause that was asked for before the writer existed.
    m_pWriter->setPaused(m_bPaused);
    m_pWriter->start(m_summary, false);
    // The writer is started with false for its stopped flag, so a stop set while begin() ran is
    // passed on after start().
    if (m_bStopped)
        m_pWriter->stop();
}

void RecoveryExport::setPaused(bool bPaused)
{
    m_bPaused = bPaused;
    if (m_pWriter)
        m_pWriter->setPaused(bPaused);
}

void RecoveryExport::stop()
{
    m_bStopped = true;
    if (m_pWriter) {
        // Unpausing first lets a paused writer run on and see the stop.
        m_pWriter->setPaused(false);
        m_pWriter->stop();
    }
}

void RecoveryExport::onWritten()
{
    // A write failure is checked before a stop, and it ends the export with status 1.
    if (!m_pWriter->isWritten()) {
        emit problem(RecoveryError::output(m_pWriter->errorText()).errorString());
        emit problem(tr("The output is incomplete; every file in it is whole."));
        emit finished(RecoveryOutcome::UsageOrOutputError);
        return;
    }
    if (m_pWriter->isStopped()) {
        emit problem(tr("Stopped while the output was written: every file in it is whole, and "
                        "exporting again writes the rest."));
        emit finished(RecoveryOutcome::StoppedByUser);
        return;
    }
    emit notice(tr("Written to %1").arg(QDir::toNativeSeparators(m_strFolder)));
    // leftOut() chooses status 4 instead of 0 when the summary shows items that were not
    // recovered.
    emit finished(m_summary.leftOut() ? RecoveryOutcome::FinishedWithLosses
                                      : RecoveryOutcome::Done);
}

QString RecoveryExport::reportFile() const
{
    // The report's name is fixed by the output format.
    const QString strReport = QDir(m_strFolder).filePath(QStringLiteral("index.html"));
    // Empty when index.html is not in the folder, as after a failure before writing.
    return QFileInfo::exists(strReport) ? strReport : QString();
}
