#include "RecoveryRun.h"

#include "AccountChecks.h"
#include "AccountCounter.h"
#include "CategoryIds.h"
#include "CloudData.h"
#include "Log.h"
#include "MVBackup.h"
#include "ManagerWorker.h"
#include "OutputWriter.h"
#include "ProblemLog.h"
#include "SignInFlow.h"
#include "iCloudDatasbyTypesManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTimer>

namespace
{
// How often the job's progress is told.
constexpr int kProgressMs = 100;
} // namespace

RecoveryRun::RecoveryRun(const RecoveryOptions &options, SignInPrompter *pPrompter,
                         QObject *pParent)
    : QObject(pParent), m_options(options), m_pPrompter(pPrompter), m_pJobTimer(new QTimer(this))
{
    m_pJobTimer->setInterval(kProgressMs);
    connect(m_pJobTimer, &QTimer::timeout, this, &RecoveryRun::pollJob);
    ProblemLog::startCapture();
    // Logged on the sign-in's worker: told on this run's thread.
    ProblemLog::setUserMessageListener([this](const QString &strText) {
        QMetaObject::invokeMethod(
            this, [this, strText] { emit userMessage(strText); }, Qt::QueuedConnection);
    });
}

RecoveryRun::~RecoveryRun()
{
    // The writing, the sign-in's call and the count use the manager's backup and account: they
    // end first.
    m_pCountWorker.reset();
    m_pWriter.reset();
    m_pSignIn.reset();
    releaseManager();
    ProblemLog::setUserMessageListener({});
    ProblemLog::endCapture();
}

void RecoveryRun::releaseManager()
{
    if (!m_pManager)
        return;
    iCloudDatasbyTypesManager::release();
    m_pManager = nullptr;
}

void RecoveryRun::start()
{
    QMetaObject::invokeMethod(this, &RecoveryRun::begin, Qt::QueuedConnection);
}

void RecoveryRun::say(const QString &strText)
{
    emit notice(strText);
}

void RecoveryRun::complain(const QString &strText)
{
    m_strLastError = strText;
    emit problem(strText);
}

void RecoveryRun::setStage(Stage eStage)
{
    m_eStage = eStage;
    emit stageChanged(eStage);
}

bool RecoveryRun::accountChecksPassword() const
{
    // Asked of the account's own source, the way the manager will open it.
    CloudData cloud;
    cloud.setCoolkiePath(m_options.strCookieDir);
    cloud.setCaFile(m_options.strCaFile);
    cloud.setPrarm(m_options.strAccount, nullptr, nullptr);
    return cloud.checksPassword();
}

void RecoveryRun::begin()
{
    if (m_eStage == Finished)
        return;
    // What the user typed is checked before anything is asked.
    const QString strAccountProblem = AccountChecks::problemOf(m_options.strAccount);
    if (!strAccountProblem.isEmpty()) {
        fail(RecoveryError::usage(strAccountProblem, m_options.strAccount));
        return;
    }
    m_pBackup = std::make_unique<MVBackup>();
    if (!m_options.bDryRun && !m_options.strOutput.isEmpty()) {
        m_pWriter = std::make_unique<OutputWriter>(m_options, *m_pBackup);
        const RecoveryError error = m_pWriter->prepare();
        if (error.isError()) {
            fail(error);
            return;
        }
        connect(m_pWriter.get(), &OutputWriter::notice, this, &RecoveryRun::say);
        connect(m_pWriter.get(), &OutputWriter::progress, this, &RecoveryRun::progress);
        connect(m_pWriter.get(), &OutputWriter::progressEnded, this, &RecoveryRun::progressEnded);
        connect(m_pWriter.get(), &OutputWriter::listsWritten, this, &RecoveryRun::listsWritten);
        connect(m_pWriter.get(), &OutputWriter::finished, this, &RecoveryRun::onWritten);
    }
    const QString &strCookieDir = m_options.strCookieDir;
    // The folder keeps the key of remembered sign-ins: only its owner may read it.
    if (!QDir().mkpath(strCookieDir)) {
        fail(RecoveryError::output(tr("Cannot make the cookie folder %1.").arg(strCookieDir),
                                   strCookieDir));
        return;
    }
    QFile::setPermissions(strCookieDir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Every warning goes to a log file: the one given (appended to), else this run's own in
    // the cookie folder, begun anew each run.
    m_strLogFile = m_options.strLogFile;
    if (m_strLogFile.isEmpty()) {
        // A file name other runs and the help name: not translated.
        m_strLogFile = QDir(strCookieDir).filePath(QStringLiteral("last-run.log"));
        QFile::remove(m_strLogFile);
    }
    if (!setLogFile(m_strLogFile)) {
        complain(tr("Cannot open the log file %1.").arg(m_strLogFile));
        m_strLogFile.clear();
    }

    setStage(SigningIn);
    const bool bPasswordChecked = accountChecksPassword();
    m_pManager = iCloudDatasbyTypesManager::instance();
    m_pManager->setPrarm(strCookieDir, m_options.strAccount);
    m_pManager->setCachePath(m_options.strCacheDir);
    if (m_options.nCacheLimit >= 0)
        m_pManager->setCacheLimit(m_options.nCacheLimit);
    m_pManager->setCaFile(m_options.strCaFile);
    m_pSignIn = std::make_unique<SignInFlow>(m_pManager, m_pPrompter, m_options.strAppleId,
                                             bPasswordChecked);
    connect(m_pSignIn.get(), &SignInFlow::notice, this, &RecoveryRun::say);
    connect(m_pSignIn.get(), &SignInFlow::problem, this, &RecoveryRun::complain);
    connect(m_pSignIn.get(), &SignInFlow::verificationNeeded, this,
            &RecoveryRun::verificationNeeded);
    connect(m_pSignIn.get(), &SignInFlow::finished, this, &RecoveryRun::onSignedIn);
    if (m_bStopRequested)
        m_pSignIn->stop();
    else
        m_pSignIn->start();
}

void RecoveryRun::onSignedIn(const RecoveryError &error)
{
    if (error.isError()) {
        // Told already, as the sign-in went.
        endEarly(error);
        return;
    }
    if (m_options.bDryRun || m_options.bChooseCategories) {
        countAccount();
        return;
    }
    startJob();
}

void RecoveryRun::countAccount()
{
    // Counted with the sign-in just made (a second one could ask for another code), on a
    // worker: a live account answers over the network.
    auto pCount = std::make_shared<cloud::RecordCount>();
    m_pCountWorker = std::make_unique<ManagerWorker>();
    m_pCountWorker->run([pManager = m_pManager, setCategories = m_options.setCategories,
                         pCount] { *pCount = pManager->countHeld(setCategories); },
                        [this, pCount] {
                            m_mapHeld = AccountCounter::toHeld(*pCount);
                            onCounted();
                        });
}

void RecoveryRun::onCounted()
{
    // A stop while the account was counted: nothing was recovered.
    if (m_bStopRequested) {
        complain(tr("Interrupted: nothing was recovered."));
        endEarly(RecoveryError(RecoveryError::StoppedError, m_strLastError));
        return;
    }
    if (m_options.bDryRun) {
        reportDryRun();
        return;
    }
    m_bAwaitingCategories = true;
    emit countsKnown(m_mapHeld);
}

void RecoveryRun::chooseCategories(const QSet<int> &setCategories)
{
    if (!m_bAwaitingCategories)
        return;
    m_bAwaitingCategories = false;
    m_options.setCategories = setCategories;
    if (setCategories.isEmpty()) {
        fail(RecoveryError::usage(tr("No category was chosen.")));
        return;
    }
    startJob();
}

void RecoveryRun::startJob()
{
    m_pManager->setBackup(m_pBackup.get());
    m_pManager->setRecoverTypes(m_options.setCategories);
    // The originals are copied as the pass makes them available, beside its decoding.
    m_pManager->setFileListener(m_pWriter ? m_pWriter->fileListener()
                                          : std::function<void(const QString &)>());
    connect(m_pManager, &iCloudDatasbyTypesManager::baseInfoParserFinished, this,
            &RecoveryRun::onConversionEnded);
    connect(m_pManager, &iCloudDatasbyTypesManager::filesDownloadfinished, this,
            &RecoveryRun::onDownloadEnded);
    // The rest of the run is left to the event loop, so that the manager is not released
    // under its own signal.
    connect(m_pManager, &iCloudDatasbyTypesManager::dataLoadFinished, this,
            &RecoveryRun::onJobEnded);
    connect(m_pManager, &iCloudDatasbyTypesManager::dataLoadFinished, this, &RecoveryRun::finishJob,
            Qt::QueuedConnection);
    setStage(Fetching);
    m_pJobTimer->start();
    m_pManager->startParseriCloud();
    // The job starts unstopped and unpaused: a stop or a pause asked for as the stage was
    // told reached the manager before it, and is passed on again.
    if (m_bStopRequested)
        m_pManager->stop();
    else if (m_bPaused)
        m_pManager->pause(true);
    if (!m_pManager->isLoading() && !m_bJobEnded)
        QMetaObject::invokeMethod(this, &RecoveryRun::finishJob, Qt::QueuedConnection);
}

void RecoveryRun::pollJob()
{
    if (!m_pManager)
        return;
    const int nProgress = m_pManager->progress();
    QString strStage = m_strStage;
    // Until the conversion has ended, the manager says which of the two runs: the percent
    // cannot, as a fetch that reports none converts at a few percent.
    if (strStage.isEmpty())
        strStage = m_pManager->jobStage() == iCloudDatasbyTypesManager::ConversionStage
                       ? tr("Converting")
                       : tr("Fetching");
    emit progress(strStage, nProgress,
                  m_eStage == Downloading ? QString() : m_pManager->progressDetail());
}

void RecoveryRun::onConversionEnded()
{
    m_strStage = tr("Downloading");
    if (m_pWriter)
        m_pWriter->startSettled();
    setStage(Downloading);
    // Told from the manager's own signal: the download pass does not touch the items, and the
    // update stage starts only once this has returned.
    emit itemsConverted();
}

void RecoveryRun::onDownloadEnded()
{
    m_strStage = tr("Updating");
    setStage(Updating);
}

void RecoveryRun::onJobEnded()
{
    m_bJobEnded = true;
    m_pManager->setFileListener({});
    // The update stage ran to its last progress report only when the job got past the
    // download and was not stopped.
    emit jobEnded(m_eStage == Updating && !m_bStopRequested);
}

void RecoveryRun::finishJob()
{
    if (!m_pManager || m_eStage == Writing || m_eStage == Finished)
        return;
    m_bJobEnded = true;
    m_pJobTimer->stop();
    emit progress(m_bStopRequested ? tr("Stopped") : tr("Done"), m_pManager->progress(), QString());
    emit progressEnded();
    emit warningsDue();
    m_bLibraryErrors = m_pManager->haveReturlError() || m_pManager->haveNetworkError();
    // Counted by the job's own fetch, with its sign-in.
    m_mapHeld = AccountCounter::toHeld(m_pManager->heldCounts());
    // The items are in the backup now: the account's records (as large again) go before the
    // output is written.
    m_pSignIn.reset();
    releaseManager();

    m_summary.collect(*m_pBackup, m_options.setCategories.values());
    for (auto it = m_mapHeld.cbegin(); it != m_mapHeld.cend(); ++it)
        m_summary.setHeld(it.key(), it.value());
    m_summary.setProblems(ProblemLog::take());
    if (!m_summary.problems().isEmpty())
        emit fileProblems(m_summary.problems());
    if (!m_pWriter) {
        endHeld();
        return;
    }
    setStage(Writing);
    if (m_bPaused)
        m_pWriter->setPaused(true);
    m_pWriter->start(m_summary, m_bStopRequested);
}

void RecoveryRun::endHeld()
{
    // Nothing to write: the items stay in the backup for the host to show and export.
    emit warningsDue();
    if (m_bLibraryErrors)
        complain(tr("Some files of the account could not be read or used; they were skipped."));
    say(m_summary.text().trimmed());
    if (m_bStopRequested) {
        complain(tr("Stopped by the user: what was recovered before the stop is kept."));
        end(RecoveryOutcome::StoppedByUser, QStringLiteral("stopped"));
    } else if (m_summary.leftOut()) {
        complain(tr("Finished, but some records or files were not recovered (listed above)."));
        end(RecoveryOutcome::FinishedWithLosses, QStringLiteral("incomplete"));
    } else {
        end(RecoveryOutcome::Done, QStringLiteral("done"));
    }
}

void RecoveryRun::onWritten()
{
    if (!m_pWriter->isWritten()) {
        const RecoveryError error = RecoveryError::output(m_pWriter->errorText());
        complain(error.errorString());
        complain(tr("The output is incomplete; every file in it is whole."));
        end(RecoveryOutcome::UsageOrOutputError, error.status());
        return;
    }
    if (m_pWriter->isStopped()) {
        complain(tr("Stopped by the user while the output was written: every file in it is "
                    "whole, and a rerun writes the rest."));
        end(RecoveryOutcome::StoppedByUser, QStringLiteral("stopped"));
        return;
    }
    if (m_options.setCategories.contains(CategoryIds::Photos))
        say(tr("Photo files: %1 copied, %2 already in the output folder.")
                .arg(m_pWriter->photosCopied())
                .arg(m_pWriter->photosUnchanged()));
    emit warningsDue();
    if (m_bLibraryErrors)
        complain(tr("Some files of the account could not be read or used; they were skipped."));
    say(m_summary.text().trimmed());
    say(tr("Written to %1").arg(QDir(m_options.strOutput).absolutePath()));
    if (m_bStopRequested) {
        complain(tr("Stopped by the user: the output holds what was recovered before the stop."));
        end(RecoveryOutcome::StoppedByUser, QStringLiteral("stopped"));
    } else if (m_summary.leftOut()) {
        complain(tr("Finished, but some records or files were not recovered (listed above and in "
                    "the report)."));
        end(RecoveryOutcome::FinishedWithLosses, QStringLiteral("incomplete"));
    } else {
        end(RecoveryOutcome::Done, QStringLiteral("done"));
    }
}

void RecoveryRun::reportDryRun()
{
    m_summary.collect(MVBackup(), m_options.setCategories.values());
    for (auto it = m_mapHeld.cbegin(); it != m_mapHeld.cend(); ++it)
        m_summary.setHeld(it.key(), it.value());
    say(tr("Dry run: nothing was written."));
    say(m_summary.countText(false).trimmed());
    end(RecoveryOutcome::Done, QStringLiteral("dry run"));
}

void RecoveryRun::fail(const RecoveryError &error)
{
    complain(error.errorString());
    endEarly(error);
}

void RecoveryRun::endEarly(const RecoveryError &error)
{
    if (m_pWriter)
        m_pWriter->removeUnused();
    m_summary.collect(MVBackup(), m_options.setCategories.values());
    end(RecoveryOutcome(error.exitStatus()), error.status(), m_strLastError);
}

void RecoveryRun::end(RecoveryOutcome eOutcome, const QString &strStatus, const QString &strError)
{
    if (m_eStage == Finished)
        return;
    m_eOutcome = eOutcome;
    m_result = m_summary.toJson();
    // The keys and the status words are for programs and stay as they are; the error is
    // the text the user was told.
    m_result.insert(QStringLiteral("status"), strStatus);
    m_result.insert(QStringLiteral("exitCode"), int(eOutcome));
    if (!strError.isEmpty())
        m_result.insert(QStringLiteral("error"), strError);
    m_result.insert(QStringLiteral("account"), m_options.strAccount);
    if (!m_options.bDryRun && !m_options.strOutput.isEmpty())
        m_result.insert(QStringLiteral("output"), QDir(m_options.strOutput).absolutePath());
    m_pJobTimer->stop();
    setStage(Finished);
    emit finished(eOutcome);
}

void RecoveryRun::pause()
{
    if (m_bPaused || m_eStage == Finished)
        return;
    m_bPaused = true;
    if (m_pManager && m_eStage != SigningIn)
        m_pManager->pause(true);
    if (m_pWriter)
        m_pWriter->setPaused(true);
    emit pausedChanged(true);
}

void RecoveryRun::resume()
{
    if (!m_bPaused)
        return;
    m_bPaused = false;
    if (m_pManager && m_eStage != SigningIn)
        m_pManager->pause(false);
    if (m_pWriter)
        m_pWriter->setPaused(false);
    emit pausedChanged(false);
}

void RecoveryRun::stop()
{
    switch (m_eStage) {
    case Finished:
        return;
    case NotStarted:
        m_bStopRequested = true;
        return;
    case SigningIn:
        m_bStopRequested = true;
        if (m_bAwaitingCategories) {
            m_bAwaitingCategories = false;
            complain(tr("Interrupted: nothing was recovered."));
            endEarly(RecoveryError(RecoveryError::StoppedError, m_strLastError));
            return;
        }
        if (m_pSignIn)
            m_pSignIn->stop();
        return;
    case Fetching:
    case Downloading:
    case Updating:
        if (m_bStopRequested)
            return;
        m_bStopRequested = true;
        say(tr("Stopping: the items recovered so far will be written."));
        releasePause();
        m_pManager->stop();
        // Shown at once, as the stop lands in this stage.
        pollJob();
        return;
    case Writing:
        releasePause();
        if (m_pWriter)
            m_pWriter->stop();
        return;
    }
}

void RecoveryRun::releasePause()
{
    // A paused stage, and the writing held with it, must run on to see the stop, and what
    // they kept is then written: the writing of the categories done with is not stopped.
    if (m_pManager)
        m_pManager->pause(false);
    if (m_pWriter)
        m_pWriter->setPaused(false);
    if (m_bPaused) {
        m_bPaused = false;
        emit pausedChanged(false);
    }
}
