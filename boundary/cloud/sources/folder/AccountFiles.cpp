#include "AccountFiles.h"

#include "ZipArchive.h"

#include <QCollator>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>

#include <algorithm>

namespace cloud
{
namespace
{
void sortNaturally(QStringList &listPaths)
{
    QCollator collator;
    collator.setNumericMode(true);
    std::sort(listPaths.begin(), listPaths.end(), [&collator](const QString &a, const QString &b) {
        return collator.compare(a, b) < 0;
    });
}

QString parentOf(const QString &strPath)
{
    return strPath.left(strPath.lastIndexOf(QLatin1Char('/')));
}

bool isZipName(const QString &strPath)
{
    return strPath.endsWith(QLatin1String(".zip"), Qt::CaseInsensitive);
}

const QString kMacMetadata = QStringLiteral("__MACOSX");

/** The folders of an entry's name, without empty and "." parts; empty when the name is
 *  not to be used (*pUnsafe set when it climbs out of its folder). */
QStringList entryParts(const QString &strName, bool *pUnsafe)
{
    *pUnsafe = false;
    QStringList listParts;
    const QStringList listRaw = QString(strName)
                                    .replace(QLatin1Char('\\'), QLatin1Char('/'))
                                    .split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString &strPart : listRaw) {
        if (strPart == QLatin1String("."))
            continue;
        if (strPart == QLatin1String("..")) {
            *pUnsafe = true;
            return QStringList();
        }
        // Resource forks, .DS_Store and other hidden files are the archiver's, not the
        // account's.
        if (strPart.startsWith(QLatin1Char('.')) || strPart == kMacMetadata)
            return QStringList();
        listParts.append(strPart);
    }
    return listParts;
}
} // namespace

AccountFiles AccountFiles::scan(const QString &strRoot)
{
    AccountFiles files;
    // Absolute, so that a path made absolute elsewhere (QFileInfo::absolutePath()) still names
    // a file of the account.
    files.m_strRoot = QDir::cleanPath(QFileInfo(strRoot).absoluteFilePath());
    const QFileInfo info(files.m_strRoot);
    if (info.isDir())
        files.addPlainTree(files.m_strRoot);
    else if (info.isFile())
        files.addArchive(files.m_strRoot, files.m_strRoot, true);
    files.sortListings();
    return files;
}

void AccountFiles::addPlainTree(const QString &strFolder)
{
    QStringList listArchives;
    QDirIterator it(strFolder, QDir::Files | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString strPath = it.next();
        if (strPath.contains(QLatin1Char('/') + kMacMetadata + QLatin1Char('/')))
            continue;
        if (isZipName(strPath) && ZipArchive::looksLikeZip(strPath)) {
            listArchives.append(strPath);
            continue;
        }
        File file;
        file.nSize = it.fileInfo().size();
        file.modified = it.fileInfo().lastModified();
        addFile(strPath, file);
    }
    // Plain files first, so that a file present unpacked is read from where it lies.
    sortNaturally(listArchives);
    for (const QString &strArchive : qAsConst(listArchives))
        addArchive(strArchive, parentOf(strArchive), false);
}

void AccountFiles::addArchive(const QString &strArchive, const QString &strPlace, bool bIsRoot)
{
    auto pArchive = std::make_shared<ZipArchive>();
    QString strError;
    if (!pArchive->open(strArchive, &strError)) {
        // Without its directory at the end, an archive was most often cut short on its way.
        m_listProblems.append(
            QStringLiteral("%1: cannot be read as a zip archive (%2); if it was downloaded, it "
                           "may be incomplete: download it again")
                .arg(strArchive, strError));
        return;
    }
    if (!pArchive->salvaged().isEmpty())
        m_listProblems.append(QStringLiteral("%1: incomplete, its directory is missing (%2); "
                                             "the %3 entries before the damage are read, the "
                                             "rest is lost: download it again")
                                  .arg(strArchive, pArchive->salvaged())
                                  .arg(pArchive->entries().size()));
    struct Placed {
        QStringList listParts;
        const ZipArchive::Entry *pEntry;
    };
    QList<Placed> listPlaced;
    QSet<QString> setTops;
    bool bLooseFiles = false;
    for (const ZipArchive::Entry &entry : pArchive->entries()) {
        if (entry.bFolder || entry.bLink)
            continue;
        bool bUnsafe = false;
        const QStringList listParts = entryParts(entry.strName, &bUnsafe);
        if (bUnsafe)
            m_listProblems.append(
                QStringLiteral("%1: %2: left out, its name leads out of the archive's folder")
                    .arg(strArchive, entry.strName.left(200)));
        if (listParts.isEmpty())
            continue;
        setTops.insert(listParts.first());
        bLooseFiles = bLooseFiles || listParts.size() == 1;
        listPlaced.append({listParts, &entry});
    }
    // Unpacked beside itself: an archive with one top folder puts that folder there; any
    // other gets a folder of its own name.
    QString strBase = strPlace;
    if (!bIsRoot && (bLooseFiles || setTops.size() > 1))
        strBase = strPlace + QLatin1Char('/') + QFileInfo(strArchive).completeBaseName();

    const int nArchive = m_listArchives.size();
    m_listArchives.append(pArchive);
    for (const Placed &placed : qAsConst(listPlaced)) {
        const QString strEntry = placed.listParts.join(QLatin1Char('/'));
        const QString strPath = strBase + QLatin1Char('/') + strEntry;
        if (placed.pEntry->bEncrypted) {
            m_listProblems.append(
                QStringLiteral("%1: %2: encrypted, not read").arg(strArchive, strEntry));
            continue;
        }
        if (isZipName(strPath)) {
            m_listProblems.append(QStringLiteral("%1: %2: an archive inside the archive is not "
                                                 "read; unpack %1 first")
                                      .arg(strArchive, strEntry));
            continue;
        }
        if (m_hashFiles.contains(strPath))
            continue;
        File file;
        file.nArchive = nArchive;
        file.nIndex = placed.pEntry->nIndex;
        file.strEntry = strEntry;
        file.nSize = placed.pEntry->nSize;
        file.modified = placed.pEntry->modified;
        addFile(strPath, file);
    }
}

void AccountFiles::addFile(const QString &strPath, const File &file)
{
    m_hashFiles.insert(strPath, file);
    QString strFolder = parentOf(strPath);
    m_hashFilesIn[strFolder].append(strPath);
    // Make every folder between the file and the root known to its parent.
    while (strFolder.size() > m_strRoot.size() && strFolder.startsWith(m_strRoot)) {
        const QString strParent = parentOf(strFolder);
        QStringList &listFolders = m_hashFoldersIn[strParent];
        if (listFolders.contains(strFolder))
            break;
        listFolders.append(strFolder);
        strFolder = strParent;
    }
}

void AccountFiles::sortListings()
{
    for (QStringList &listFiles : m_hashFilesIn)
        sortNaturally(listFiles);
    for (QStringList &listFolders : m_hashFoldersIn)
        sortNaturally(listFolders);
}

bool AccountFiles::isArchived(const QString &strPath) const
{
    return m_hashFiles.value(strPath).nArchive >= 0;
}

QString AccountFiles::archiveOf(const QString &strPath) const
{
    const int nArchive = m_hashFiles.value(strPath).nArchive;
    return nArchive >= 0 ? m_listArchives.at(nArchive)->path() : QString();
}

QString AccountFiles::displayName(const QString &strPath) const
{
    const auto it = m_hashFiles.constFind(strPath);
    if (it == m_hashFiles.cend() || it->nArchive < 0)
        return strPath;
    return m_listArchives.at(it->nArchive)->path() + QStringLiteral(": ") + it->strEntry;
}

QStringList AccountFiles::subfolders(const QString &strFolder) const
{
    return m_hashFoldersIn.value(strFolder);
}

QStringList AccountFiles::filesIn(const QString &strFolder) const
{
    return m_hashFilesIn.value(strFolder);
}

QStringList AccountFiles::filesBelow(const QString &strFolder,
                                     const QStringList &listSuffixes) const
{
    const QString strPrefix = strFolder + QLatin1Char('/');
    QStringList listFiles;
    for (auto it = m_hashFiles.cbegin(); it != m_hashFiles.cend(); ++it) {
        const QString &strPath = it.key();
        if (!strPath.startsWith(strPrefix))
            continue;
        const int nDot = strPath.lastIndexOf(QLatin1Char('.'));
        if (nDot > strPath.lastIndexOf(QLatin1Char('/')) &&
            listSuffixes.contains(strPath.mid(nDot + 1).toLower()))
            listFiles.append(strPath);
    }
    sortNaturally(listFiles);
    return listFiles;
}

qint64 AccountFiles::size(const QString &strPath) const
{
    return m_hashFiles.value(strPath).nSize;
}

QDateTime AccountFiles::lastModified(const QString &strPath) const
{
    return m_hashFiles.value(strPath).modified;
}

bool AccountFiles::read(const QString &strPath, QByteArray *pBytes, QString *pError,
                        qint64 nMaxBytes) const
{
    pBytes->clear();
    const auto it = m_hashFiles.constFind(strPath);
    if (it == m_hashFiles.cend()) {
        if (pError)
            *pError = QStringLiteral("not a file of the account");
        return false;
    }
    if (it->nArchive >= 0)
        return m_listArchives.at(it->nArchive)->read(it->nIndex, nMaxBytes, pBytes, pError);
    QFile file(strPath);
    if (!file.open(QIODevice::ReadOnly)) {
        if (pError)
            *pError = file.errorString();
        return false;
    }
    if (file.size() > nMaxBytes) {
        if (pError)
            *pError = QStringLiteral("larger than %1 bytes").arg(nMaxBytes);
        return false;
    }
    *pBytes = file.readAll();
    return true;
}

QByteArray AccountFiles::readHead(const QString &strPath, qint64 nBytes) const
{
    const auto it = m_hashFiles.constFind(strPath);
    if (it == m_hashFiles.cend())
        return QByteArray();
    if (it->nArchive >= 0)
        return m_listArchives.at(it->nArchive)->readHead(it->nIndex, nBytes);
    QFile file(strPath);
    return file.open(QIODevice::ReadOnly) ? file.read(nBytes) : QByteArray();
}

bool AccountFiles::extract(const QString &strPath, const QString &strTarget,
                           const std::function<bool(qint64)> &chunkDone, QString *pError,
                           bool *pStopped) const
{
    if (pStopped)
        *pStopped = false;
    const auto it = m_hashFiles.constFind(strPath);
    if (it == m_hashFiles.cend() || it->nArchive < 0) {
        if (pError)
            *pError = QStringLiteral("not an archived file of the account");
        return false;
    }
    if (!QDir().mkpath(QFileInfo(strTarget).absolutePath())) {
        if (pError)
            *pError = QStringLiteral("cannot make the folder of %1").arg(strTarget);
        return false;
    }
    // Not committed unless whole: a stop or a damaged entry leaves no file behind.
    QSaveFile file(strTarget);
    if (!file.open(QIODevice::WriteOnly)) {
        if (pError)
            *pError = file.errorString();
        return false;
    }
    if (!m_listArchives.at(it->nArchive)->copyTo(it->nIndex, &file, chunkDone, pError, pStopped)) {
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        if (pError)
            *pError = file.errorString();
        return false;
    }
    return true;
}
} // namespace cloud
