#include "StagedCopies.h"

#include "OutputFile.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>
#include <QRunnable>
#include <QTemporaryDir>
#include <QThread>

#include <filesystem>
#include <system_error>

namespace
{
// What an early copy leaves free at least: the lists, thumbnails and report written after
// the job come first when the disk is nearly full, as they do when nothing is copied early.
constexpr qint64 kReserve = 512LL * 1024 * 1024;
// How often a paused worker looks whether it may go on.
constexpr int kPauseSliceMs = 50;

QString keyOf(const QString &strPath)
{
    return QDir::cleanPath(QFileInfo(strPath).absoluteFilePath());
}

// The space free to this user on the folder's disk; 0 when it cannot be told. The system's
// figure alone: a QStorageInfo would also read the table of mounts, for every file.
qint64 freeBytes(const QString &strFolder)
{
    std::error_code error;
    const std::filesystem::space_info space =
        std::filesystem::space(std::filesystem::u8path(strFolder.toStdString()), error);
    return error ? 0 : qint64(space.available);
}

qint64 modifiedOf(const QFileInfo &info)
{
    return info.lastModified().toMSecsSinceEpoch();
}
} // namespace

StagedCopies::StagedCopies(const QString &strOutput) : m_strOutput(strOutput)
{
    m_pool.setMaxThreadCount(kWorkers);
}

StagedCopies::~StagedCopies()
{
    stop();
    m_pool.waitForDone();
    for (const Copy &copy : qAsConst(m_hashCopies)) {
        if (copy.eState == State::Made)
            QFile::remove(copy.strPath);
    }
    if (!m_strFolder.isEmpty())
        QDir().rmdir(m_strFolder);
}

void StagedCopies::stop()
{
    m_bStopping = true;
}

QString StagedCopies::folder() const
{
    const QMutexLocker locker(&m_mutex);
    return m_strFolder;
}

void StagedCopies::offer(const QString &strSource)
{
    if (m_bStopping)
        return;
    const QString strKey = keyOf(strSource);
    {
        const QMutexLocker locker(&m_mutex);
        if (m_hashCopies.contains(strKey))
            return;
        m_hashCopies.insert(strKey, Copy());
    }
    m_pool.start(QRunnable::create([this, strKey] { make(strKey); }));
}

bool StagedCopies::makeFolder()
{
    // A name of this run's own, so that two runs writing to one folder keep apart.
    if (m_strFolder.isEmpty() && !m_bNoFolder) {
        QTemporaryDir folder(
            QDir(m_strOutput).filePath(QStringLiteral(".icloud-recover-staging-XXXXXX")));
        folder.setAutoRemove(false);
        if (folder.isValid())
            m_strFolder = folder.path();
        else
            m_bNoFolder = true;
    }
    return !m_strFolder.isEmpty();
}

void StagedCopies::make(const QString &strKey)
{
    while (m_bPaused && !m_bStopping)
        QThread::msleep(kPauseSliceMs);
    QString strFolder;
    {
        const QMutexLocker locker(&m_mutex);
        Copy &copy = m_hashCopies[strKey];
        if (copy.eState != State::Queued)
            return;
        copy.eState = m_bStopping || !makeFolder() ? State::Dropped : State::Copying;
        if (copy.eState == State::Dropped)
            return;
        strFolder = m_strFolder;
    }
    const QFileInfo before(strKey);
    QString strPartial;
    QString strError;
    bool bMade = before.isFile() && freeBytes(strFolder) - before.size() > kReserve &&
                 OutputFile::copyBeside(strKey, QDir(strFolder).filePath(QStringLiteral("staged")),
                                        QDateTime(), &strPartial, &strError);
    // A source that changed while it was copied is copied again when its name is known.
    const QFileInfo after(strKey);
    if (bMade && (after.size() != before.size() || modifiedOf(after) != modifiedOf(before))) {
        QFile::remove(strPartial);
        bMade = false;
    }
    const QMutexLocker locker(&m_mutex);
    Copy &copy = m_hashCopies[strKey];
    copy.eState = bMade ? State::Made : State::Dropped;
    copy.strPath = strPartial;
    copy.nSize = before.size();
    copy.nModified = modifiedOf(before);
    m_madeOne.wakeAll();
}

QString StagedCopies::take(const QString &strSource)
{
    const QString strKey = keyOf(strSource);
    QMutexLocker locker(&m_mutex);
    auto it = m_hashCopies.find(strKey);
    if (it == m_hashCopies.end())
        return QString();
    while (it->eState == State::Copying) {
        m_madeOne.wait(&m_mutex);
        it = m_hashCopies.find(strKey);
    }
    if (it->eState != State::Made) {
        it->eState = State::Dropped;
        return QString();
    }
    const Copy copy = *it;
    it->eState = State::Dropped;
    locker.unlock();
    const QFileInfo source(strKey);
    if (source.size() != copy.nSize || modifiedOf(source) != copy.nModified) {
        QFile::remove(copy.strPath);
        return QString();
    }
    return copy.strPath;
}
