#pragma once

#include <QCoreApplication>
#include <QSet>
#include <QString>
#include <QStringList>

class RecoveryError;

/** What the command line asks icloud-recover to do. */
class HostOptions
{
    Q_DECLARE_TR_FUNCTIONS(HostOptions)

public:
    /** Reads the command line. False with a usage error in @p pError;
     *  --help and --version end the process as QCommandLineParser does. */
    bool parse(const QCoreApplication &app, RecoveryError *pError);

    QString m_strAccount; // folder, file: URL or server address of the account
    QString m_strCaFile;  // extra certificate authorities for a private server
    QString m_strAppleId;
    QString m_strPasswordFile; // empty: prompt (or standard input)
    bool m_bPasswordStdin = false;
    int m_nDevice = 0; // 1-based; 0: ask, or the only one
    QString m_strCodeFile;
    bool m_bCodeStdin = false;
    QSet<int> m_setCategories; // manager category ids
    QString m_strOutput;
    QString m_strCookieDir;    // the user's state folder unless given
    QString m_strCacheDir;     // the user's cache folder unless given
    qint64 m_nCacheLimit = -1; // bytes; below 0: the library's default
    QString m_strLogFile;
    QString m_strPhotoFolders = QStringLiteral("date"); // date, album or flat
    bool m_bClean = false;                              // remove the earlier output first
    bool m_bHashSecret = false;
    bool m_bQuiet = false;      // nothing but errors
    bool m_bDryRun = false;     // sign in and count, write nothing
    bool m_bJson = false;       // a machine-readable summary on standard output
    QString m_strTestInterrupt; // hidden: raise an interrupt when this stage ends

    /** The default cookie folder: the user's state folder for this program. */
    static QString defaultStateFolder();

    /** What --help shows after the options: an example, where the report is, the exit
     *  statuses. */
    static QString helpEnd();

    /** The bytes @p strText names: a number with an optional K, M, G or T (powers of 1024,
     *  also written KB/KiB, ...), such as "500M" or "1.5G"; -1 when it names none. */
    static qint64 parseSize(const QString &strText);

    /** The category names and their ids, in report order. */
    static QStringList categoryNames();
    static int categoryId(const QString &strName);
};
