/*
 * Lays out the camera roll's photos under the output folder and queues their copies. plan must run
 * first. It picks a folder for each item: by creation month, by album or one flat folder, with
 * deleted items kept apart. It then picks a name within that folder and records each distinct
 * source-and-folder once in m_listCopies. Every placed item is mapped to its relative path in
 * m_hashRecovered. write then gives each recorded copy to OutputJobs, and the callback's flag
 * decides whether m_nCopied or m_nUnchanged grows.
 */
#include "PhotoFiles.h"

#include "FileFilterConfiguration.h"
#include "MVBackup.h"
#include "MVData.h"
#include "MVFileItem.h"
#include "OutputJobs.h"
#include "SafeFileName.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>

namespace
{
const QString kDeletedFolder = QStringLiteral("photos/Recently Deleted");

// The creation time as the photo's details give it ("MM-dd-yyyy hh:mm", in UTC).
QDateTime createdOf(const MVFileItem &item)
{
    // A missing or differently formatted createTime gives an invalid time, which stays invalid
    // after setTimeSpec; callers test isValid.
    QDateTime created =
        QDateTime::fromString(item.detailInfo().createTime, QStringLiteral("MM-dd-yyyy hh:mm"));
    created.setTimeSpec(Qt::UTC);
    return created;
}

// The two halves of a Live Photo share their folder and name but for the extension.
QString pairKey(const QString &strSource)
{
    const QFileInfo info(strSource);
    // Only the extension is dropped and the name is lowercased, so '/r/IMG_7.HEIC' and
    // '/r/IMG_7.MOV' both give '/r/img_7'.
    return info.absolutePath() + QLatin1Char('/') + info.completeBaseName().toLower();
}
} // namespace

PhotoFiles::PhotoFiles(const QString &strOutput, Folders eFolders)
    : m_strOutput(strOutput), m_eFolders(eFolders)
{
}

bool PhotoFiles::parseFolders(const QString &strName, Folders *pFolders)
{
    static const QMap<QString, Folders> s_mapNames = {{QStringLiteral("date"), ByDate},
                                                      {QStringLiteral("album"), ByAlbum},
                                                      {QStringLiteral("flat"), Flat}};
    // Names must match exactly, case included; on an unknown name *pFolders is left unchanged.
    if (!s_mapNames.contains(strName))
        return false;
    *pFolders = s_mapNames.value(strName);
    return true;
}

void PhotoFiles::plan(const MVBackup &backup)
{
    const MVData *pList = backup.getCamareRoll();
    const int nItems = pList->count(MVData::All);
    // Deleted items are checked first, so they go to kDeletedFolder whatever the layout; ByDate
    // breaks out of the switch to the date path below.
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
    // First pass, over pictures only; the first picture seen for a pair key fixes the folder its
    // video will share.
    for (int i = 0; i < nItems; ++i) {
        const auto *pItem = dynamic_cast<const MVFileItem *>(pList->at(i, false));
        if (pItem && pItem->fileType() == FileFilterConfiguration::Image &&
            !pItem->filePath().isEmpty() &&
            !hashPictureFolders.contains(pairKey(pItem->filePath())))
            hashPictureFolders.insert(pairKey(pItem->filePath()), folderOf(*pItem));
    }

    QHash<QString, common::SafeFileName> hashNames; // per target folder
    QHash<QString, QString> hashPlaced;             // folder + source → relative path
    for (int i = 0; i < nItems; ++i) {
        const auto *pItem = dynamic_cast<const MVFileItem *>(pList->at(i, false));
        if (!pItem || pItem->filePath().isEmpty() || !QFileInfo(pItem->filePath()).isFile())
            continue;
        const QString strSource = pItem->filePath();
        QString strFolder = folderOf(*pItem);
        // In the date layout, a video whose picture was seen follows that picture's folder, so
        // both halves of a Live Photo stay together even when their times fall in different
        // months. Deleted videos keep the deleted folder.
        if (pItem->fileType() == FileFilterConfiguration::Video && !pItem->isDeleted() &&
            m_eFolders == ByDate && hashPictureFolders.contains(pairKey(strSource)))
            strFolder = hashPictureFolders.value(pairKey(strSource));
        // The newline separates folder from source, so the same source listed twice for one folder
        // is copied once and both items share the path.
        const QString strKey = strFolder + QLatin1Char('\n') + strSource;
        QString strRelative = hashPlaced.value(strKey);
        if (strRelative.isEmpty()) {
            // Each target folder keeps its own SafeFileName, so names taken in one folder do not
            // affect another; the name starts from the item's value(0).
            strRelative =
                strFolder + QLatin1Char('/') + hashNames[strFolder].unique(pItem->value(0));
            hashPlaced.insert(strKey, strRelative);
            // A photo of unknown date keeps its source's time, so that a rerun still knows
            // its copy; the date shown for it stays unknown.
            QDateTime created = createdOf(*pItem);
            if (!created.isValid())
                created = QFileInfo(strSource).lastModified().toUTC();
            m_listCopies.append({strSource, strRelative, created});
        }
        // Every placed item is mapped, duplicates included; items whose source is not an existing
        // file were skipped above and have no entry.
        m_hashRecovered.insert(pItem, strRelative);
    }
}

void PhotoFiles::write(OutputJobs &jobs)
{
    const QDir output(m_strOutput);
    // Each copy passes its creation time along with source and target joined under the output
    // folder.
    for (const Copy &copy : qAsConst(m_listCopies))
        jobs.copy(copy.strSource, output.filePath(copy.strRelative), copy.created,
                  [this](bool bCopied) { ++(bCopied ? m_nCopied : m_nUnchanged); });
}
