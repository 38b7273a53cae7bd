/*
 * Turns the command line into the public fields of HostOptions and checks them, reporting the
 * first problem as a usage RecoveryError. parse declares every option and lets QCommandLineParser
 * read the arguments. It ends the process itself for --help and --version. It then copies values
 * into the fields in a set order: the password source first, so that --hash-secret can return
 * before any recovery option is checked, then the folders with their defaults, the required
 * options, the device and stage, and last the categories, translated from names to ids through
 * Categories. The static helpers give the default state folder, the help's closing text and the
 * size reader used for --cache-limit.
 */
#include "HostOptions.h"

#include "Categories.h"
#include "RecoveryError.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>
#include <QStandardPaths>

#include <cstdio>
#include <cstdlib>

QString HostOptions::defaultStateFolder()
{
    // Where programs keep state that outlives a run but is not a document: the XDG state
    // folder on Linux, the application's local data elsewhere.
#if defined(Q_OS_LINUX)
    QString strState = qEnvironmentVariable("XDG_STATE_HOME");
    // An unset and an empty XDG_STATE_HOME are treated alike: both fall back to .local/state in
    // the home folder.
    if (strState.isEmpty())
        strState = QDir::home().filePath(QStringLiteral(".local/state"));
    // The application's name is the last segment, so the program keeps a folder of its own inside
    // the shared state folder.
    return QDir(strState).filePath(QCoreApplication::applicationName());
#else
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
#endif
}

// parse appends this after QCommandLineParser's own help text, which is why it opens with a
// newline.
QString HostOptions::helpEnd()
{
    return tr("\nExample:\n"
              "  icloud-recover --account \"$HOME/Downloads/iCloud Export\" \\\n"
              "      --apple-id me@example.com --output \"$HOME/Recovered\"\n"
              "  asks for the password (and a verification code when the account has two-step\n"
              "  verification), then recovers everything into $HOME/Recovered.\n"
              "\n"
              "The report: <output>/index.html, a page to open in a browser (search, albums,\n"
              "the originals one click away), beside the JSON lists, contacts.vcf, the\n"
              "calendars' .ics files, the notes and the photos.\n"
              "Warnings: each kind is printed once with its count; every one is in the log file.\n"
              "\n"
              "Exit status:\n"
              "  0  done\n"
              "  1  usage or output error\n"
              "  2  sign-in failed\n"
              "  3  stopped by the user (Ctrl-C); the output holds what was recovered before\n"
              "  4  finished, but records or files were left out (named in the summary and\n"
              "     the report)\n");
}

// Reads digits with an optional fraction, then either a unit letter with an optional B or iB, or a
// bare B, ignoring case and surrounding spaces. "1.5g" gives 1.5 × 2^30 = 1610612736 bytes, "500
// MiB" gives 524288000, and "2B" and "2" both give 2. A fraction of a byte is cut off by the final
// conversion, so "1.5" gives 1.
qint64 HostOptions::parseSize(const QString &strText)
{
    // Static, so the pattern is compiled on the first call only and shared by every later call.
    static const QRegularExpression kSize(
        QStringLiteral("^\\s*(\\d+(?:\\.\\d+)?)\\s*(?:([KMGT])(?:i?B)?|B)?\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = kSize.match(strText);
    if (!match.hasMatch())
        return -1;
    const QString strUnit = match.captured(2).toUpper();
    // The pattern admits no letter but K, M, G and T, so whatever is past G here can only be T.
    const int nShift = strUnit.isEmpty()               ? 0
                       : strUnit == QLatin1String("K") ? 10
                       : strUnit == QLatin1String("M") ? 20
                       : strUnit == QLatin1String("G") ? 30
                                                       : 40;
    // Scaled in double so that a fraction such as 1.5 survives. The shift reaches at most 40, so
    // the integer power itself cannot overflow.
    const double dBytes = match.captured(1).toDouble() * double(qint64(1) << nShift);
    // Beyond a petabyte is no limit anyone means; refused rather than overflowed.
    if (!(dBytes >= 0) || dBytes > double(qint64(1) << 50))
        return -1;
    // The limit is 2^50 bytes, so "1024T" passes and "1025T" gives -1. The negated comparison
    // above also refuses a NaN.
    return qint64(dBytes);
}

QStringList HostOptions::categoryNames()
{
    return Categories::names();
}

// Categories holds both names and ids. parse treats a result below 0 as an unknown name.
int HostOptions::categoryId(const QString &strName)
{
    return Categories::idOf(strName);
}

// Each early return leaves the fields read so far set and the rest at their defaults. Only the
// first problem found is reported.
bool HostOptions::parse(const QCoreApplication &app, RecoveryError *pError)
{
    // The option names and the values they take (date, album, flat; the categories) are the
    // command line's syntax, the same in every language; what the help says of them is not.
    QCommandLineParser parser;
    parser.setApplicationDescription(
        tr("Recovers the contacts, notes, reminders, calendar events and photos of an iCloud "
           "account into an output folder (JSON lists, images and an HTML report)."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption account(
        QStringList{QStringLiteral("a"), QStringLiteral("account")},
        tr("The account: an account folder, a zip archive, a file: URL, or the https "
           "address of a CardDAV/CalDAV server (https://contacts.icloud.com)."),
        tr("account"));
    const QCommandLineOption caFile(
        QStringLiteral("ca-file"),
        tr("Trust the certificate authorities in <file> (PEM or DER) beside the "
           "system's, for a private server."),
        tr("file"));
    const QCommandLineOption appleId(QStringList{QStringLiteral("u"), QStringLiteral("apple-id")},
                                     tr("The Apple ID to sign in with."), tr("id"));
    const QCommandLineOption passwordFile(QStringLiteral("password-file"),
                                          tr("Read the password from the first line of <file>."),
                                          tr("file"));
    const QCommandLineOption passwordStdin(
        QStringLiteral("password-stdin"),
        tr("Read the password from the first line of standard input."));
    const QCommandLineOption device(
        QStringLiteral("device"),
        tr("Trusted device <n> (1, 2, ...) receives the verification code."), tr("n"));
    const QCommandLineOption codeFile(
        QStringLiteral("code-file"),
        tr("Read the verification code from the first line of <file>."), tr("file"));
    const QCommandLineOption codeStdin(QStringLiteral("code-stdin"),
                                       tr("Read verification codes from standard input, one a line "
                                          "(a wrong code is followed by the next line)."));
    // The help lists the names Categories gives, so a new category shows up here without this text
    // changing.
    const QCommandLineOption categories(
        QStringList{QStringLiteral("c"), QStringLiteral("categories")},
        tr("Comma-separated categories to recover: %1 (default: all).")
            .arg(categoryNames().join(QLatin1String(", "))),
        tr("list"));
    const QCommandLineOption output(QStringList{QStringLiteral("o"), QStringLiteral("output")},
                                    tr("The output folder (made if missing)."), tr("folder"));
    const QCommandLineOption cookieDir(
        QStringLiteral("cookie-dir"),
        tr("Folder for sign-in state (remembered two-step verification); "
           "default: the user's state folder."),
        tr("folder"));
    const QCommandLineOption cacheDir(
        QStringLiteral("cache-dir"),
        tr("Folder for what is kept between runs (files taken out of archives, "
           "small renditions of photos and attachments); default: the user's cache folder."),
        tr("folder"));
    const QCommandLineOption cacheLimit(
        QStringLiteral("cache-limit"),
        tr("The most the cache folder keeps, such as 500M or 2G; the least recently used "
           "go first, never what the run uses; default: 2G."),
        tr("size"));
    // date is also the option's default value, so parser.value returns it when the option is
    // absent.
    const QCommandLineOption photoFolders(
        QStringLiteral("photo-folders"),
        tr("How the recovered photos are laid out: date (photos/<yyyy>/<mm>/), "
           "album (photos/<album>/) or flat (photos/); default: date."),
        tr("layout"), QStringLiteral("date"));
    const QCommandLineOption clean(
        QStringLiteral("clean"),
        tr("Remove first what earlier runs wrote into the output folder and nobody "
           "changed since; other files stay (a rerun otherwise adds and updates, and "
           "keeps the categories not chosen)."));
    const QCommandLineOption logFile(
        QStringLiteral("log-file"),
        tr("Append the log, every warning included, to <file>; default: "
           "last-run.log in the cookie folder, begun anew each run."),
        tr("file"));
    const QCommandLineOption hashSecret(
        QStringLiteral("hash-secret"),
        tr("Read a secret (prompt, --password-file or --password-stdin) and "
           "print its hash string for account.json."));
    const QCommandLineOption quiet(QStringList{QStringLiteral("q"), QStringLiteral("quiet")},
                                   tr("Print nothing but errors, and how many "
                                      "warnings there were with the log file that "
                                      "holds them."));
    const QCommandLineOption dryRun(QStringLiteral("dry-run"),
                                    tr("Sign in and count what the account holds; write nothing."));
    const QCommandLineOption json(
        QStringLiteral("json"), tr("Print a machine-readable summary (JSON) on standard output."));
    // For the tests only, never shown: not for translators.
    QCommandLineOption testInterrupt(
        QStringLiteral("test-interrupt-after"),
        QStringLiteral("Interrupt the job when a stage ends (convert, download, update), or "
                       "the writing of the output once its lists are written (write)."),
        QStringLiteral("stage"));
    // Hidden from --help, yet parsed and checked like every other option.
    testInterrupt.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOptions({account,      caFile,     appleId,    passwordFile, passwordStdin,
                       device,       codeFile,   codeStdin,  categories,   output,
                       cookieDir,    cacheDir,   cacheLimit, photoFolders, clean,
                       logFile,      hashSecret, quiet,      dryRun,       json,
                       testInterrupt});
    // A parse failure, such as an unknown option or a missing value, becomes a usage error
    // carrying QCommandLineParser's own message.
    if (!parser.parse(app.arguments())) {
        *pError = RecoveryError::usage(parser.errorText());
        return false;
    }
    // Printed here rather than through showHelp so that helpEnd can follow the option list. The
    // process then exits with status 0.
    if (parser.isSet(QStringLiteral("help"))) {
        std::fputs(qUtf8Printable(parser.helpText() + helpEnd()), stdout);
        std::exit(0);
    }
    // showVersion prints the version and ends the process, so nothing below runs.
    if (parser.isSet(QStringLiteral("version")))
        parser.showVersion();
    // Any positional argument is refused and only the first is named. The text tells the user that
    // a password cannot be given this way.
    if (!parser.positionalArguments().isEmpty()) {
        *pError = RecoveryError::usage(tr("Unexpected argument \"%1\" (the password is "
                                          "never taken from the command line).")
                                           .arg(parser.positionalArguments().first()),
                                       parser.positionalArguments().first());
        return false;
    }

    m_strPasswordFile = parser.value(passwordFile);
    m_bPasswordStdin = parser.isSet(passwordStdin);
    m_bHashSecret = parser.isSet(hashSecret);
    // Checked before --hash-secret returns, because that mode reads its secret from these same
    // sources.
    if (!m_strPasswordFile.isEmpty() && m_bPasswordStdin) {
        *pError = RecoveryError::usage(tr("Give either --password-file or --password-stdin."));
        return false;
    }
    // --hash-secret needs none of the recovery options, so --account, --apple-id and --output are
    // not required with it, and all later fields keep their defaults.
    if (m_bHashSecret)
        return true;

    m_strAccount = parser.value(account);
    m_strCaFile = parser.value(caFile);
    m_strAppleId = parser.value(appleId);
    m_strOutput = parser.value(output);
    m_strCookieDir = parser.value(cookieDir);
    m_strCacheDir = parser.value(cacheDir);
    m_strPhotoFolders = parser.value(photoFolders);
    m_bClean = parser.isSet(clean);
    // The value is matched exactly and with case, so "Date" is refused.
    if (!QStringList{QStringLiteral("date"), QStringLiteral("album"), QStringLiteral("flat")}
             .contains(m_strPhotoFolders)) {
        *pError = RecoveryError::usage(
            tr("--photo-folders takes date, album or flat, not \"%1\".").arg(m_strPhotoFolders),
            m_strPhotoFolders);
        return false;
    }
    // A default is filled in only for an empty value, so an explicit empty --cache-dir= also gets
    // the standard cache folder.
    if (m_strCacheDir.isEmpty())
        m_strCacheDir = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    // Without the option the limit stays -1, which stands for the library's default.
    if (parser.isSet(cacheLimit)) {
        m_nCacheLimit = parseSize(parser.value(cacheLimit));
        // parseSize gives -1 both for unreadable text and for sizes above 2^50 bytes. Either way
        // the error quotes the text as given.
        if (m_nCacheLimit < 0) {
            *pError = RecoveryError::usage(
                tr("--cache-limit takes a size such as 500M or 2G, not \"%1\".")
                    .arg(parser.value(cacheLimit)),
                parser.value(cacheLimit));
            return false;
        }
    }
    m_strLogFile = parser.value(logFile);
    m_strCodeFile = parser.value(codeFile);
    m_bCodeStdin = parser.isSet(codeStdin);
    m_bQuiet = parser.isSet(quiet);
    m_bDryRun = parser.isSet(dryRun);
    m_bJson = parser.isSet(json);
    // Like the cache folder, filled in only when empty, after the other options are read.
    if (m_strCookieDir.isEmpty())
        m_strCookieDir = defaultStateFolder();
    m_strTestInterrupt = parser.value(testInterrupt);
    // --output may be left out only with --dry-run, which writes nothing. --account and --apple-id
    // are required in every mode that reaches this check.
    if (m_strAccount.isEmpty() || m_strAppleId.isEmpty() || (m_strOutput.isEmpty() && !m_bDryRun)) {
        *pError = RecoveryError::usage(tr("--account, --apple-id and --output are required."));
        return false;
    }
    if (!m_strCodeFile.isEmpty() && m_bCodeStdin) {
        *pError = RecoveryError::usage(tr("Give either --code-file or --code-stdin."));
        return false;
    }
    // toInt accepts only text that is wholly a number, so "2x" and "" fail, and "0" is refused by
    // the range check. The field's 0, meaning ask, comes only from leaving the option out.
    if (parser.isSet(device)) {
        bool bOk = false;
        m_nDevice = parser.value(device).toInt(&bOk);
        if (!bOk || m_nDevice < 1) {
            *pError = RecoveryError::usage(tr("--device takes a number from 1."));
            return false;
        }
    }
    // An empty value means no interrupt. Any other value must be one of the three job stages or
    // write.
    if (!m_strTestInterrupt.isEmpty() &&
        !QStringList({QStringLiteral("convert"), QStringLiteral("download"),
                      QStringLiteral("update"), QStringLiteral("write")})
             .contains(m_strTestInterrupt)) {
        *pError = RecoveryError::usage(tr("Unknown stage \"%1\".").arg(m_strTestInterrupt),
                                       m_strTestInterrupt);
        return false;
    }
    const QString strCategories = parser.value(categories);
    // An absent or empty --categories selects every category. Otherwise empty pieces are skipped,
    // so "a,,b" names two, and a value of commas alone leaves the set empty.
    const QStringList listNames = strCategories.isEmpty()
                                      ? categoryNames()
                                      : strCategories.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString &strName : listNames) {
        // Each name is trimmed before lookup, so "a, b" works, and the error quotes the trimmed
        // name.
        const int nId = categoryId(strName.trimmed());
        if (nId < 0) {
            *pError = RecoveryError::usage(
                tr("Unknown category \"%1\"; known: %2.")
                    .arg(strName.trimmed(), categoryNames().join(QLatin1String(", "))),
                strName.trimmed());
            return false;
        }
        // A category named twice lands in the set once.
        m_setCategories.insert(nId);
    }
    return true;
}
