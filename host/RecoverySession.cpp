#include "RecoverySession.h"

#include "AccountCounter.h"
#include "AccountText.h"
#include "BackupJsonWriter.h"
#include "CalendarFiles.h"
#include "Categories.h"
#include "CategoryIds.h"
#include "CloudData.h"
#include "ContactFiles.h"
#include "FolderSource.h"
#include "HtmlReportWriter.h"
#include "ImageExport.h"
#include "Log.h"
#include "MVBackup.h"
#include "NoteFiles.h"
#include "OutputJobs.h"
#include "OutputManifest.h"
#include "PhotoFiles.h"
#include "ProblemLog.h"
#include "ProgressBar.h"
#include "RecoverySummary.h"
#include "SecretReader.h"
#include "SignInMessages.h"
#include "WarningDigest.h"
#include "iCloudDatasbyTypesManager.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <QUrl>

#include <atomic>
#include <csignal>
#include <cstdio>

namespace
{
std::atomic<bool> g_bInterrupted{false};

extern "C" void onInterrupt(int)
{
    g_bInterrupted = true;
    // A second Ctrl-C ends the process the usual way.
    std::signal(SIGINT, SIG_DFL);
}

constexpr int kCodeAttempts = 3;
constexpr int kWrongPassword = 4;
} // namespace

RecoverySession::RecoverySession(const HostOptions &options, ProgressBar &progressBar,
                                 WarningDigest &warnings, QObject *pParent)
    : QObject(pParent), m_options(options), m_progressBar(progressBar), m_warnings(warnings)
{
}

void RecoverySession::tellWarnings() const
{
    const QStringList listLines = m_warnings.take();
    if (m_options.m_bQuiet)
        return;
    for (const QString &strLine : listLines)
        m_progressBar.message(QStringLiteral("warning: %1").arg(strLine));
}

RecoverySession::~RecoverySession()
{
    if (m_pManager)
        iCloudDatasbyTypesManager::release();
}

void RecoverySession::installInterruptHandler()
{
    std::signal(SIGINT, onInterrupt);
}

void RecoverySession::say(const QString &strText) const
{
    if (!m_options.m_bQuiet)
        m_progressBar.message(strText);
}

void RecoverySession::complain(const QString &strText) const
{
    m_strLastError = strText;
    m_progressBar.message(strText);
}

QString RecoverySession::accountProblem() const
{
    // A server or another source's scheme ("memory:") names no path to check here.
    if (!cloud::AccountText::isPath(cloud::AccountText::kindOf(m_options.m_strAccount)))
        return QString();
    const QString strPath = cloud::AccountText::pathOf(m_options.m_strAccount);
    const QFileInfo info(strPath);
    const QString strExpected = QStringLiteral(
        "Give the folder of an iCloud export (with folders such as \"iCloud Contacts\" and "
        "\"iCloud Photos\") or its zip archives, or a zip archive of it.");
    if (!info.exists())
        return QStringLiteral("The account %1 does not exist. %2").arg(strPath, strExpected);
    if (info.isDir()) {
        if (!info.isReadable())
            return QStringLiteral("The account folder %1 cannot be read.").arg(strPath);
        if (QDir(strPath).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
            return QStringLiteral("Cannot use the account: no part of an Apple data export found "
                                  "in %1 (the folder is empty). %2")
                .arg(strPath, strExpected);
    } else {
        QFile file(strPath);
        if (!file.open(QIODevice::ReadOnly))
            return QStringLiteral("The account %1 cannot be read.").arg(strPath);
        if (!file.read(2).startsWith("PK"))
            return QStringLiteral("The account %1 is neither a folder nor a zip archive. %2")
                .arg(strPath, strExpected);
    }
    // Told now rather than as an account that signs in and holds nothing.
    switch (cloud::FolderSource::shapeOf(strPath)) {
    case cloud::FolderSource::Export:
        break;
    case cloud::FolderSource::OnePart:
        return QStringLiteral("The account %1 is one part of an export; give its parent folder %2 "
                              "instead.")
            .arg(strPath, QDir::toNativeSeparators(info.absolutePath()));
    case cloud::FolderSource::NoPart:
        return QStringLiteral("Cannot use the account: no part of an Apple data export found in "
                              "%1. %2")
            .arg(strPath, strExpected);
    }
    return QString();
}

bool RecoverySession::accountChecksPassword() const
{
    // Asked of the account's own source, the way the manager will open it.
    CloudData cloud;
    cloud.setCoolkiePath(m_strCookieDir);
    cloud.setCaFile(m_options.m_strCaFile);
    cloud.setPrarm(m_options.m_strAccount, nullptr, nullptr);
    return cloud.checksPassword();
}

QString RecoverySession::readPassword(bool *pbOk) const
{
    QString strPassword;
    if (!m_options.m_strPasswordFile.isEmpty()) {
        if (!QFileInfo(m_options.m_strPasswordFile).isFile()) {
            complain(QStringLiteral("The password file %1 does not exist.")
                         .arg(m_options.m_strPasswordFile));
            *pbOk = false;
            return QString();
        }
        strPassword = SecretReader::firstLine(m_options.m_strPasswordFile);
        if (strPassword.isNull())
            complain(QStringLiteral("The password file %1 cannot be read.")
                         .arg(m_options.m_strPasswordFile));
    } else if (m_options.m_bPasswordStdin)
        strPassword = SecretReader::nextLine();
    else
        strPassword = SecretReader::prompt(
            QStringLiteral("Password for %1: ").arg(m_options.m_strAppleId), true);
    *pbOk = !strPassword.isNull();
    return strPassword;
}

bool RecoverySession::asksAtTerminal() const
{
    return m_options.m_strPasswordFile.isEmpty() && !m_options.m_bPasswordStdin &&
           SecretReader::stdinIsTerminal();
}

QString RecoverySession::nextCode(int nAttempt, bool *pbCanRetry) const
{
    if (!m_options.m_strCodeFile.isEmpty()) {
        *pbCanRetry = false;
        return nAttempt == 0 ? SecretReader::firstLine(m_options.m_strCodeFile) : QString();
    }
    *pbCanRetry = true;
    if (m_options.m_bCodeStdin)
        return SecretReader::nextLine();
    return SecretReader::prompt(QStringLiteral("Verification code: "), true);
}

int RecoverySession::verifySecondStep()
{
    const QList<iCloudDatasbyTypesManager::saDevice> listDevices = m_pManager->saDeviceList();
    if (!listDevices.isEmpty()) {
        int nChoice = m_options.m_nDevice;
        const bool bAsk = nChoice == 0 && listDevices.size() > 1 &&
                          SecretReader::stdinIsTerminal() && !m_options.m_bCodeStdin &&
                          !m_options.m_bPasswordStdin;
        if (bAsk) {
            say(QStringLiteral("Trusted devices:"));
            for (int i = 0; i < listDevices.size(); ++i) {
                const auto &device = listDevices.at(i);
                say(QStringLiteral("  %1) %2 +%3 %4")
                        .arg(i + 1)
                        .arg(device.deviceType, device.areaCode, device.phoneNumber));
            }
            // A choice that names no device is asked again, three times at most.
            nChoice = -1;
            for (int nAttempt = 0; nAttempt < kCodeAttempts && nChoice < 0; ++nAttempt) {
                const QString strAnswer =
                    SecretReader::prompt(QStringLiteral("Send the code to device [1]: "), false);
                if (strAnswer.isNull())
                    return SecretReader::interrupted() ? interruptedAtPrompt() : SignInFailed;
                bool bNumber = false;
                const int nAnswer = strAnswer.trimmed().isEmpty() ? 1 : strAnswer.toInt(&bNumber);
                if (strAnswer.trimmed().isEmpty() ||
                    (bNumber && nAnswer >= 1 && nAnswer <= listDevices.size()))
                    nChoice = nAnswer;
                else
                    complain(
                        QStringLiteral("Choose a device from 1 to %1.").arg(listDevices.size()));
            }
            if (nChoice < 0)
                return SignInFailed;
        }
        if (nChoice == 0)
            nChoice = 1;
        if (nChoice > listDevices.size()) {
            complain(QStringLiteral("There is no trusted device %1 (the account has %2).")
                         .arg(nChoice)
                         .arg(listDevices.size()));
            return SignInFailed;
        }
        const auto &device = listDevices.at(nChoice - 1);
        const int nDeviceResult = m_pManager->setUseDevice(device.rawData);
        if (nDeviceResult != 0) {
            complain(SignInMessages::codeResult(nDeviceResult));
            return SignInFailed;
        }
        say(QStringLiteral("A verification code was sent to %1 +%2 %3.")
                .arg(device.deviceType, device.areaCode, device.phoneNumber));
    }
    for (int nAttempt = 0; nAttempt < kCodeAttempts; ++nAttempt) {
        bool bCanRetry = false;
        const QString strCode = nextCode(nAttempt, &bCanRetry);
        if (strCode.isNull()) {
            if (SecretReader::interrupted())
                return interruptedAtPrompt();
            complain(QStringLiteral("No verification code was given."));
            return SignInFailed;
        }
        const int nResult = m_pManager->setDeviceSaCode(strCode.trimmed());
        if (nResult == 0) {
            say(SignInMessages::authResult(0));
            return Done;
        }
        complain(SignInMessages::codeResult(nResult));
        // A wrong code keeps the sign-in waiting; anything else ends it.
        if (!bCanRetry || nResult != -21669)
            return SignInFailed;
    }
    return SignInFailed;
}

int RecoverySession::signIn(QString &strPassword)
{
    // At a terminal a mistyped password is asked again, three times in all.
    const int nAttempts = asksAtTerminal() ? kCodeAttempts : 1;
    for (int nAttempt = 1;; ++nAttempt) {
        const int nResult = m_pManager->auth(m_options.m_strAppleId, strPassword);
        // An export that opens with any password was not signed in to: nothing to tell.
        if (nResult == 1 || (nResult == 0 && m_bPasswordChecked))
            say(SignInMessages::authResult(nResult));
        else if (nResult != 0)
            complain(SignInMessages::authResult(nResult));
        if (nResult == 0)
            return Done;
        if (nResult == 1)
            return verifySecondStep();
        if (nResult != kWrongPassword || nAttempt >= nAttempts)
            return SignInFailed;
        strPassword.fill(QLatin1Char(' '));
        bool bOk = false;
        strPassword = readPassword(&bOk);
        if (!bOk)
            return SecretReader::interrupted() ? interruptedAtPrompt() : SignInFailed;
    }
}

int RecoverySession::interruptedAtPrompt() const
{
    complain(QStringLiteral("Interrupted: nothing was recovered."));
    return StoppedByUser;
}

void RecoverySession::pollInterrupt()
{
    if (g_bInterrupted && !m_bStopRequested) {
        m_bStopRequested = true;
        say(QStringLiteral("Stopping: the items recovered so far will be written."));
        m_pManager->pause(false);
        m_pManager->stop();
    }
    const int nProgress = m_pManager->progress();
    QString strStage = m_strStage;
    if (strStage.isEmpty())
        strStage = nProgress < 80 ? QStringLiteral("Fetching") : QStringLiteral("Converting");
    m_progressBar.show(strStage, nProgress,
                       m_strStage == QLatin1String("Downloading") ? QString()
                                                                  : m_pManager->progressDetail());
}

void RecoverySession::testInterrupt(const QString &strStage)
{
    // Once interrupted, SIGINT is back to its default action and would end the process.
    if (m_options.m_strTestInterrupt != strStage || g_bInterrupted)
        return;
    std::raise(SIGINT);
    // Acted on at once, so the stop lands before the next stage starts.
    if (m_pManager)
        pollInterrupt();
}

void RecoverySession::onConversionEnded()
{
    m_strStage = QStringLiteral("Downloading");
    startSettledOutput();
    testInterrupt(QStringLiteral("convert"));
}

void RecoverySession::onDownloadEnded()
{
    m_strStage = QStringLiteral("Updating");
    testInterrupt(QStringLiteral("download"));
}

void RecoverySession::onJobEnded()
{
    // The update stage ran to its last progress report only when the job got past the
    // download and was not stopped.
    if (m_strStage == QLatin1String("Updating") && !m_bStopRequested)
        testInterrupt(QStringLiteral("update"));
}

namespace
{
// "N files", for the notices.
QString filesText(int nFiles)
{
    return nFiles == 1 ? QStringLiteral("1 file") : QStringLiteral("%L1 files").arg(nFiles);
}

// A few names of a long list, for a notice of one line.
QString someOf(const QStringList &listNames)
{
    constexpr int kShown = 5;
    QString strText = listNames.mid(0, kShown).join(QStringLiteral(", "));
    if (listNames.size() > kShown)
        strText += QStringLiteral(" and %L1 more").arg(listNames.size() - kShown);
    return strText;
}
} // namespace

void RecoverySession::cleanOutput()
{
    // Only the files this tool wrote, and only while nobody changed them since: whatever
    // else is in the folder stays as it is.
    const QStringList listKept = m_pManifest->clean();
    if (!listKept.isEmpty())
        say(QStringLiteral("Note: --clean left what icloud-recover wrote but was changed since (or "
                           "could not be checked), %1: %2.")
                .arg(filesText(listKept.size()), someOf(listKept)));
}

QString RecoverySession::accountName() const
{
    // A server's address is shown without any user name or password written into it.
    const QString &strAccount = m_options.m_strAccount;
    const cloud::AccountText::Kind eKind = cloud::AccountText::kindOf(strAccount);
    QString strSource;
    if (eKind == cloud::AccountText::Server)
        strSource = QUrl(strAccount).toDisplayString(QUrl::RemoveUserInfo);
    else if (cloud::AccountText::isPath(eKind))
        strSource = QDir(cloud::AccountText::pathOf(strAccount)).absolutePath();
    else
        strSource = QDir(strAccount).absolutePath();
    return QStringLiteral("%1 (%2)").arg(m_options.m_strAppleId, strSource);
}

void RecoverySession::startSettledOutput()
{
    if (m_options.m_bDryRun || m_pSettledJobs)
        return;
    if (m_options.m_bClean && !m_bCleaned) {
        cleanOutput();
        m_bCleaned = true;
    }
    const int nForeign = m_pManifest->foreignFiles();
    if (nForeign > 0)
        say(QStringLiteral("Note: %1 already holds %2 that icloud-recover did not write; %3 left "
                           "as %4.")
                .arg(QDir::toNativeSeparators(QDir(m_options.m_strOutput).absolutePath()),
                     filesText(nForeign),
                     nForeign == 1 ? QStringLiteral("it is") : QStringLiteral("they are"),
                     nForeign == 1 ? QStringLiteral("it is") : QStringLiteral("they are")));
    // Their lists, contacts and calendars are written on workers of their own while the job
    // downloads and updates the rest, which leaves a core idle much of the time.
    m_pSettledJobs = std::make_unique<OutputJobs>();
    m_pReport = std::make_unique<HtmlReportWriter>(m_options.m_strOutput);
    m_pReport->setManifest(m_pManifest.get());
    const QString strOutput = m_options.m_strOutput;
    const MVBackup &backup = *m_pBackup;
    OutputManifest *pManifest = m_pManifest.get();
    const QSet<int> setSettled = Categories::settledOf(m_options.m_setCategories);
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

int RecoverySession::writeOutput(bool bStopped)
{
    RecoverySummary summary;
    summary.collect(*m_pBackup, m_options.m_setCategories.values());
    for (auto it = m_mapHeld.cbegin(); it != m_mapHeld.cend(); ++it)
        summary.setHeld(it.key(), it.value());
    summary.setProblems(ProblemLog::take());

    QString strError;
    const QString &strOutput = m_options.m_strOutput;
    const QSet<int> &setCategories = m_options.m_setCategories;
    // A job stopped before its records were converted has not started them.
    startSettledOutput();
    PhotoFiles::Folders eFolders = PhotoFiles::ByDate;
    PhotoFiles::parseFolders(m_options.m_strPhotoFolders, &eFolders);
    PhotoFiles photos(strOutput, eFolders, m_pManifest.get());
    NoteFiles notes(strOutput, m_pManifest.get());
    ImageExport images(strOutput, m_pManifest.get());
    // Every name is chosen first, so that the lists (written before any copy or image) point
    // at the files that follow them.
    photos.plan(*m_pBackup);
    notes.plan(*m_pBackup);
    images.plan(*m_pBackup);
    ReportLinks links;
    links.thumbnail = [&images](const MVFileItem *pItem) { return images.thumbnailOf(pItem); };
    links.preview = [&images](const MVNoteItem::NotePiece *pPiece) {
        return images.previewOf(pPiece);
    };
    links.recovered = [&](const MVFileItem *pItem, const QString &strPath) {
        const QString strPhoto = pItem ? photos.recoveredOf(pItem) : QString();
        return strPhoto.isEmpty() ? notes.recoveredOf(strPath) : strPhoto;
    };
    links.noteText = [&notes](int nNote) { return notes.textOf(nNote); };
    BackupJsonWriter jsonWriter(strOutput, images);
    jsonWriter.setRecovered(links.recovered);
    jsonWriter.setManifest(m_pManifest.get());
    // Writing a large account takes a while: the files are counted as they are written.
    const bool bNotes = setCategories.contains(CategoryIds::Notes);
    const bool bPhotos = setCategories.contains(CategoryIds::Photos);
    const int nFiles =
        (bNotes ? notes.fileCount() : 0) + images.fileCount() + (bPhotos ? photos.fileCount() : 0);
    int nWritten = 0;
    const auto showWritten = [&](const QString &strStage) {
        m_progressBar.show(strStage, 100 * nWritten / qMax(1, nFiles),
                           QStringLiteral("%L1 / %L2 files").arg(nWritten).arg(nFiles));
    };
    // A Ctrl-C while the output is written, unless one already stopped the job, stops the
    // writing: what has not started is dropped, what has ends whole.
    OutputJobs jobs(
        [&]() {
            ++nWritten;
            if (nWritten % 25 == 0 || nWritten == nFiles)
                showWritten(QStringLiteral("Writing"));
        },
        [bStopped] { return !bStopped && g_bInterrupted; });
    jobs.setManifest(m_pManifest.get());
    // The lists first, so that a full disk leaves them beside whole files. Then the rest at
    // once: the notes, the images and the photos are written and copied, the small files
    // first, while the disk still takes data at the speed of memory rather than behind
    // gigabytes of copies. The report comes last, once the settled categories are written too.
    const QSet<int> setLate = setCategories - Categories::settledOf(setCategories);
    // Every path is placed now: listed before the files are, a run cut short (a full disk)
    // still knows them as its own.
    bool bWritten = m_pManifest->save(&strError);
    bWritten = bWritten && jsonWriter.write(*m_pBackup, setLate, &strError);
    if (bWritten) {
        testInterrupt(QStringLiteral("write"));
        // What the user deleted is at most risk: its notes and photos are queued before
        // anything else, so that a stop keeps them.
        if (bNotes)
            notes.write(jobs, true);
        if (bPhotos)
            photos.write(jobs, true);
        if (bNotes)
            notes.write(jobs, false);
        images.write(jobs);
        if (bPhotos)
            photos.write(jobs, false);
        bWritten = jobs.wait(&strError);
    }
    // A settled file that failed did so first: it is the one told.
    QString strSettledError;
    if (!m_pSettledJobs->wait(&strSettledError)) {
        bWritten = false;
        strError = strSettledError;
    }
    const bool bWritingStopped = jobs.stopped();
    // The report last, once the settled rows are written: their writer reads the links. A
    // stop while writing leaves a report too, marked as stopped, that links only the files
    // written by then.
    if (bWritten) {
        if (bWritingStopped) {
            const QDir output(strOutput);
            const auto ifWritten = [output](const QString &strRelative) {
                return !strRelative.isEmpty() && QFileInfo(output.filePath(strRelative)).isFile()
                           ? strRelative
                           : QString();
            };
            const ReportLinks all = links;
            links.thumbnail = [all, ifWritten](const MVFileItem *pItem) {
                return ifWritten(all.thumbnail(pItem));
            };
            links.preview = [all, ifWritten](const MVNoteItem::NotePiece *pPiece) {
                return ifWritten(all.preview(pPiece));
            };
            links.recovered = [all, ifWritten](const MVFileItem *pItem, const QString &strPath) {
                return ifWritten(all.recovered(pItem, strPath));
            };
            links.noteText = [all, ifWritten](int nNote) { return ifWritten(all.noteText(nNote)); };
        }
        m_pReport->setLinks(links);
        bWritten = m_pReport->write(*m_pBackup, summary, setCategories, accountName(),
                                    bStopped || bWritingStopped, &strError);
    }
    // What was written, also when the writing failed or stopped.
    QString strManifestError;
    m_pManifest->forgetUnwritten();
    if (!m_pManifest->save(&strManifestError) && bWritten) {
        bWritten = false;
        strError = strManifestError;
    }
    if (bWritingStopped)
        showWritten(QStringLiteral("Stopped"));
    m_progressBar.finish();
    const QList<QPair<QString, QString>> listDisplaced = m_pManifest->displaced();
    if (!listDisplaced.isEmpty()) {
        QStringList listNames;
        for (const auto &displaced : listDisplaced)
            listNames.append(QStringLiteral("%1 as %2").arg(displaced.first, displaced.second));
        say(QStringLiteral("Note: the output folder held what icloud-recover did not write (or was "
                           "changed since) where it writes, %1; it is left as it is, and the "
                           "recovered file was written beside it: %2.")
                .arg(filesText(listDisplaced.size()), someOf(listNames)));
    }
    if (!bWritten) {
        const HostError error = HostError::output(strError);
        complain(error.errorString());
        complain(QStringLiteral("The output is incomplete; every file in it is whole."));
        if (m_options.m_bJson)
            printJson(summary, error.status(), error.exitStatus());
        return error.exitStatus();
    }
    if (bWritingStopped) {
        complain(QStringLiteral("Stopped by the user while the output was written: every file in "
                                "it is whole, and a rerun writes the rest."));
        if (m_options.m_bJson)
            printJson(summary, QStringLiteral("stopped"), StoppedByUser);
        return StoppedByUser;
    }
    if (setCategories.contains(CategoryIds::Photos))
        say(QStringLiteral("Photo files: %1 copied, %2 already in the output folder.")
                .arg(photos.copied())
                .arg(photos.unchanged()));
    tellWarnings();
    if (m_bLibraryErrors)
        complain(QStringLiteral(
            "Some files of the account could not be read or used; they were skipped."));
    say(summary.text().trimmed());
    say(QStringLiteral("Written to %1").arg(QDir(m_options.m_strOutput).absolutePath()));
    int nExit = Done;
    QString strStatus = QStringLiteral("done");
    if (bStopped) {
        complain(QStringLiteral("Stopped by the user: the output holds what was recovered "
                                "before the stop."));
        nExit = StoppedByUser;
        strStatus = QStringLiteral("stopped");
    } else if (summary.leftOut()) {
        complain(QStringLiteral("Finished, but some records or files were not recovered (listed "
                                "above and in the report)."));
        nExit = FinishedWithLosses;
        strStatus = QStringLiteral("incomplete");
    }
    if (m_options.m_bJson)
        printJson(summary, strStatus, nExit);
    return nExit;
}

HostError RecoverySession::makeOutputFolder()
{
    // The folders this run makes, so that a run that ends before it writes leaves none.
    const QString strOutput = QDir::cleanPath(QDir(m_options.m_strOutput).absolutePath());
    for (QString strFolder = strOutput; !QFileInfo::exists(strFolder);) {
        m_listMadeFolders.append(strFolder);
        const QString strParent = QFileInfo(strFolder).path();
        if (strParent == strFolder)
            break;
        strFolder = strParent;
    }
    if (!QDir().mkpath(m_options.m_strOutput) || !QFileInfo(m_options.m_strOutput).isWritable())
        return HostError::output(
            QStringLiteral("Cannot write to the output folder %1.").arg(m_options.m_strOutput),
            m_options.m_strOutput);
    m_pManifest = std::make_unique<OutputManifest>(m_options.m_strOutput);
    QString strError;
    if (!m_pManifest->load(&strError))
        return HostError::output(
            QStringLiteral("%1: move it away or choose another output folder.").arg(strError),
            strError);
    return HostError();
}

void RecoverySession::removeUnusedOutput() const
{
    // Only what this run made, and only while it is empty (rmdir refuses anything else).
    for (const QString &strFolder : m_listMadeFolders) {
        if (!QDir().rmdir(strFolder))
            break;
    }
}

int RecoverySession::endEarly(const HostError &error)
{
    removeUnusedOutput();
    if (m_options.m_bJson) {
        RecoverySummary summary;
        summary.collect(MVBackup(), m_options.m_setCategories.values());
        printJson(summary, error.status(), error.exitStatus(), m_strLastError);
    }
    return error.exitStatus();
}

int RecoverySession::fail(const HostError &error)
{
    complain(error.errorString());
    return endEarly(error);
}

int RecoverySession::run()
{
    // What the user typed is checked before anything is asked.
    const QString strAccountProblem = accountProblem();
    if (!strAccountProblem.isEmpty())
        return fail(HostError::usage(strAccountProblem, m_options.m_strAccount));
    if (!m_options.m_bDryRun) {
        const HostError error = makeOutputFolder();
        if (error.isError())
            return fail(error);
    }
    m_strCookieDir = m_options.m_strCookieDir;
    // The folder keeps the key of remembered sign-ins: only its owner may read it.
    if (!QDir().mkpath(m_strCookieDir))
        return fail(HostError::output(
            QStringLiteral("Cannot make the cookie folder %1.").arg(m_strCookieDir),
            m_strCookieDir));
    QFile::setPermissions(m_strCookieDir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Every warning goes to a log file: the one given (appended to), else this run's own in
    // the cookie folder, begun anew each run.
    m_strLogFile = m_options.m_strLogFile;
    if (m_strLogFile.isEmpty()) {
        m_strLogFile = QDir(m_strCookieDir).filePath(QStringLiteral("last-run.log"));
        QFile::remove(m_strLogFile);
    }
    if (!setLogFile(m_strLogFile)) {
        complain(QStringLiteral("Cannot open the log file %1.").arg(m_strLogFile));
        m_strLogFile.clear();
    }

    m_bPasswordChecked = accountChecksPassword();
    QString strPassword;
    if (m_bPasswordChecked) {
        bool bOk = false;
        strPassword = readPassword(&bOk);
        if (!bOk) {
            if (SecretReader::interrupted()) {
                interruptedAtPrompt();
                return endEarly(HostError(HostError::StoppedError, m_strLastError));
            }
            // A password file that could not be read has been told already.
            if (m_options.m_strPasswordFile.isEmpty())
                return fail(HostError::usage(QStringLiteral("No password was given.")));
            return endEarly(HostError::usage(m_strLastError, m_options.m_strPasswordFile));
        }
    } else {
        // A password file that is not there is still a mistake worth telling.
        if (!m_options.m_strPasswordFile.isEmpty() &&
            !QFileInfo(m_options.m_strPasswordFile).isFile()) {
            return fail(HostError::usage(QStringLiteral("The password file %1 does not exist.")
                                             .arg(m_options.m_strPasswordFile),
                                         m_options.m_strPasswordFile));
        }
        // A password line on standard input is passed over, so that a verification code on
        // the next line is read as one.
        if (m_options.m_bPasswordStdin)
            SecretReader::nextLine();
        say(QStringLiteral("No password is needed: the account is an Apple data export without "
                           "sign-in settings (account.json)."));
    }
    m_pManager = iCloudDatasbyTypesManager::instance();
    m_pManager->setPrarm(m_strCookieDir, m_options.m_strAccount);
    m_pManager->setCachePath(m_options.m_strCacheDir);
    m_pManager->setCaFile(m_options.m_strCaFile);
    const int nSignIn = signIn(strPassword);
    if (nSignIn != Done) {
        strPassword.fill(QLatin1Char(' '));
        // Told already, as the sign-in went.
        return endEarly(
            HostError(nSignIn == StoppedByUser ? HostError::StoppedError : HostError::SignInError,
                      m_strLastError));
    }
    // Signed in: the password is needed no more, also not for the count.
    strPassword.fill(QLatin1Char(' '));
    strPassword.clear();
    if (m_options.m_bDryRun) {
        m_mapHeld = AccountCounter::toHeld(m_pManager->countHeld(m_options.m_setCategories));
        return reportDryRun();
    }

    m_pBackup = std::make_unique<MVBackup>();
    m_pManager->setBackup(m_pBackup.get());
    m_pManager->setRecoverTypes(m_options.m_setCategories);
    QEventLoop loop;
    connect(m_pManager, &iCloudDatasbyTypesManager::baseInfoParserFinished, this,
            &RecoverySession::onConversionEnded);
    connect(m_pManager, &iCloudDatasbyTypesManager::filesDownloadfinished, this,
            &RecoverySession::onDownloadEnded);
    connect(m_pManager, &iCloudDatasbyTypesManager::dataLoadFinished, this,
            &RecoverySession::onJobEnded);
    connect(m_pManager, &iCloudDatasbyTypesManager::dataLoadFinished, &loop, &QEventLoop::quit);
    m_pPollTimer = new QTimer(this);
    connect(m_pPollTimer, &QTimer::timeout, this, &RecoverySession::pollInterrupt);
    m_pPollTimer->start(100);
    m_pManager->startParseriCloud();
    if (m_pManager->isLoading())
        loop.exec();
    m_pPollTimer->stop();
    m_progressBar.show(m_bStopRequested ? QStringLiteral("Stopped") : QStringLiteral("Done"),
                       m_pManager->progress());
    m_progressBar.finish();
    tellWarnings();
    m_bLibraryErrors = m_pManager->haveReturlError() || m_pManager->haveNetworkError();
    // Counted by the job's own fetch, with its sign-in.
    m_mapHeld = AccountCounter::toHeld(m_pManager->heldCounts());
    // The items are in the backup now: the account's records (as large again) go before the
    // output is written.
    iCloudDatasbyTypesManager::release();
    m_pManager = nullptr;
    return writeOutput(m_bStopRequested);
}

int RecoverySession::reportDryRun() const
{
    RecoverySummary summary;
    summary.collect(MVBackup(), m_options.m_setCategories.values());
    for (auto it = m_mapHeld.cbegin(); it != m_mapHeld.cend(); ++it)
        summary.setHeld(it.key(), it.value());
    say(QStringLiteral("Dry run: nothing was written."));
    say(summary.countText(false).trimmed());
    if (m_options.m_bJson)
        printJson(summary, QStringLiteral("dry run"), Done);
    return Done;
}

void RecoverySession::printJson(const RecoverySummary &summary, const QString &strStatus, int nExit,
                                const QString &strError) const
{
    QJsonObject root = summary.toJson();
    root.insert(QStringLiteral("status"), strStatus);
    root.insert(QStringLiteral("exitCode"), nExit);
    if (!strError.isEmpty())
        root.insert(QStringLiteral("error"), strError);
    root.insert(QStringLiteral("account"), m_options.m_strAccount);
    if (!m_options.m_bDryRun)
        root.insert(QStringLiteral("output"), QDir(m_options.m_strOutput).absolutePath());
    std::fputs(QJsonDocument(root).toJson().constData(), stdout);
    std::fflush(stdout);
}
