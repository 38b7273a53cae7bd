// icloud-recover: recovers an iCloud account into an output folder through the
// icloudtypedatas library, as the desktop application does.
#include "HostOptions.h"
#include "ProgressBar.h"
#include "RecoveryError.h"
#include "RecoverySession.h"
#include "SecretHash.h"
#include "SecretReader.h"
#include "WarningDigest.h"

#include "LibraryMessages.h"
#include "Log.h"
#include "MessageCapture.h"

#include <QCoreApplication>

#include <cstdio>

namespace
{
ProgressBar *g_pProgressBar = nullptr;
WarningDigest *g_pWarnings = nullptr;

void printMessage(QtMsgType eType, const QMessageLogContext &context, const QString &strMessage)
{
    // The library's informational log lines go to the log file; the terminal shows what
    // went wrong.
    if (eType == QtDebugMsg || eType == QtInfoMsg)
        return;
    // What the user must know now, perhaps to act on it (approve the access on an Apple
    // device while the sign-in waits for it): told at once, even when quiet, and logged.
    if (context.category && qstrcmp(context.category, "icloud.prompt") == 0) {
        LogToFile("NOTICE", strMessage); // the log's own word, not translated
        if (g_pProgressBar)
            g_pProgressBar->message(strMessage);
        else
            std::fprintf(stderr, "%s\n", qUtf8Printable(strMessage));
        return;
    }
    // A parsing library's remark made while no file was being read (while the output is
    // written) comes without a file: in our words at least.
    const bool bOwn = context.category && qstrncmp(context.category, "icloud", 6) == 0;
    const QString strWarning =
        bOwn ? strMessage
             : common::LibraryMessages::wording(common::MessageCapture::shortReason(strMessage));
    // Every warning is in the log; the terminal tells each kind once, with its count, when
    // the job has ended (RecoverySession).
    LogToFile("WARNING", strWarning); // the log's own word, not translated
    if (g_pWarnings) {
        g_pWarnings->add(strWarning);
        if (g_pProgressBar)
            g_pProgressBar->setWarningCount(g_pWarnings->count());
        return;
    }
    std::fprintf(
        stderr, "%s\n",
        qUtf8Printable(QCoreApplication::translate("main", "warning: %1").arg(strWarning)));
}

int hashSecret(const HostOptions &options)
{
    QString strSecret;
    if (!options.m_strPasswordFile.isEmpty())
        strSecret = SecretReader::firstLine(options.m_strPasswordFile);
    else if (options.m_bPasswordStdin)
        strSecret = SecretReader::nextLine();
    else
        strSecret =
            SecretReader::prompt(QCoreApplication::translate("main", "Secret to hash: "), true);
    if (strSecret.isEmpty()) {
        const RecoveryError error =
            RecoveryError::usage(QCoreApplication::translate("main", "No secret was given."));
        std::fprintf(stderr, "%s\n", qUtf8Printable(error.errorString()));
        return error.exitStatus();
    }
    std::printf("%s\n", qUtf8Printable(cloud::SecretHash::make(strSecret)));
    strSecret.fill(QLatin1Char(' '));
    return int(RecoveryOutcome::Done);
}
} // namespace

int main(int argc, char **argv)
{
    // Images are only decoded, scaled and encoded: no display is needed.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("icloud-recover"));
    QCoreApplication::setApplicationVersion(QStringLiteral(PROJECT_VERSION));

    HostOptions options;
    RecoveryError error;
    if (!options.parse(app, &error)) {
        std::fprintf(
            stderr, "%s\n",
            qUtf8Printable(QCoreApplication::translate("main", "icloud-recover: %1\nTry --help.")
                               .arg(error.errorString())));
        return error.exitStatus();
    }
    if (options.m_bHashSecret)
        return hashSecret(options);

    ProgressBar progressBar(SecretReader::stderrIsTerminal(), !options.m_bQuiet);
    WarningDigest warnings;
    g_pProgressBar = &progressBar;
    g_pWarnings = &warnings;
    qInstallMessageHandler(printMessage);
    RecoverySession::installInterruptHandler();
    int nStatus = 0;
    {
        RecoverySession session(options, progressBar, warnings);
        nStatus = session.run();
        session.tellWarnings();
        // Quiet, the terminal only learns that there were warnings and where they are.
        if (options.m_bQuiet && warnings.count() > 0)
            progressBar.message(
                QCoreApplication::translate("main", "%n warning(s), all of them in %1", nullptr,
                                            warnings.count())
                    .arg(session.logFile().isEmpty()
                             ? QCoreApplication::translate("main", "no log file (it could not be "
                                                                   "opened)")
                             : session.logFile()));
    }
    qInstallMessageHandler(nullptr);
    g_pWarnings = nullptr;
    g_pProgressBar = nullptr;
    return nStatus;
}
