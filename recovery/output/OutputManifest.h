#pragma once

#include <QCoreApplication>
#include <QHash>
#include <QMutex>
#include <QSet>
#include <QString>
#include <QStringList>

/**
 * What icloud-recover wrote into an output folder, kept in the folder itself
 * (icloud-recover-manifest.json): each file's path, size and modification time as written.
 * A later run reads it to tell its own files, unchanged since, from everything else there:
 * only those it may replace or remove, and a file it did not write (or one changed since) is
 * never touched; a file wanted where such a file stands is written beside it under a new
 * name. A rerun adds to the manifest and updates it.
 *
 * place() and written() may be called from several threads at once.
 */
class OutputManifest
{
    Q_DECLARE_TR_FUNCTIONS(OutputManifest)

public:
    explicit OutputManifest(const QString &strOutput);

    /** The manifest's name in the output folder. */
    static const QString &fileName();

    /** Reads what earlier runs wrote. False with a message in @p pError when a file of the
     *  manifest's name is there that is not a manifest this tool wrote (it must then not be
     *  written over). */
    bool load(QString *pError);
    /** Whether no earlier run listed a file (none was read, or the folder is new). */
    bool isEmpty() const;
    /** Writes the manifest (whole, or not at all). False with a message in @p pError. */
    bool save(QString *pError) const;
    /** Drops the paths placed but never written (a run stopped before them): they are no
     *  claim on whatever comes to lie there later. */
    void forgetUnwritten();

    /**
     * The path (relative to the output folder) under which to write a file wanted at
     * @p strRelative: that path when it is free or holds this tool's file unchanged since it
     * was written, else the first free name beside it ("name-2.ext", ...). Each path is
     * handed out once per run. The path is listed from here on, so that a run cut short
     * still knows it as its own.
     */
    QString place(const QString &strRelative);
    /** Where the file wanted at @p strRelative went in this run; @p strRelative itself when
     *  place() was not asked for it. */
    QString placed(const QString &strRelative) const;
    /** Records the file at @p strPath (absolute, inside the output folder) as whole on disk:
     *  its size and time as they are now. */
    void written(const QString &strPath);

    /** Whether @p strRelative is a file this tool wrote and nobody changed since. */
    bool isUnchanged(const QString &strRelative) const;
    /** Removes the file at @p strRelative when isUnchanged(); true when it is gone. */
    bool discard(const QString &strRelative);

    /**
     * Removes every listed file that is unchanged since it was written, and the folders
     * that become empty by it. Returns the listed files left because they were changed
     * since (or could not be checked), relative to the output folder.
     */
    QStringList clean();

    /** How many files in the output folder this tool did not write (its manifest and the
     *  temporary names of files under way aside). */
    int foreignFiles() const;

    /** The files wanted at a path that held another's file, as "wanted → written" pairs. */
    QList<QPair<QString, QString>> displaced() const;

private:
    struct Entry {
        qint64 nSize = -1;     // -1: placed, not yet known whole
        qint64 nModified = -1; // milliseconds since the epoch
    };

    bool unchangedLocked(const QString &strRelative) const;
    bool insideOutput(const QString &strRelative) const;
    bool mayWrite(const QString &strRelative) const;
    bool removeFile(const QString &strRelative, QSet<QString> *pFolders);
    void removeEmptyFolders(const QSet<QString> &setFolders) const;

    QString m_strOutput;
    mutable QMutex m_mutex; // guards everything below
    QHash<QString, Entry> m_hashEntries;
    QSet<QString> m_setPlaced; // paths handed out in this run, in lower case
    QHash<QString, QString> m_hashPlaced;
    QList<QPair<QString, QString>> m_listDisplaced;
};
