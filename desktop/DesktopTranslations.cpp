#include "DesktopTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace
{
/** Loads @p strName's catalogue for @p locale from @p strFolder into the application. */
bool installOne(QCoreApplication &app, const QLocale &locale, const QString &strName,
                const QString &strFolder)
{
    auto *pTranslator = new QTranslator(&app);
    if (!pTranslator->load(locale, strName, QStringLiteral("_"), strFolder)) {
        delete pTranslator;
        return false;
    }
    app.installTranslator(pTranslator);
    return true;
}
} // namespace

bool DesktopTranslations::install(QCoreApplication &app, const QLocale &locale)
{
    // Built into this static library: registered by hand.
    Q_INIT_RESOURCE(desktop_translations);
    const bool bFound = installOne(app, locale, QStringLiteral("icloud-recover-desktop"),
                                   QStringLiteral(":/translations"));
    // The engine's own catalogue, where one is installed beside the program.
    const QString strProgramFolder = QCoreApplication::applicationDirPath();
    for (const QString &strFolder :
         {strProgramFolder, strProgramFolder + QStringLiteral("/../translations"),
          strProgramFolder + QStringLiteral("/../share/icloud-recover/translations")}) {
        if (installOne(app, locale, QStringLiteral("icloud-recover"), strFolder))
            break;
    }
    installOne(app, locale, QStringLiteral("qtbase"),
               QLibraryInfo::location(QLibraryInfo::TranslationsPath));
    return bFound;
}
