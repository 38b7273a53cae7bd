#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QDateTime>
#include <QString>

class OutputManifest;

/**
 * Writes into the output folder so that a file is either whole or absent: every file goes to
 * a temporary name in its folder and is renamed when complete. A full disk or a refused
 * write leaves the earlier file (if any) as it was and says why. Safe to call from several
 * threads at once for different targets.
 */
class OutputFile
{
    Q_DECLARE_TR_FUNCTIONS(OutputFile)

public:
    /** Writes @p byteData to @p strPath, giving it the modification time @p modified (when
     *  valid), and lists it in @p pManifest (when given) once it is whole. False with a
     *  message in @p pError. */
    static bool write(const QString &strPath, const QByteArray &byteData, QString *pError,
                      const QDateTime &modified = QDateTime(), OutputManifest *pManifest = nullptr);

    /**
     * Copies @p strSource to @p strTarget (never moving it) and gives the copy the
     * modification time @p modified (when valid). A target of the same size and time is
     * taken as the same file and left alone (@p pCopied false). Either way the target is
     * listed in @p pManifest (when given). @p strStaged, when given, is a whole copy of
     * @p strSource made earlier by copyBeside() on the same file system: it is renamed into
     * place instead of copying anew, or removed when it is not used.
     * False with a message in @p pError.
     */
    static bool copy(const QString &strSource, const QString &strTarget, const QDateTime &modified,
                     bool *pCopied, QString *pError, OutputManifest *pManifest = nullptr,
                     const QString &strStaged = QString());

    /** Copies @p strSource to a temporary name of its own beside @p strNear (in its folder,
     *  which must exist) and puts the copy on disk, with the modification time @p modified
     *  (when valid): @p pPartial tells the name. False with a message in @p pError, and
     *  nothing left behind. */
    static bool copyBeside(const QString &strSource, const QString &strNear,
                           const QDateTime &modified, QString *pPartial, QString *pError);
};
