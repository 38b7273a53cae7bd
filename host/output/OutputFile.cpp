/*
 * Writes output files so that a target is only ever replaced by a complete file. write hands its
 * bytes to QSaveFile, and copy lets the system copy into a randomly named neighbour that is then
 * renamed over the target. Both first make the target's folder and put any failure into an
 * optional message that names the path. When copy is given a modification time, it stamps that
 * time on the copy; on a later run, a target with the same size and second is left alone and
 * reported as success with *pCopied false.
 */
#include "OutputFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QStorageInfo>

#include <filesystem>
#include <system_error>

namespace
{
// QDir::mkpath also returns true when the folder already exists, so only a real failure to create
// it sets the message.
bool makeFolderOf(const QString &strPath, QString *pError)
{
    const QString strFolder = QFileInfo(strPath).absolutePath();
    if (QDir().mkpath(strFolder))
        return true;
    if (pError)
        *pError = QStringLiteral("Cannot make the folder %1").arg(strFolder);
    return false;
}

QString failure(const QString &strPath, const QFileDevice &file)
{
    return QStringLiteral("Cannot write %1: %2").arg(strPath, file.errorString());
}
} // namespace

bool OutputFile::write(const QString &strPath, const QByteArray &byteData, QString *pError)
{
    if (!makeFolderOf(strPath, pError))
        return false;
    QSaveFile file(strPath);
    // The conditions short-circuit, so commit runs only after a full write; on any failure
    // QSaveFile discards its temporary file and leaves an existing file at the path as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(byteData) != byteData.size() ||
        !file.commit()) {
        if (pError)
            *pError = failure(strPath, file);
        return false;
    }
    return true;
}

bool OutputFile::copy(const QString &strSource, const QString &strTarget, const QDateTime &modified,
                      bool *pCopied, QString *pError)
{
    *pCopied = false;
    // pCopied must not be null; it is cleared first and becomes true only after the final rename,
    // so every early return, the skip included, reports no copy.
    const QFileInfo source(strSource);
    if (!source.isFile() || !source.isReadable()) {
        if (pError)
            *pError = QStringLiteral("Cannot read %1").arg(strSource);
        return false;
    }
    // The copy carries the creation time, so size and time tell an earlier copy apart.
    const QFileInfo target(strTarget);
    // Whole seconds are compared because file systems keep times at differing precision; without a
    // valid modified time nothing is skipped.
    if (modified.isValid() && target.isFile() && target.size() == source.size() &&
        target.lastModified().toSecsSinceEpoch() == modified.toSecsSinceEpoch())
        return true;
    if (!makeFolderOf(strTarget, pError))
        return false;
    // The system copies (an in-kernel copy where it can, several times faster than reading
    // and writing here), into a name of its own that is renamed over the target once whole.
    QString strPartial;
    // Up to 100 names are tried, each the target plus '.part-' and a 32-bit random value as 8
    // zero-padded hex digits, for example '.part-00c0ffee'; a name already taken is passed over.
    for (int nAttempt = 0; strPartial.isEmpty() && nAttempt < 100; ++nAttempt) {
        const QString strCandidate =
            strTarget + QStringLiteral(".part-%1")
                            .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        if (!QFileInfo::exists(strCandidate))
            strPartial = strCandidate;
    }
    std::error_code error;
    if (strPartial.isEmpty() ||
        !std::filesystem::copy_file(std::filesystem::u8path(strSource.toStdString()),
                                    std::filesystem::u8path(strPartial.toStdString()), error)) {
        // A short in-kernel copy is reported as an I/O error; a full disk is the common cause
        // and is said plainly.
        const QStorageInfo storage(QFileInfo(strTarget).absolutePath());
        // When no free name was found, copy_file never ran and error is still empty, so the cause
        // becomes the fallback text.
        QString strCause = error ? QString::fromStdString(error.message())
                                 : QStringLiteral("no free temporary name");
        if (storage.isValid() && storage.bytesAvailable() < source.size())
            strCause = QStringLiteral("No space left on device");
        if (pError)
            *pError = QStringLiteral("Cannot write %1: %2").arg(strTarget, strCause);
        QFile::remove(strPartial);
        return false;
    }
    // Opening ReadWrite keeps the content; if the time cannot be set the copy still goes ahead,
    // and a later run finds the times differ and copies again.
    if (modified.isValid()) {
        QFile copy(strPartial);
        if (copy.open(QIODevice::ReadWrite))
            copy.setFileTime(modified, QFileDevice::FileModificationTime);
    }
    // std::filesystem::rename replaces an existing target file, so the target holds either the old
    // file or the whole new one.
    std::filesystem::rename(std::filesystem::u8path(strPartial.toStdString()),
                            std::filesystem::u8path(strTarget.toStdString()), error);
    if (error) {
        if (pError)
            *pError = QStringLiteral("Cannot write %1: %2")
                          .arg(strTarget, QString::fromStdString(error.message()));
        QFile::remove(strPartial);
        return false;
    }
    *pCopied = true;
    return true;
}
