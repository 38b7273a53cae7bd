#pragma once

class QCoreApplication;
class QLocale;

/** The window's catalogues for a locale. */
class DesktopTranslations
{
public:
    /** Installs the window's catalogue built into the program for @p locale, and the engine's
     *  and Qt's own where they are installed; true when the window's was found (English, the
     *  source language, needs none). */
    static bool install(QCoreApplication &app, const QLocale &locale);
};
