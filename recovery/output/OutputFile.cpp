#include "OutputFile.h"

#include "OutputManifest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QScopeGuard>

#include <cerrno>
#include <filesystem>
#include <system_error>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace
{
bool makeFolderOf(const QString &strPath, QString *pError)
{
    const QString strFolder = QFileInfo(strPath).absolutePath();
    if (QDir().mkpath(strFolder))
        return true;
    if (pError)
        *pError =
            QCoreApplication::translate("OutputFile", "Cannot make the folder %1").arg(strFolder);
    return false;
}

void fail(QString *pError, const QString &strPath, const QString &strCause)
{
    if (pError)
        *pError =
            QCoreApplication::translate("OutputFile", "Cannot write %1: %2").arg(strPath, strCause);
}

std::filesystem::path fsPath(const QString &strPath)
{
    return std::filesystem::u8path(strPath.toStdString());
}

// A name beside the target for the file while it is written; whoever creates it first owns it.
QString partialName(const QString &strTarget)
{
    return strTarget + QStringLiteral(".part-%1")
                           .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
}

bool openPartial(QFile &file, const QString &strTarget)
{
    for (int nAttempt = 0; nAttempt < 100; ++nAttempt) {
        file.setFileName(partialName(strTarget));
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered))
            return true;
        if (!file.exists()) // refused for another reason than a name already taken
            return false;
    }
    return false;
}

// Puts a finished copy on disk and drops it from the system's file cache: a run copies
// gigabytes of originals, which would otherwise push out what the rest of the system keeps
// cached, and the copies that follow reuse the memory just freed (several times cheaper than
// fresh memory, in a virtual machine above all). A file system that reports its errors only
// when the data is written out (a network share, a full disk) reports them here.
bool putOnDisk(QFile &file, QString *pCause)
{
#ifdef Q_OS_UNIX
    const int nHandle = file.handle();
    if (nHandle < 0)
        return true;
    if (::fsync(nHandle) != 0) {
        *pCause = QString::fromStdString(std::error_code(errno, std::generic_category()).message());
        return false;
    }
#ifdef POSIX_FADV_DONTNEED
    ::posix_fadvise(nHandle, 0, 0, POSIX_FADV_DONTNEED);
#endif
#else
    Q_UNUSED(file)
    Q_UNUSED(pCause)
#endif
    return true;
}

// Appends to the partial copy what it lacks of the source. The system reports a short in-kernel
// copy as an I/O error whatever cut it short; written here, the rest either completes the copy
// (the space another copy held may be free again) or fails with the real cause, a full disk
// mostly.
bool finishCopy(const QString &strSource, const QString &strPartial, QString *pCause)
{
    QFile source(strSource);
    QFile partial(strPartial);
    if (!source.open(QIODevice::ReadOnly)) {
        *pCause = source.errorString();
        return false;
    }
    if (!partial.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
        *pCause = partial.errorString();
        return false;
    }
    if (partial.size() > source.size() || !source.seek(partial.size()))
        return false;
    constexpr qint64 kChunk = 1 << 20;
    while (!source.atEnd()) {
        const QByteArray byteChunk = source.read(kChunk);
        if (byteChunk.isEmpty()) {
            *pCause = source.errorString();
            return false;
        }
        if (partial.write(byteChunk) != byteChunk.size()) {
            *pCause = partial.errorString();
            return false;
        }
    }
    partial.close();
    if (partial.error() != QFileDevice::NoError) {
        *pCause = partial.errorString();
        return false;
    }
    return true;
}
} // namespace

bool OutputFile::write(const QString &strPath, const QByteArray &byteData, QString *pError,
                       const QDateTime &modified, OutputManifest *pManifest)
{
    // As QSaveFile does, a file already there keeps its permissions and a read-only one is left
    // alone. Unlike it, the file is not synced to disk (the large copies are): for tens of
    // thousands of small files that took most of the writing, and the rename keeps each whole.
    const QFileInfo target(strPath);
    const bool bExists = target.exists();
    if (bExists && !target.isWritable()) {
        fail(pError, strPath, tr("Existing file %1 is not writable").arg(strPath));
        return false;
    }
    if (!makeFolderOf(strPath, pError))
        return false;
    QFile file;
    if (!openPartial(file, strPath)) {
        fail(pError, strPath, file.errorString());
        return false;
    }
    bool bWritten = file.write(byteData) == byteData.size();
    QString strCause = file.errorString();
    if (bWritten && bExists)
        file.setPermissions(target.permissions());
    if (bWritten && modified.isValid())
        file.setFileTime(modified, QFileDevice::FileModificationTime);
    file.close();
    if (bWritten && file.error() != QFileDevice::NoError) {
        bWritten = false;
        strCause = file.errorString();
    }
    std::error_code error;
    if (bWritten)
        std::filesystem::rename(fsPath(file.fileName()), fsPath(strPath), error);
    if (!bWritten || error) {
        fail(pError, strPath, bWritten ? QString::fromStdString(error.message()) : strCause);
        QFile::remove(file.fileName());
        return false;
    }
    if (pManifest)
        pManifest->written(strPath);
    return true;
}

bool OutputFile::copyBeside(const QString &strSource, const QString &strNear,
                            const QDateTime &modified, QString *pPartial, QString *pError)
{
    // The system copies (an in-kernel copy where it can, several times faster than reading
    // and writing here), into a name of its own.
    std::error_code error;
    QString strPartial;
    for (int nAttempt = 0; nAttempt < 100; ++nAttempt) {
        strPartial = partialName(strNear);
        error.clear();
        if (std::filesystem::copy_file(fsPath(strSource), fsPath(strPartial), error) ||
            error != std::errc::file_exists)
            break;
    }
    if (error == std::errc::file_exists) {
        fail(pError, strNear, tr("no free temporary name"));
        return false;
    }
    if (error) {
        QString strCause = QString::fromStdString(error.message());
        if (error != std::errc::io_error || !finishCopy(strSource, strPartial, &strCause)) {
            fail(pError, strNear, strCause);
            QFile::remove(strPartial);
            return false;
        }
    }
    // The copy takes the source's permissions: a read-only original (from a read-only disk,
    // say) would give a copy its owner could neither date, put on disk nor later replace.
    QFile copy(strPartial);
    copy.setPermissions(copy.permissions() | QFileDevice::WriteOwner);
    QString strCause;
    if (!copy.open(QIODevice::ReadWrite))
        strCause = copy.errorString();
    else if (modified.isValid())
        copy.setFileTime(modified, QFileDevice::FileModificationTime);
    if (!strCause.isEmpty() || !putOnDisk(copy, &strCause)) {
        fail(pError, strNear, strCause);
        copy.remove();
        return false;
    }
    *pPartial = strPartial;
    return true;
}

bool OutputFile::copy(const QString &strSource, const QString &strTarget, const QDateTime &modified,
                      bool *pCopied, QString *pError, OutputManifest *pManifest,
                      const QString &strStaged)
{
    *pCopied = false;
    bool bStagedTaken = false;
    const auto dropStaged = qScopeGuard([&] {
        if (!strStaged.isEmpty() && !bStagedTaken)
            QFile::remove(strStaged);
    });
    const QFileInfo source(strSource);
    if (!source.isFile() || !source.isReadable()) {
        if (pError)
            *pError = tr("Cannot read %1").arg(strSource);
        return false;
    }
    // The copy carries the creation time, so size and time tell an earlier copy apart.
    const QFileInfo target(strTarget);
    if (modified.isValid() && target.isFile() && target.size() == source.size() &&
        target.lastModified().toSecsSinceEpoch() == modified.toSecsSinceEpoch()) {
        if (pManifest)
            pManifest->written(strTarget);
        return true;
    }
    if (!makeFolderOf(strTarget, pError))
        return false;
    // A copy made earlier (on disk already) is only given its time and its name; one that
    // cannot be (gone, or on another file system) is made again here.
    std::error_code error;
    if (!strStaged.isEmpty()) {
        QFile staged(strStaged);
        if (staged.size() == source.size() && staged.open(QIODevice::ReadWrite) &&
            (!modified.isValid() ||
             staged.setFileTime(modified, QFileDevice::FileModificationTime))) {
            staged.close();
            std::filesystem::rename(fsPath(strStaged), fsPath(strTarget), error);
            if (!error) {
                bStagedTaken = true;
                *pCopied = true;
                if (pManifest)
                    pManifest->written(strTarget);
                return true;
            }
        }
    }
    QString strPartial;
    if (!copyBeside(strSource, strTarget, modified, &strPartial, pError))
        return false;
    error.clear();
    std::filesystem::rename(fsPath(strPartial), fsPath(strTarget), error);
    if (error) {
        fail(pError, strTarget, QString::fromStdString(error.message()));
        QFile::remove(strPartial);
        return false;
    }
    *pCopied = true;
    if (pManifest)
        pManifest->written(strTarget);
    return true;
}
