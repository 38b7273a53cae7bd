#pragma once

#include <QString>

/** Where the window keeps its state, and what it passes on to every run. */
struct WindowOptions {
    QString strCookieDir;    // the sign-in state, shared with icloud-recover
    QString strCacheDir;     // what the account source keeps between runs
    QString strSettingsFile; // empty: the user's settings (QSettings' own place)
    QString strCaFile;       // extra certificate authorities for a private server
};
