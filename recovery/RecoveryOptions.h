#pragma once

#include <QSet>
#include <QString>

/** What one run recovers, from where, and where it writes it. */
struct RecoveryOptions {
    QString strAccount; // folder, zip, file: URL or server address of the account
    QString strAppleId;
    QString strCaFile;       // extra certificate authorities for a private server
    QString strCookieDir;    // the sign-in state; made, and readable by its owner only
    QString strCacheDir;     // what the account source keeps between runs
    qint64 nCacheLimit = -1; // the most bytes it may keep there; below 0: the library's default
    QString strLogFile;      // appended to; empty: last-run.log in the cookie folder, made anew
    QString strOutput;       // empty (and no dry run): nothing is written; the items are kept
                             // for a host to show and export (RecoveryExport)
    QString strPhotoFolders = QStringLiteral("date"); // date, album or flat
    QSet<int> setCategories;                          // the manager's category ids
    bool bDryRun = false;                             // sign in and count, write nothing
    bool bClean = false; // remove what earlier runs wrote (and nobody changed since) first
    // After the sign-in, count the account and wait for the host to choose the categories
    // (RecoveryRun::countsKnown, chooseCategories): one sign-in serves both.
    bool bChooseCategories = false;
};
