#include "RecoverySession.h"

#include "ProgressBar.h"
#include "WarningDigest.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QMetaEnum>
#include <QTimer>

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

// How often the Ctrl-C flag is looked at.
constexpr int kPollMs = 100;

RecoveryOptions recoveryOptions(const HostOptions &options)
{
    RecoveryOptions recovery;
    recovery.strAccount = options.m_strAccount;
    recovery.strAppleId = options.m_strAppleId;
    recovery.strCaFile = options.m_strCaFile;
    recovery.strCookieDir = options.m_strCookieDir;
    recovery.strCacheDir = options.m_strCacheDir;
    recovery.nCacheLimit = options.m_nCacheLimit;
    recovery.strLogFile = options.m_strLogFile;
    recovery.strOutput = options.m_strOutput;
    recovery.strPhotoFolders = options.m_strPhotoFolders;
    recovery.setCategories = options.m_setCategories;
    recovery.bDryRun = options.m_bDryRun;
    recovery.bClean = options.m_bClean;
    return recovery;
}
} // namespace

RecoverySession::RecoverySession(const HostOptions &options, ProgressBar &progressBar,
                                 WarningDigest &warnings, QObject *pParent)
    : QObject(pParent), m_options(options), m_progressBar(progressBar), m_warnings(warnings),
      m_prompter(m_options, [this](const QString &strText) { say(strText); }),
      m_run(recoveryOptions(options), &m_prompter), m_pPollTimer(new QTimer(this))
{
    connect(&m_run, &RecoveryRun::notice, this, &RecoverySession::say);
    connect(&m_run, &RecoveryRun::problem, this,
            [this](const QString &strText) { m_progressBar.message(strText); });
    connect(&m_run, &RecoveryRun::progress, this,
            [this](const QString &strStage, int nPercent, const QString &strDetail) {
                m_progressBar.show(strStage, nPercent, strDetail);
            });
    connect(&m_run, &RecoveryRun::progressEnded, this, [this] { m_progressBar.finish(); });
    connect(&m_run, &RecoveryRun::warningsDue, this, &RecoverySession::tellWarnings);
    connect(&m_run, &RecoveryRun::stageChanged, this, &RecoverySession::onStage);
    connect(&m_run, &RecoveryRun::jobEnded, this, [this](bool bRanToEnd) {
        // The job's stages end here; the account's records are released and the summary made
        // before the writing starts, timed apart from the update stage.
        tellTiming(m_run.stage(), "Ending");
        if (bRanToEnd)
            interruptAfter(QStringLiteral("update"));
    });
    connect(&m_run, &RecoveryRun::listsWritten, this,
            [this] { interruptAfter(QStringLiteral("write")); });
    connect(&m_run, &RecoveryRun::finished, this, &RecoverySession::onFinished);
    m_bTimings = qEnvironmentVariableIntValue("ICLOUD_RECOVER_TIMINGS") == 1;
    m_stageTimer.start();
    m_pPollTimer->setInterval(kPollMs);
    connect(m_pPollTimer, &QTimer::timeout, this, &RecoverySession::pollInterrupt);
}

RecoverySession::~RecoverySession() = default;

void RecoverySession::installInterruptHandler()
{
    std::signal(SIGINT, onInterrupt);
}

int RecoverySession::run()
{
    m_pPollTimer->start();
    m_run.start();
    QCoreApplication::exec();
    return int(m_run.outcome());
}

void RecoverySession::say(const QString &strText) const
{
    if (!m_options.m_bQuiet)
        m_progressBar.message(strText);
}

void RecoverySession::tellWarnings() const
{
    const QStringList listLines = m_warnings.take();
    if (m_options.m_bQuiet)
        return;
    for (const QString &strLine : listLines)
        m_progressBar.message(tr("warning: %1").arg(strLine));
}

void RecoverySession::pollInterrupt()
{
    // A Ctrl-C at a prompt is the prompt's to tell; from the job on it is a stop.
    if (!g_bInterrupted || m_bStopAsked || m_run.stage() == RecoveryRun::SigningIn)
        return;
    m_bStopAsked = true;
    m_run.stop();
}

void RecoverySession::interruptAfter(const QString &strStage)
{
    // The hidden --test-interrupt-after: a Ctrl-C at a known point, for the tests. The stage
    // names are the option's values, not words to translate.
    if (m_options.m_strTestInterrupt != strStage || g_bInterrupted)
        return;
    g_bInterrupted = true;
    pollInterrupt();
}

void RecoverySession::tellTiming(RecoveryRun::Stage eStage, const char *pszPart)
{
    if (!m_bTimings)
        return;
    // For scripts: the stage names are the enum's, not words to translate. "NotStarted" is the
    // time from the session's start to the sign-in (the checks and the output folder).
    const qint64 nNowMs = m_stageTimer.elapsed();
    const char *pszName = m_pszTimedPart
                              ? m_pszTimedPart
                              : QMetaEnum::fromType<RecoveryRun::Stage>().valueToKey(m_eTimedStage);
    std::fprintf(stderr, "timing: %s %.3f s\n", pszName ? pszName : "?",
                 double(nNowMs - m_nStageStartMs) / 1000.0);
    if (eStage == RecoveryRun::Finished)
        std::fprintf(stderr, "timing: total %.3f s\n", double(nNowMs) / 1000.0);
    std::fflush(stderr);
    m_nStageStartMs = nNowMs;
    m_eTimedStage = eStage;
    m_pszTimedPart = pszPart;
}

void RecoverySession::onStage(RecoveryRun::Stage eStage)
{
    tellTiming(eStage);
    if (eStage == RecoveryRun::Downloading)
        interruptAfter(QStringLiteral("convert"));
    else if (eStage == RecoveryRun::Updating)
        interruptAfter(QStringLiteral("download"));
}

void RecoverySession::onFinished(RecoveryOutcome)
{
    m_pPollTimer->stop();
    if (m_options.m_bJson) {
        std::fputs(QJsonDocument(m_run.result()).toJson().constData(), stdout);
        std::fflush(stdout);
    }
    QCoreApplication::quit();
}
