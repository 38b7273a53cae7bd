#include "OutputFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace
{
constexpr qint64 kChunkBytes = 1024 * 1024;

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
    QFile source(strSource);
    if (!source.open(QIODevice::ReadOnly)) {
        if (pError)
            *pError = QStringLiteral("Cannot read %1: %2").arg(strSource, source.errorString());
        return false;
    }
    const QFileInfo target(strTarget);
    // The copy carries the creation time, so size and time tell an earlier copy apart.
    if (modified.isValid() && target.isFile() && target.size() == source.size() &&
        target.lastModified().toSecsSinceEpoch() == modified.toSecsSinceEpoch())
        return true;
    if (!makeFolderOf(strTarget, pError))
        return false;
    QSaveFile file(strTarget);
    if (!file.open(QIODevice::WriteOnly)) {
        if (pError)
            *pError = failure(strTarget, file);
        return false;
    }
    while (!source.atEnd()) {
        const QByteArray byteChunk = source.read(kChunkBytes);
        if (byteChunk.isEmpty() || file.write(byteChunk) != byteChunk.size()) {
            if (pError)
                *pError =
                    byteChunk.isEmpty()
                        ? QStringLiteral("Cannot read %1: %2").arg(strSource, source.errorString())
                        : failure(strTarget, file);
            file.cancelWriting();
            return false;
        }
    }
    if (!file.commit()) {
        if (pError)
            *pError = failure(strTarget, file);
        return false;
    }
    *pCopied = true;
    if (modified.isValid()) {
        QFile copy(strTarget);
        if (copy.open(QIODevice::ReadWrite))
            copy.setFileTime(modified, QFileDevice::FileModificationTime);
    }
    return true;
}
