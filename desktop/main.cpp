// icloud-recover-desktop: recovers an iCloud account in a window, through the same engine as
// icloud-recover.
#include "DesktopTranslations.h"
#include "HostOptions.h"
#include "MainWindow.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QLocale>
#include <QStandardPaths>

namespace
{
/** The folders icloud-recover uses by default, so that what one host remembers (a verified
 *  sign-in, the account's cache) serves the other. */
void commandLineFolders(QString *pCookieDir, QString *pCacheDir)
{
    // The window's names are saved so they can be put back afterwards.
    // QStandardPaths::CacheLocation is built from the organization and application names, so the
    // command-line host's names must be in place while the folders are reckoned.
    const QString strOrganization = QCoreApplication::organizationName();
    const QString strApplication = QCoreApplication::applicationName();
    // The command-line host's names, which its folders are made of.
    QCoreApplication::setOrganizationName(QString());
    QCoreApplication::setApplicationName(QStringLiteral("icloud-recover"));
    *pCookieDir = HostOptions::defaultStateFolder();
    *pCacheDir = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    // The names are put back as they were, so the function leaves the application's identity
    // untouched.
    QCoreApplication::setOrganizationName(strOrganization);
    QCoreApplication::setApplicationName(strApplication);
}

} // namespace

int main(int argc, char **argv)
{
    // QApplication comes first: the parser's process(app) and the translations below work on it.
    QApplication app(argc, argv);
    QString strCookieDir;
    QString strCacheDir;
    // This runs before the desktop names below are set, so the folders come from the command-line
    // host's names and not from the window's.
    commandLineFolders(&strCookieDir, &strCacheDir);
    QCoreApplication::setOrganizationName(QStringLiteral("icloud-recover"));
    QCoreApplication::setApplicationName(QStringLiteral("icloud-recover-desktop"));
    QCoreApplication::setApplicationVersion(QStringLiteral(PROJECT_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(QCoreApplication::translate(
        "main", "Recovers contacts, notes, reminders, calendars and photos from iCloud."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption lang(
        QStringLiteral("lang"),
        QCoreApplication::translate("main", "The language of the window (de, en); default: "
                                            "the system's."),
        QStringLiteral("language"));
    const QCommandLineOption caFile(
        QStringLiteral("ca-file"),
        QCoreApplication::translate("main", "Extra certificate authorities (PEM or DER) for a "
                                            "private CardDAV/CalDAV server."),
        QStringLiteral("file"));
    const QCommandLineOption cookieDir(
        QStringLiteral("cookie-dir"),
        QCoreApplication::translate("main", "Folder of the sign-in state; default: the one "
                                            "icloud-recover uses."),
        QStringLiteral("folder"));
    const QCommandLineOption cacheDir(
        QStringLiteral("cache-dir"),
        QCoreApplication::translate("main", "Folder of what the account source keeps between "
                                            "runs; default: the one icloud-recover uses."),
        QStringLiteral("folder"));
    parser.addOptions({lang, caFile, cookieDir, cacheDir});
    // process() prints help or the version and exits for --help and --version, and it exits with
    // an error on an unknown option.
    parser.process(app);

    // For example, --lang de gives QLocale("de"); without the option, the system's locale is used.
    const QLocale locale = parser.isSet(lang) ? QLocale(parser.value(lang)) : QLocale::system();
    // The default is set before the translations and the window, so every QLocale() the pages use
    // to format numbers and sizes follows the chosen language.
    QLocale::setDefault(locale);
    DesktopTranslations::install(app, locale);

    WindowOptions options;
    // A folder option given on the command line overrides the command-line host's default reckoned
    // above. Without --ca-file, value() returns an empty string.
    options.strCookieDir = parser.isSet(cookieDir) ? parser.value(cookieDir) : strCookieDir;
    options.strCacheDir = parser.isSet(cacheDir) ? parser.value(cacheDir) : strCacheDir;
    options.strCaFile = parser.value(caFile);
    MainWindow window(options);
    window.show();
    // The event loop runs until the last window closes, and its result is the process's exit code.
    return QApplication::exec();
}
