/*
 * Keeps, for one output folder, a hash from relative path to written size and time, read from and
 * saved to the JSON manifest inside that folder. place() hands out each path once per run and
 * lists it with size -1 until written() records its real size and time. unchangedLocked() compares
 * the disk with that entry, and the comparison decides every overwrite (mayWrite) and every
 * removal (discard, clean). removeFile() refuses a file whose folder resolves outside the output
 * folder. Public methods take m_mutex, and the private helpers that read the hash run with it
 * already held.
 */
#include "OutputManifest.h"

#include "OutputFile.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>

#include <algorithm>

namespace
{
constexpr int kVersion = 1;
// A manifest of millions of files is a few hundred megabytes; anything larger is not ours.
constexpr qint64 kMaxBytes = 1024LL * 1024 * 1024;

// The name of a file under way (OutputFile's temporary name), left only by a run that was
// killed.
bool isPartial(const QString &strName)
{
    // For example, "a.jpg.part-1234abcd" has 19 characters with ".part-" at 5, giving 14: the
    // marker followed by exactly eight characters. A name that starts with the marker is not
    // counted.
    const int nAt = strName.lastIndexOf(QLatin1String(".part-"));
    return nAt > 0 && strName.size() - nAt == 14;
}
} // namespace

// Absolute, so that the paths inside it come out right whatever form the writers' paths take
// (a folder given relative to the working folder gives relative ones).
OutputManifest::OutputManifest(const QString &strOutput)
    : m_strOutput(QDir::cleanPath(QDir(strOutput).absolutePath()))
{
}

const QString &OutputManifest::fileName()
{
    // A function-local static, so the returned reference stays valid for every caller.
    static const QString s_strName = QStringLiteral("icloud-recover-manifest.json");
    return s_strName;
}

bool OutputManifest::isEmpty() const
{
    const QMutexLocker locker(&m_mutex);
    return m_hashEntries.isEmpty();
}

bool OutputManifest::load(QString *pError)
{
    const QMutexLocker locker(&m_mutex);
    // Cleared first, so a failed load leaves no entries behind.
    m_hashEntries.clear();
    QFile file(QDir(m_strOutput).filePath(fileName()));
    // No manifest means a new or foreign folder, which loads as empty.
    if (!file.exists())
        return true;
    // The size cap is checked before readAll(), so an oversized file is never read into memory.
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxBytes) {
        *pError = tr("Cannot read %1").arg(file.fileName());
        return false;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    const QJsonObject root = document.object();
    const QJsonValue files = root.value(QStringLiteral("files"));
    if (error.error != QJsonParseError::NoError ||
        root.value(QStringLiteral("writer")).toString() != QLatin1String("icloud-recover") ||
        !files.isObject()) {
        *pError = tr("%1 is not a manifest icloud-recover wrote").arg(file.fileName());
        return false;
    }
    const QJsonObject listed = files.toObject();
    for (auto it = listed.constBegin(); it != listed.constEnd(); ++it) {
        // Only paths inside the folder: a manifest edited by hand must not lead a removal
        // elsewhere.
        if (!insideOutput(it.key()) || it.key() == fileName())
            continue;
        const QJsonObject entry = it.value().toObject();
        Entry written;
        written.nSize = entry.value(QStringLiteral("size")).toVariant().toLongLong();
        written.nModified = entry.value(QStringLiteral("modified")).toVariant().toLongLong();
        // An entry that lacks either field falls back to size -1, the same as placed but not known
        // whole.
        if (!entry.contains(QStringLiteral("size")) || !entry.contains(QStringLiteral("modified")))
            written = Entry();
        m_hashEntries.insert(it.key(), written);
    }
    return true;
}

bool OutputManifest::save(QString *pError) const
{
    QJsonObject files;
    {
        // The lock is held only while the hash is copied; the file is written without it.
        const QMutexLocker locker(&m_mutex);
        for (auto it = m_hashEntries.cbegin(); it != m_hashEntries.cend(); ++it) {
            QJsonObject entry;
            // Placed-only entries are saved as empty objects, and load() reads them back as
            // placed-only.
            if (it.value().nSize >= 0) {
                entry.insert(QStringLiteral("size"), it.value().nSize);
                entry.insert(QStringLiteral("modified"), it.value().nModified);
            }
            files.insert(it.key(), entry);
        }
    }
    const QJsonObject root{{QStringLiteral("version"), kVersion},
                           {QStringLiteral("writer"), QStringLiteral("icloud-recover")},
                           {QStringLiteral("files"), files}};
    return OutputFile::write(QDir(m_strOutput).filePath(fileName()), QJsonDocument(root).toJson(),
                             pError);
}

void OutputManifest::forgetUnwritten()
{
    const QMutexLocker locker(&m_mutex);
    for (auto it = m_hashEntries.begin(); it != m_hashEntries.end();) {
        const QFileInfo info(QDir(m_strOutput).filePath(it.key()));
        // Drops only placed entries with nothing at the path. isSymLink() catches a dangling link,
        // which exists() reports as absent.
        if (it.value().nSize < 0 && !info.exists() && !info.isSymLink())
            it = m_hashEntries.erase(it);
        else
            ++it;
    }
}

bool OutputManifest::insideOutput(const QString &strRelative) const
{
    // Backslashes and colons are refused as well, so Windows separators and drive forms never
    // pass.
    if (strRelative.isEmpty() || QDir::isAbsolutePath(strRelative) ||
        strRelative.contains(QLatin1Char('\\')) || strRelative.contains(QLatin1Char(':')))
        return false;
    const QString strClean = QDir::cleanPath(strRelative);
    // cleanPath must leave the path as it is: "x/../y" cleans to "y" and is refused, as are
    // "a//b", "." segments and any leading "..".
    return strClean == strRelative && strClean != QLatin1String("..") &&
           !strClean.startsWith(QLatin1String("../"));
}

bool OutputManifest::unchangedLocked(const QString &strRelative) const
{
    const auto it = m_hashEntries.constFind(strRelative);
    // An unlisted path, or one only placed, is never unchanged.
    if (it == m_hashEntries.cend() || it.value().nSize < 0)
        return false;
    const QFileInfo info(QDir(m_strOutput).filePath(strRelative));
    // Both size and millisecond time must match exactly, and a link counts as changed even when
    // its target matches.
    return info.isFile() && !info.isSymLink() && info.size() == it.value().nSize &&
           info.lastModified().toMSecsSinceEpoch() == it.value().nModified;
}

bool OutputManifest::isUnchanged(const QString &strRelative) const
{
    const QMutexLocker locker(&m_mutex);
    return unchangedLocked(strRelative);
}

bool OutputManifest::mayWrite(const QString &strRelative) const
{
    const QFileInfo info(QDir(m_strOutput).filePath(strRelative));
    // Called from place() with the lock held. A path where nothing stands, not even a dangling
    // link, is free.
    if (!info.exists() && !info.isSymLink())
        return true;
    // A path placed by a run that was cut short before it could list the file as whole:
    // nothing but that run put a file there.
    const auto it = m_hashEntries.constFind(strRelative);
    // A placed-only path may be overwritten when it holds a plain file, but not when it holds a
    // folder or a link.
    if (it != m_hashEntries.cend() && it.value().nSize < 0)
        return info.isFile() && !info.isSymLink();
    return unchangedLocked(strRelative);
}

QString OutputManifest::place(const QString &strRelative)
{
    const QMutexLocker locker(&m_mutex);
    const QFileInfo wanted(strRelative);
    // For example, "a/b/IMG.tar.gz" gives suffix "tar.gz", folder "a/b/" and base "IMG";
    // completeSuffix() takes everything after the first dot.
    const QString strSuffix = wanted.completeSuffix();
    const QString strFolder =
        wanted.path() == QLatin1String(".") ? QString() : wanted.path() + QLatin1Char('/');
    const QString strBase = wanted.fileName().left(
        wanted.fileName().size() - (strSuffix.isEmpty() ? 0 : strSuffix.size() + 1));
    QString strCandidate = strRelative;
    // Tries "a/b/IMG-2.tar.gz", then "-3" and so on. The lower-case set keeps "Photo.jpg" and
    // "photo.jpg" from both being handed out in one run, and the manifest's own name is skipped.
    for (int n = 2; m_setPlaced.contains(strCandidate.toLower()) || !mayWrite(strCandidate) ||
                    strCandidate == fileName();
         ++n) {
        strCandidate = strFolder + strBase + QLatin1Char('-') + QString::number(n);
        if (!strSuffix.isEmpty())
            strCandidate += QLatin1Char('.') + strSuffix;
    }
    m_setPlaced.insert(strCandidate.toLower());
    m_hashPlaced.insert(strRelative, strCandidate);
    // An earlier run's size and time are kept until written() replaces them, since
    // unchangedLocked() still needs them.
    if (!m_hashEntries.contains(strCandidate))
        m_hashEntries.insert(strCandidate, Entry());
    // Listed only when the name moved and something stands at the wanted path; a clash within this
    // run alone does not count.
    if (strCandidate != strRelative && QFileInfo::exists(QDir(m_strOutput).filePath(strRelative)))
        m_listDisplaced.append({strRelative, strCandidate});
    return strCandidate;
}

QString OutputManifest::placed(const QString &strRelative) const
{
    const QMutexLocker locker(&m_mutex);
    return m_hashPlaced.value(strRelative, strRelative);
}

void OutputManifest::written(const QString &strPath)
{
    // A path outside the folder gives a "../" relative path, and insideOutput() ignores it.
    const QString strRelative =
        QDir(m_strOutput).relativeFilePath(QFileInfo(strPath).absoluteFilePath());
    if (!insideOutput(strRelative))
        return;
    const QFileInfo info(strPath);
    Entry entry;
    entry.nSize = info.size();
    entry.nModified = info.lastModified().toMSecsSinceEpoch();
    // The file is read before the lock is taken, so the lock covers only the insert.
    const QMutexLocker locker(&m_mutex);
    m_hashEntries.insert(strRelative, entry);
}

bool OutputManifest::removeFile(const QString &strRelative, QSet<QString> *pFolders)
{
    // Never through a link out of the folder: the file's own folder must lie inside it.
    const QFileInfo info(QDir(m_strOutput).filePath(strRelative));
    // Canonical paths resolve links. An output folder that does not exist gives an empty root, and
    // nothing is removed.
    const QString strRoot = QFileInfo(m_strOutput).canonicalFilePath();
    const QString strFolder = QFileInfo(info.absolutePath()).canonicalFilePath();
    if (strRoot.isEmpty() ||
        (strFolder != strRoot && !strFolder.startsWith(strRoot + QLatin1Char('/'))))
        return false;
    if (!QFile::remove(info.absoluteFilePath()))
        return false;
    // The entry is dropped only after the file is really gone.
    m_hashEntries.remove(strRelative);
    if (pFolders)
        pFolders->insert(QFileInfo(strRelative).path());
    return true;
}

bool OutputManifest::discard(const QString &strRelative)
{
    const QMutexLocker locker(&m_mutex);
    return unchangedLocked(strRelative) && removeFile(strRelative, nullptr);
}

void OutputManifest::removeEmptyFolders(const QSet<QString> &setFolders) const
{
    // Only folders that held the files removed (and their parents), and only once nothing is
    // left in them: rmdir refuses a folder that holds anything.
    QSet<QString> setAll;
    for (QString strFolder : setFolders) {
        // Walks up each folder: "a/b/c" adds "a/b/c", "a/b" and "a", stopping at "." or an empty
        // path.
        for (; !strFolder.isEmpty() && strFolder != QLatin1String(".");
             strFolder = QFileInfo(strFolder).path())
            setAll.insert(strFolder);
    }
    QStringList listFolders(setAll.cbegin(), setAll.cend());
    // Deepest first, so that a parent is tried once its folders are gone.
    std::sort(listFolders.begin(), listFolders.end(), [](const QString &a, const QString &b) {
        return a.count(QLatin1Char('/')) > b.count(QLatin1Char('/'));
    });
    const QDir output(m_strOutput);
    for (const QString &strFolder : qAsConst(listFolders))
        output.rmdir(strFolder);
}

QStringList OutputManifest::clean()
{
    const QMutexLocker locker(&m_mutex);
    QStringList listKept;
    QSet<QString> setFolders;
    // Works on a copy of the keys, because the loop removes entries from the hash.
    const QStringList listFiles = m_hashEntries.keys();
    for (const QString &strRelative : listFiles) {
        const QFileInfo info(QDir(m_strOutput).filePath(strRelative));
        // Entries whose file is already gone are forgotten and not reported as kept.
        if (!info.exists() && !info.isSymLink()) {
            m_hashEntries.remove(strRelative);
            continue;
        }
        // Changed files, placed-only paths and failed removals are kept and reported.
        if (!unchangedLocked(strRelative) || !removeFile(strRelative, &setFolders))
            listKept.append(strRelative);
    }
    removeEmptyFolders(setFolders);
    listKept.sort();
    return listKept;
}

int OutputManifest::foreignFiles() const
{
    const QMutexLocker locker(&m_mutex);
    const QDir output(m_strOutput);
    int nForeign = 0;
    // Hidden and System are included so that dot-files and special files count too.
    QDirIterator it(m_strOutput, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString strRelative = output.relativeFilePath(it.next());
        // The manifest's name matches only at the top of the folder, and temporary names are
        // skipped wherever they are.
        if (strRelative != fileName() && !isPartial(strRelative) &&
            !m_hashEntries.contains(strRelative))
            ++nForeign;
    }
    return nForeign;
}

QList<QPair<QString, QString>> OutputManifest::displaced() const
{
    const QMutexLocker locker(&m_mutex);
    return m_listDisplaced;
}
