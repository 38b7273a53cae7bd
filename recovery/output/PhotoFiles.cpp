#include "PhotoFiles.h"

#include "FileFilterConfiguration.h"
#include "ItemColumns.h"
#include "MVBackup.h"
#include "MVData.h"
#include "MVFileItem.h"
#include "OutputJobs.h"
#include "OutputManifest.h"
#include "SafeFileName.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>

namespace
{
// The folder names are the same in every language: a rerun must find its own files.
const QString kDeletedFolder = QStringLiteral("photos/Recently Deleted");

// The creation time as the photo's details give it ("MM-dd-yyyy hh:mm", in UTC).
QDateTime createdOf(const MVFileItem &item)
{
    QDateTime created =
        QDateTime::fromString(item.detailInfo().createTime, QStringLiteral("MM-dd-yyyy hh:mm"));
    created.setTimeSpec(Qt::UTC);
    return created;
}

// The two halves of a Live Photo share their folder and name but for the extension.
QString pairKey(const QString &strSource)
{
    const QFileInfo info(strSource);
    return info.absolutePath() + QLatin1Char('/') + info.completeBaseName().toLower();
}

// Apple's edit files: an XML property list beside the photo it adjusts (IMG_0001.AAE beside
// IMG_0001.HEIC), or beside the original of an edited photo (IMG_O0001.AAE).
bool isSidecar(const QString &strPath)
{
    return QFileInfo(strPath).suffix().compare(QLatin1String("aae"), Qt::CaseInsensitive) == 0;
}

const QRegularExpression &originalMark()
{
    static const QRegularExpression s_pattern(QStringLiteral("^(.*_)O(\\d.*)$"),
                                              QRegularExpression::CaseInsensitiveOption);
    return s_pattern;
}

// The photo an edit file goes with: the same name, without the "O" of IMG_O0001.
QString sidecarKey(const QString &strSidecar)
{
    const QFileInfo info(strSidecar);
    QString strBase = info.completeBaseName();
    const QRegularExpressionMatch match = originalMark().match(strBase);
    if (match.hasMatch())
        strBase = match.captured(1) + match.captured(2);
    return info.absolutePath() + QLatin1Char('/') + strBase.toLower();
}

// The edit file's name beside the copy of its photo: the copy's name with the edit file's
// extension, and its "O" where it has one.
QString sidecarName(const QString &strSidecar, const QString &strPhotoCopy)
{
    const QFileInfo sidecar(strSidecar);
    QString strBase = QFileInfo(strPhotoCopy).completeBaseName();
    if (originalMark().match(sidecar.completeBaseName()).hasMatch()) {
        const int nAt = strBase.lastIndexOf(QLatin1Char('_'));
        strBase = nAt >= 0 ? strBase.left(nAt + 1) + QLatin1Char('O') + strBase.mid(nAt + 1)
                           : sidecar.completeBaseName();
    }
    return strBase + QLatin1Char('.') + sidecar.suffix();
}
} // namespace

PhotoFiles::PhotoFiles(const QString &strOutput, Folders eFolders, OutputManifest *pManifest)
    : m_strOutput(strOutput), m_eFolders(eFolders), m_pManifest(pManifest)
{
}

bool PhotoFiles::parseFolders(const QString &strName, Folders *pFolders)
{
    static const QMap<QString, Folders> s_mapNames = {{QStringLiteral("date"), ByDate},
                                                      {QStringLiteral("album"), ByAlbum},
                                                      {QStringLiteral("flat"), Flat}};
    if (!s_mapNames.contains(strName))
        return false;
    *pFolders = s_mapNames.value(strName);
    return true;
}

void PhotoFiles::plan(const MVBackup &backup)
{
    const MVData *pList = backup.getCamareRoll();
    const int nItems = pList->count(MVData::All);
    auto folderOf = [this](const MVFileItem &item) {
        if (item.isDeleted())
            return kDeletedFolder;
        switch (m_eFolders) {
        case ByAlbum:
            return QStringLiteral("photos/") +
                   common::SafeFileName::reduce(item.detailInfo().albumTitle,
                                                QStringLiteral("No Album"));
        case Flat:
            return QStringLiteral("photos");
        case ByDate:
            break;
        }
        const QDateTime created = createdOf(item);
        return created.isValid() ? created.toString(QStringLiteral("'photos/'yyyy'/'MM"))
                                 : QStringLiteral("photos/Undated");
    };
    // A picture's folder, for the video half of its Live Photo.
    QHash<QString, QString> hashPictureFolders;
    for (int i = 0; i < nItems; ++i) {
        const auto *pItem = dynamic_cast<const MVFileItem *>(pList->at(i, false));
        if (pItem && pItem->fileType() == FileFilterConfiguration::Image &&
            !pItem->filePath().isEmpty() &&
            !hashPictureFolders.contains(pairKey(pItem->filePath())))
            hashPictureFolders.insert(pairKey(pItem->filePath()), folderOf(*pItem));
    }

    QHash<QString, common::SafeFileName> hashNames; // per target folder
    QHash<QString, QString> hashPlaced;             // folder + source → relative path
    // Where each photo's copies go, for the edit files that go beside them: pictures first,
    // as a Live Photo's video shares the picture's name.
    QHash<QString, QStringList> hashPictureCopies;
    QHash<QString, QStringList> hashOtherCopies;
    const auto place = [&](const MVFileItem &item, const QString &strFolder,
                           const QString &strName) {
        const QString strSource = item.filePath();
        const QString strKey = strFolder + QLatin1Char('\n') + strSource;
        QString strRelative = hashPlaced.value(strKey);
        if (strRelative.isEmpty()) {
            strRelative = strFolder + QLatin1Char('/') + hashNames[strFolder].unique(strName);
            if (m_pManifest)
                strRelative = m_pManifest->place(strRelative);
            hashPlaced.insert(strKey, strRelative);
            // A photo of unknown date keeps its source's time, so that a rerun still knows
            // its copy; the date shown for it stays unknown.
            QDateTime created = createdOf(item);
            if (!created.isValid())
                created = QFileInfo(strSource).lastModified().toUTC();
            m_listCopies.append({strSource, strRelative, created, item.isDeleted()});
        }
        return strRelative;
    };
    QList<const MVFileItem *> listSidecars;
    for (int i = 0; i < nItems; ++i) {
        const auto *pItem = dynamic_cast<const MVFileItem *>(pList->at(i, false));
        if (!pItem || pItem->filePath().isEmpty() || !QFileInfo(pItem->filePath()).isFile())
            continue;
        const QString strSource = pItem->filePath();
        if (isSidecar(strSource)) {
            listSidecars.append(pItem);
            continue;
        }
        QString strFolder = folderOf(*pItem);
        if (pItem->fileType() == FileFilterConfiguration::Video && !pItem->isDeleted() &&
            m_eFolders == ByDate && hashPictureFolders.contains(pairKey(strSource)))
            strFolder = hashPictureFolders.value(pairKey(strSource));
        const QString strRelative = place(*pItem, strFolder, pItem->value(ItemColumns::File::Name));
        QStringList &listCopies = (pItem->fileType() == FileFilterConfiguration::Image
                                       ? hashPictureCopies
                                       : hashOtherCopies)[pairKey(strSource)];
        if (!listCopies.contains(strRelative))
            listCopies.append(strRelative);
        m_hashRecovered.insert(pItem, strRelative);
    }
    // An edit file goes beside every copy of its photo, under the copy's name; one whose photo
    // is not there goes where a photo of its own would.
    for (const MVFileItem *pItem : qAsConst(listSidecars)) {
        const QString strKey = sidecarKey(pItem->filePath());
        QStringList listCopies = hashPictureCopies.value(strKey);
        if (listCopies.isEmpty())
            listCopies = hashOtherCopies.value(strKey);
        QString strFirst;
        for (const QString &strCopy : qAsConst(listCopies)) {
            const QString strRelative =
                place(*pItem, QFileInfo(strCopy).path(), sidecarName(pItem->filePath(), strCopy));
            if (strFirst.isEmpty())
                strFirst = strRelative;
        }
        if (strFirst.isEmpty())
            strFirst = place(*pItem, folderOf(*pItem), pItem->value(ItemColumns::File::Name));
        m_hashRecovered.insert(pItem, strFirst);
    }
}

void PhotoFiles::write(OutputJobs &jobs, bool bDeleted)
{
    const QDir output(m_strOutput);
    for (const Copy &copy : qAsConst(m_listCopies)) {
        if (copy.bDeleted == bDeleted)
            jobs.copy(copy.strSource, output.filePath(copy.strRelative), copy.created,
                      [this](bool bCopied) { ++(bCopied ? m_nCopied : m_nUnchanged); });
    }
}
