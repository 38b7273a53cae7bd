#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <memory>

namespace cloud
{
class ZipArchive;

/**
 * Every file of an account export under one tree of paths: the plain files of the account
 * folder and the entries of the zip archives in it, or of the one archive the account is.
 *
 * An archive's entries lie where unpacking it beside itself would put them: under its one
 * top folder when all its entries share one, else under a folder named after the archive
 * (as the archive tools of macOS and Windows unpack). The archive the account is stands for
 * the root folder itself. A file present both unpacked and in an archive is the unpacked
 * one; of two archives holding the same path, the first in name order wins.
 *
 * Paths of entries are names only: they are never opened on disk. Entries whose names climb
 * out of their folder (".."), links, hidden files and macOS' "__MACOSX" folders are left
 * out; an archive inside an archive is named as not read.
 *
 * Copies share the open archives; every call may come from any thread.
 */
class AccountFiles
{
public:
    /** The largest file read() reads into memory unless told otherwise. */
    static constexpr qint64 kMaxReadBytes = 256LL * 1024 * 1024;

    /** Lists the files of the folder or archive @p strRoot. */
    static AccountFiles scan(const QString &strRoot);

    /** The root's path: the account folder, or the archive the account is. */
    QString root() const { return m_strRoot; }
    /** Archives and entries that cannot be used, each as "<path>: <reason>". */
    QStringList problems() const { return m_listProblems; }

    bool isFile(const QString &strPath) const { return m_hashFiles.contains(strPath); }
    /** True for a file that lies in an archive. */
    bool isArchived(const QString &strPath) const;
    /** The archive holding @p strPath; empty for a plain file. */
    QString archiveOf(const QString &strPath) const;

    /** The file as its owner knows it, for messages: its path when it lies unpacked,
     *  "<archive>: <entry>" (the archive's path and the entry's name in it) when it lies in
     *  an archive. Never the path of a copy taken out of the archive. */
    QString displayName(const QString &strPath) const;

    /** The folders directly in @p strFolder, sorted by name. */
    QStringList subfolders(const QString &strFolder) const;
    /** The files directly in @p strFolder, sorted naturally ("2" before "10"). */
    QStringList filesIn(const QString &strFolder) const;
    /** The files anywhere below @p strFolder with one of the suffixes (lower case, no
     *  dot), sorted naturally. */
    QStringList filesBelow(const QString &strFolder, const QStringList &listSuffixes) const;

    qint64 size(const QString &strPath) const;
    QDateTime lastModified(const QString &strPath) const;

    /** Reads a file whole. False, with a reason, when it is not a file of the account,
     *  cannot be read, or is larger than @p nMaxBytes. */
    bool read(const QString &strPath, QByteArray *pBytes, QString *pError,
              qint64 nMaxBytes = kMaxReadBytes) const;
    /** At most the first @p nBytes of a file; empty when it cannot be read. */
    QByteArray readHead(const QString &strPath, qint64 nBytes) const;

    /**
     * Copies an archived file to @p strTarget: written under a temporary name in the
     * target's folder and renamed when whole, so that the target is never seen in part.
     * @p chunkDone hears each chunk's size; its false answer stops the copy, leaving no
     * file. False, with a reason, when the entry is damaged, the target cannot be written,
     * or it was stopped (@p pStopped set).
     */
    bool extract(const QString &strPath, const QString &strTarget,
                 const std::function<bool(qint64)> &chunkDone, QString *pError,
                 bool *pStopped = nullptr) const;

private:
    struct File {
        int nArchive = -1; // index into m_listArchives; -1 for a plain file
        qint64 nIndex = -1;
        QString strEntry; // the entry's name in its archive
        qint64 nSize = 0;
        QDateTime modified;
    };

    void addPlainTree(const QString &strFolder);
    void addArchive(const QString &strArchive, const QString &strPlace, bool bIsRoot);
    void addFile(const QString &strPath, const File &file);
    void sortListings();

    QString m_strRoot;
    QStringList m_listProblems;
    QHash<QString, File> m_hashFiles;
    QHash<QString, QStringList> m_hashFilesIn;
    QHash<QString, QStringList> m_hashFoldersIn;
    QVector<std::shared_ptr<ZipArchive>> m_listArchives;
};
} // namespace cloud
