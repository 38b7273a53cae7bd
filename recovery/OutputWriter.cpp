#include "OutputWriter.h"

#include "AccountChecks.h"
#include "BackupJsonWriter.h"
#include "CalendarFiles.h"
#include "Categories.h"
#include "CategoryIds.h"
#include "ContactFiles.h"
#include "HtmlReportWriter.h"
#include "ImageExport.h"
#include "MVBackup.h"
#include "NoteFiles.h"
#include "OutputJobs.h"
#include "OutputManifest.h"
#include "PhotoFiles.h"
#include "StagedCopies.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <QtConcurrent>

namespace
{
// How often the files written are told while the workers write.
constexpr int kPollMs = 100;

// "N files", for the notices.
QString filesText(int nFiles)
{
    return nFiles == 1 ? QCoreApplication::translate("OutputWriter", "1 file")
                       : QCoreApplication::translate("OutputWriter", "%L1 files").arg(nFiles);
}

// A few names of a long list, for a notice of one line.
QString someOf(const QStringList &listNames)
{
    constexpr int kShown = 5;
    QString strText = listNames.mid(0, kShown).join(QStringLiteral(", "));
    if (listNames.size() > kShown)
        strText += QCoreApplication::translate("OutputWriter", " and %L1 more")
                       .arg(listNames.size() - kShown);
    return strText;
}
} // namespace

OutputWriter::OutputWriter(const RecoveryOptions &options, const MVBackup &backup, QObject *pParent)
    : QObject(pParent), m_options(options), m_backup(backup), m_pPollTimer(new QTimer(this))
{
    m_pPollTimer->setInterval(kPollMs);
    connect(m_pPollTimer, &QTimer::timeout, this, &OutputWriter::pollFiles);
    connect(&m_listsWatcher, &QFutureWatcher<bool>::finished, this, &OutputWriter::onListsWritten);
    connect(&m_reportWatcher, &QFutureWatcher<bool>::finished, this,
            &OutputWriter::onReportWritten);
}

OutputWriter::~OutputWriter()
{
    // The workers use the backup and the manifest: they end first.
    m_bStopWanted = true;
    m_listsWatcher.waitForFinished();
    m_reportWatcher.waitForFinished();
    m_pJobs.reset();
    m_pSettledJobs.reset();
    m_pStaged.reset();
    // A run dropped before it wrote (its host closed at a question) leaves no folder
    // behind, as one that ends there does.
    removeUnused();
}

RecoveryError OutputWriter::prepare()
{
    // The folders this run makes, so that a run that ends before it writes leaves none.
    const QString &strOutput = m_options.strOutput;
    const QString strClean = QDir::cleanPath(QDir(strOutput).absolutePath());
    for (QString strFolder = strClean; !QFileInfo::exists(strFolder);) {
        m_listMadeFolders.append(strFolder);
        const QString strParent = QFileInfo(strFolder).path();
        if (strParent == strFolder)
            break;
        strFolder = strParent;
    }
    if (!QDir().mkpath(strOutput) || !QFileInfo(strOutput).isWritable())
        return RecoveryError::output(tr("Cannot write to the output folder %1.").arg(strOutput),
                                     strOutput);
    m_pManifest = std::make_unique<OutputManifest>(strOutput);
    QString strError;
    if (!m_pManifest->load(&strError))
        return RecoveryError::output(
            tr("%1: move it away or choose another output folder.").arg(strError), strError);
    const QSet<int> &setCategories = m_options.setCategories;
    if (m_pManifest->isEmpty() &&
        (setCategories.contains(CategoryIds::Photos) || setCategories.contains(CategoryIds::Notes)))
        m_pStaged = std::make_shared<StagedCopies>(strOutput);
    return RecoveryError();
}

std::function<void(const QString &strFile)> OutputWriter::fileListener() const
{
    if (!m_pStaged)
        return {};
    return [pStaged = m_pStaged](const QString &strFile) { pStaged->offer(strFile); };
}

void OutputWriter::stop()
{
    m_bStopWanted = true;
    if (m_pStaged)
        m_pStaged->stop();
}

void OutputWriter::removeUnused() const
{
    // Only what this run made, and only while it is empty (rmdir refuses anything else).
    for (const QString &strFolder : m_listMadeFolders) {
        if (!QDir().rmdir(strFolder))
            break;
    }
}

void OutputWriter::cleanOutput()
{
    // Only the files this tool wrote, and only while nobody changed them since: whatever
    // else is in the folder stays as it is.
    const QStringList listKept = m_pManifest->clean();
    if (!listKept.isEmpty())
        emit notice(tr("Note: --clean left what icloud-recover wrote but was changed since (or "
                       "could not be checked), %1: %2.")
                        .arg(filesText(listKept.size()), someOf(listKept)));
}

void OutputWriter::startSettled()
{
    if (m_pSettledJobs)
        return;
    if (m_options.bClean && !m_bCleaned) {
        cleanOutput();
        m_bCleaned = true;
    }
    const int nForeign = m_pManifest->foreignFiles();
    if (nForeign > 0) {
        const QString strIt = nForeign == 1 ? tr("it is") : tr("they are");
        emit notice(
            tr("Note: %1 already holds %2 that icloud-recover did not write; %3 left as %4.")
                .arg(QDir::toNativeSeparators(QDir(m_options.strOutput).absolutePath()),
                     filesText(nForeign), strIt, strIt));
    }
    // Their lists, contacts and calendars are written on workers of their own while the job
    // downloads and updates the rest, which leaves a core idle much of the time.
    m_pSettledJobs = std::make_unique<OutputJobs>();
    m_pSettledJobs->setIdleListener(pollSoon());
    m_pSettledJobs->setPaused(m_bPaused);
    m_pReport = std::make_unique<HtmlReportWriter>(m_options.strOutput);
    m_pReport->setManifest(m_pManifest.get());
    const QString strOutput = m_options.strOutput;
    const MVBackup &backup = m_backup;
    OutputManifest *pManifest = m_pManifest.get();
    const QSet<int> setSettled = Categories::settledOf(m_options.setCategories);
    m_pSettledJobs->run([strOutput, &backup, setSettled, pManifest](QString *pError) {
        // These lists name no file: no image is asked for.
        const ImageExport noImages(strOutput);
        BackupJsonWriter writer(strOutput, noImages);
        writer.setManifest(pManifest);
        return writer.write(backup, setSettled, pError);
    });
    if (setSettled.contains(CategoryIds::Contacts))
        m_pSettledJobs->run([strOutput, &backup, pManifest](QString *pError) {
            return ContactFiles::write(strOutput, backup, pError, pManifest);
        });
    const bool bEvents = setSettled.contains(CategoryIds::Calendar);
    const bool bReminders = setSettled.contains(CategoryIds::Reminders);
    if (bEvents || bReminders)
        m_pSettledJobs->run([strOutput, &backup, bEvents, bReminders, pManifest](QString *pError) {
            return CalendarFiles().write(strOutput, backup, bEvents, bReminders, pError, pManifest);
        });
    // Their views of the report, whose rows link to no file.
    m_pSettledJobs->run([pReport = m_pReport.get(), &backup, setSettled](QString *pError) {
        return pReport->writeRows(backup, setSettled, pError);
    });
}

std::function<void()> OutputWriter::pollSoon()
{
    // The end is seen at once rather than at the timer's next turn; a call that comes after
    // this object is gone is dropped with its event.
    return
        [this] { QMetaObject::invokeMethod(this, &OutputWriter::pollFiles, Qt::QueuedConnection); };
}

void OutputWriter::showWritten(const QString &strStage)
{
    emit progress(strStage, 100 * m_nWritten / qMax(1, m_nFiles),
                  tr("%L1 / %L2 files").arg(m_nWritten).arg(m_nFiles));
}

void OutputWriter::start(const RecoverySummary &summary, bool bStopped)
{
    m_summary = summary;
    m_bJobStopped = bStopped;
    const QString &strOutput = m_options.strOutput;
    // A job stopped before its records were converted has not started them.
    startSettled();
    PhotoFiles::Folders eFolders = PhotoFiles::ByDate;
    PhotoFiles::parseFolders(m_options.strPhotoFolders, &eFolders);
    m_pPhotos = std::make_unique<PhotoFiles>(strOutput, eFolders, m_pManifest.get());
    m_pNotes = std::make_unique<NoteFiles>(strOutput, m_pManifest.get());
    m_pImages = std::make_unique<ImageExport>(strOutput, m_pManifest.get());
    m_pLinks = std::make_unique<ReportLinks>();
    ImageExport *pImages = m_pImages.get();
    PhotoFiles *pPhotos = m_pPhotos.get();
    NoteFiles *pNotes = m_pNotes.get();
    m_pLinks->thumbnail = [pImages](const MVFileItem *pItem) {
        return pImages->thumbnailOf(pItem);
    };
    m_pLinks->preview = [pImages](const MVNoteItem::NotePiece *pPiece) {
        return pImages->previewOf(pPiece);
    };
    m_pLinks->recovered = [pPhotos, pNotes](const MVFileItem *pItem, const QString &strPath) {
        const QString strPhoto = pItem ? pPhotos->recoveredOf(pItem) : QString();
        return strPhoto.isEmpty() ? pNotes->recoveredOf(strPath) : strPhoto;
    };
    m_pLinks->noteText = [pNotes](int nNote) { return pNotes->textOf(nNote); };
    // A stop while the output is written, unless one already stopped the job, stops the
    // writing: what has not started is dropped, what has ends whole.
    m_pJobs = std::make_unique<OutputJobs>(
        [this]() {
            ++m_nWritten;
            if (m_nWritten % 25 == 0 || m_nWritten == m_nFiles)
                showWritten(tr("Writing"));
        },
        [this] { return !m_bJobStopped && m_bStopWanted; });
    m_pJobs->setManifest(m_pManifest.get());
    m_pJobs->setStaged(m_pStaged.get());
    m_pJobs->setIdleListener(pollSoon());
    // The names and the lists of a large account take a while: on a worker, so that this
    // thread goes on turning.
    // A pause asked for before the files were queued holds them too.
    m_pJobs->setPaused(m_bPaused);
    m_listsWatcher.setFuture(QtConcurrent::run([this] { return writeLists(); }));
}

bool OutputWriter::writeLists()
{
    // Every name is chosen first, so that the lists (written before any copy or image) point
    // at the files that follow them.
    m_pPhotos->plan(m_backup);
    m_pNotes->plan(m_backup);
    m_pImages->plan(m_backup);
    const QSet<int> &setCategories = m_options.setCategories;
    // Writing a large account takes a while: the files are counted as they are written.
    m_nFiles = (setCategories.contains(CategoryIds::Notes) ? m_pNotes->fileCount() : 0) +
               m_pImages->fileCount() +
               (setCategories.contains(CategoryIds::Photos) ? m_pPhotos->fileCount() : 0);
    BackupJsonWriter jsonWriter(m_options.strOutput, *m_pImages);
    jsonWriter.setRecovered(m_pLinks->recovered);
    jsonWriter.setManifest(m_pManifest.get());
    // The lists first, so that a full disk leaves them beside whole files. The report comes
    // last, once the settled categories are written too.
    const QSet<int> setLate = setCategories - Categories::settledOf(setCategories);
    // Every path is placed now: listed before the files are, a run cut short (a full disk)
    // still knows them as its own.
    return m_pManifest->save(&m_strError) && jsonWriter.write(m_backup, setLate, &m_strError);
}

void OutputWriter::onListsWritten()
{
    m_nWritten = 0;
    m_bWritten = m_listsWatcher.result();
    if (m_bWritten) {
        emit listsWritten();
        // Then the rest at once: the notes, the images and the photos are written and copied,
        // the small files first, while the disk still takes data at the speed of memory rather
        // than behind gigabytes of copies. What the user deleted is at most risk: its notes
        // and photos are queued before anything else, so that a stop keeps them.
        const bool bNotes = m_options.setCategories.contains(CategoryIds::Notes);
        const bool bPhotos = m_options.setCategories.contains(CategoryIds::Photos);
        if (bNotes)
            m_pNotes->write(*m_pJobs, true);
        if (bPhotos)
            m_pPhotos->write(*m_pJobs, true);
        if (bNotes)
            m_pNotes->write(*m_pJobs, false);
        m_pImages->write(*m_pJobs);
        if (bPhotos)
            m_pPhotos->write(*m_pJobs, false);
    }
    m_pPollTimer->start();
    pollFiles();
}

void OutputWriter::setPaused(bool bPaused)
{
    m_bPaused = bPaused;
    if (m_pJobs)
        m_pJobs->setPaused(bPaused);
    if (m_pSettledJobs)
        m_pSettledJobs->setPaused(bPaused);
    if (m_pStaged)
        m_pStaged->setPaused(bPaused);
}

ReportLinks OutputWriter::linksWritten(const ReportLinks &links) const
{
    // A stop while writing leaves a report too, marked as stopped, that links only the
    // files written by then.
    const QDir output(m_options.strOutput);
    const auto ifWritten = [output](const QString &strRelative) {
        return !strRelative.isEmpty() && QFileInfo(output.filePath(strRelative)).isFile()
                   ? strRelative
                   : QString();
    };
    ReportLinks written;
    written.thumbnail = [links, ifWritten](const MVFileItem *pItem) {
        return ifWritten(links.thumbnail(pItem));
    };
    written.preview = [links, ifWritten](const MVNoteItem::NotePiece *pPiece) {
        return ifWritten(links.preview(pPiece));
    };
    written.recovered = [links, ifWritten](const MVFileItem *pItem, const QString &strPath) {
        return ifWritten(links.recovered(pItem, strPath));
    };
    written.noteText = [links, ifWritten](int nNote) { return ifWritten(links.noteText(nNote)); };
    return written;
}

void OutputWriter::pollFiles()
{
    // Only once the files are queued, and only until their end is seen.
    if (!m_pPollTimer->isActive())
        return;
    const bool bFilesDone = !m_pJobs || m_pJobs->poll();
    const bool bSettledDone = m_pSettledJobs->poll();
    if (!bFilesDone || !bSettledDone)
        return;
    m_pPollTimer->stop();
    if (m_bWritten && m_pJobs)
        m_bWritten = m_pJobs->result(&m_strError);
    // A settled file that failed did so first: it is the one told.
    QString strSettledError;
    if (!m_pSettledJobs->result(&strSettledError)) {
        m_bWritten = false;
        m_strError = strSettledError;
    }
    m_bWritingStopped = m_pJobs && m_pJobs->stopped();
    // The report last, once the settled rows are written: their writer reads the links.
    const bool bWrite = m_bWritten;
    const bool bStopped = m_bJobStopped || m_bWritingStopped;
    m_pReport->setLinks(m_bWritingStopped ? linksWritten(*m_pLinks) : *m_pLinks);
    // The early copies nobody took go with their folder, on the report's worker: one may
    // still be under way.
    if (m_pStaged)
        m_pStaged->stop();
    std::shared_ptr<StagedCopies> pStaged = std::move(m_pStaged);
    m_reportWatcher.setFuture(QtConcurrent::run([this, bWrite, bStopped, pStaged]() mutable {
        pStaged.reset();
        QString strError;
        bool bWritten = bWrite;
        if (bWritten) {
            bWritten = m_pReport->write(m_backup, m_summary, m_options.setCategories,
                                        AccountChecks::displayName(m_options), bStopped, &strError);
        }
        // What was written, also when the writing failed or stopped.
        QString strManifestError;
        m_pManifest->forgetUnwritten();
        if (!m_pManifest->save(&strManifestError) && bWritten) {
            bWritten = false;
            strError = strManifestError;
        }
        if (!bWritten && bWrite)
            m_strReportError = strError;
        return bWritten;
    }));
}

void OutputWriter::onReportWritten()
{
    if (m_bWritten && !m_reportWatcher.result()) {
        m_bWritten = false;
        m_strError = m_strReportError;
    }
    if (m_bWritingStopped)
        showWritten(tr("Stopped"));
    emit progressEnded();
    const QList<QPair<QString, QString>> listDisplaced = m_pManifest->displaced();
    if (!listDisplaced.isEmpty()) {
        QStringList listNames;
        for (const auto &displaced : listDisplaced)
            listNames.append(tr("%1 as %2").arg(displaced.first, displaced.second));
        emit notice(tr("Note: the output folder held what icloud-recover did not write (or was "
                       "changed since) where it writes, %1; it is left as it is, and the "
                       "recovered file was written beside it: %2.")
                        .arg(filesText(listDisplaced.size()), someOf(listNames)));
    }
    emit finished();
}

int OutputWriter::photosCopied() const
{
    return m_pPhotos ? m_pPhotos->copied() : 0;
}

int OutputWriter::photosUnchanged() const
{
    return m_pPhotos ? m_pPhotos->unchanged() : 0;
}
