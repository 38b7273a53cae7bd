#include "RecoverySession.h"

#include "AccountCounter.h"
#include "BackupJsonWriter.h"
#include "HtmlReportWriter.h"
#include "ImageExport.h"
#include "Log.h"
#include "MVBackup.h"
#include "ProblemLog.h"
#include "ProgressBar.h"
#include "RecoverySummary.h"
#include "SecretReader.h"
#include "SignInMessages.h"
#include "iCloudDatasbyTypesManager.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>
#include <csignal>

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
} // namespace

RecoverySession::RecoverySession(const HostOptions &options, ProgressBar &progressBar,
                                 QObject *pParent)
    : QObject(pParent), m_options(options), m_progressBar(progressBar)
{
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
    m_progressBar.message(strText);
}

QString RecoverySession::readPassword(bool *pbOk) const
{
    QString strPassword;
    if (!m_options.m_strPasswordFile.isEmpty())
        strPassword = SecretReader::firstLine(m_options.m_strPasswordFile);
    else if (m_options.m_bPasswordStdin)
        strPassword = SecretReader::nextLine();
    else
        strPassword = SecretReader::prompt(
            QStringLiteral("Password for %1: ").arg(m_options.m_strAppleId), true);
    *pbOk = !strPassword.isNull();
    return strPassword;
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
            nChoice = SecretReader::prompt(QStringLiteral("Send the code to device [1]: "), false)
                          .toInt();
        }
        if (nChoice == 0)
            nChoice = 1;
        if (nChoice > listDevices.size()) {
            say(QStringLiteral("There is no trusted device %1 (the account has %2).")
                    .arg(nChoice)
                    .arg(listDevices.size()));
            return SignInFailed;
        }
        const auto &device = listDevices.at(nChoice - 1);
        const int nDeviceResult = m_pManager->setUseDevice(device.rawData);
        if (nDeviceResult != 0) {
            say(SignInMessages::codeResult(nDeviceResult));
            return SignInFailed;
        }
        say(QStringLiteral("A verification code was sent to %1 +%2 %3.")
                .arg(device.deviceType, device.areaCode, device.phoneNumber));
    }
    for (int nAttempt = 0; nAttempt < kCodeAttempts; ++nAttempt) {
        bool bCanRetry = false;
        const QString strCode = nextCode(nAttempt, &bCanRetry);
        if (strCode.isNull()) {
            say(QStringLiteral("No verification code was given."));
            return SignInFailed;
        }
        const int nResult = m_pManager->setDeviceSaCode(strCode.trimmed());
        if (nResult == 0) {
            say(SignInMessages::authResult(0));
            return Done;
        }
        say(SignInMessages::codeResult(nResult));
        // A wrong code keeps the sign-in waiting; anything else ends it.
        if (!bCanRetry || nResult != -21669)
            return SignInFailed;
    }
    return SignInFailed;
}

int RecoverySession::signIn(const QString &strPassword)
{
    const int nResult = m_pManager->auth(m_options.m_strAppleId, strPassword);
    say(SignInMessages::authResult(nResult));
    if (nResult == 0)
        return Done;
    if (nResult == 1)
        return verifySecondStep();
    return SignInFailed;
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
    m_progressBar.show(strStage, nProgress);
}

void RecoverySession::testInterrupt(const QString &strStage)
{
    // Once interrupted, SIGINT is back to its default action and would end the process.
    if (m_options.m_strTestInterrupt != strStage || g_bInterrupted)
        return;
    std::raise(SIGINT);
    // Acted on at once, so the stop lands before the next stage starts.
    pollInterrupt();
}

void RecoverySession::onConversionEnded()
{
    m_strStage = QStringLiteral("Downloading");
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

int RecoverySession::writeOutput(bool bStopped)
{
    RecoverySummary summary;
    summary.collect(*m_pBackup, m_options.m_setCategories.values());
    for (auto it = m_mapHeld.cbegin(); it != m_mapHeld.cend(); ++it)
        summary.setHeld(it.key(), it.value());
    summary.setProblems(ProblemLog::take());

    QString strError;
    ImageExport images(m_options.m_strOutput);
    BackupJsonWriter jsonWriter(m_options.m_strOutput, images);
    HtmlReportWriter htmlWriter(m_options.m_strOutput, images);
    if (!images.write(*m_pBackup, &strError) || !jsonWriter.write(*m_pBackup, &strError) ||
        !htmlWriter.write(*m_pBackup, summary, bStopped, &strError)) {
        say(strError);
        return UsageOrOutputError;
    }
    if (m_pManager->haveReturlError() || m_pManager->haveNetworkError())
        say(QStringLiteral(
            "Some files of the account could not be read or used; they were skipped."));
    if (!m_options.m_bQuiet)
        say(summary.text().trimmed());
    say(QStringLiteral("Written to %1").arg(QDir(m_options.m_strOutput).absolutePath()));
    if (bStopped) {
        say(QStringLiteral("Stopped by the user."));
        return StoppedByUser;
    }
    return Done;
}

int RecoverySession::run()
{
    if (!QDir().mkpath(m_options.m_strOutput) || !QFileInfo(m_options.m_strOutput).isWritable()) {
        say(QStringLiteral("Cannot write to the output folder %1.").arg(m_options.m_strOutput));
        return UsageOrOutputError;
    }
    QTemporaryDir temporaryCookies;
    m_strCookieDir = m_options.m_strCookieDir;
    if (m_strCookieDir.isEmpty())
        m_strCookieDir = temporaryCookies.path();
    else
        QDir().mkpath(m_strCookieDir);
    if (!m_options.m_strLogFile.isEmpty() && !setLogFile(m_options.m_strLogFile))
        say(QStringLiteral("Cannot open the log file %1.").arg(m_options.m_strLogFile));

    bool bOk = false;
    QString strPassword = readPassword(&bOk);
    if (!bOk) {
        say(QStringLiteral("No password was given."));
        return UsageOrOutputError;
    }
    m_pManager = iCloudDatasbyTypesManager::instance();
    m_pManager->setPrarm(m_strCookieDir, m_options.m_strAccount);
    m_pManager->setCachePath(m_options.m_strCacheDir);
    m_pManager->setCaFile(m_options.m_strCaFile);
    const int nSignIn = signIn(strPassword);
    if (nSignIn != Done) {
        strPassword.fill(QLatin1Char(' '));
        return nSignIn;
    }
    const QList<int> listCategories = m_options.m_setCategories.values();
    m_mapHeld = AccountCounter::count(m_strCookieDir, m_options.m_strAccount, m_options.m_strCaFile,
                                      m_options.m_strAppleId, strPassword, listCategories);
    strPassword.fill(QLatin1Char(' '));
    strPassword.clear();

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
    m_progressBar.show(QStringLiteral("Done"), 100);
    m_progressBar.finish();
    return writeOutput(m_bStopRequested);
}
