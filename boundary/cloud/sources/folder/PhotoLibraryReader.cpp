#include "PhotoLibraryReader.h"

#include "CsvReader.h"
#include "ExportDates.h"
#include "PhotoExif.h"
#include "PhotoService.h"
#include "SourceContext.h"

#include <QFileInfo>
#include <QMap>

#include <memory>
#include <vector>

namespace cloud
{
namespace
{
struct DetailRow {
    bool bFavorite = false;
    bool bHidden = false;
    bool bDeleted = false;
    QDateTime created;
    QDateTime imported;
};
using DetailMap = QHash<QString, DetailRow>;
using AssetMap = QHash<QString, PhotoAsset *>;

bool readCsv(const AccountFiles &files, const QString &strFile, SourceContext &context,
             QList<QStringList> *pRows)
{
    QByteArray byteText;
    QString strError;
    if (!files.read(strFile, &byteText, &strError)) {
        context.report(
            SourceContext::IoError,
            QStringLiteral("Cannot read %1: %2").arg(files.displayName(strFile), strError));
        return false;
    }
    if (!CsvReader::isText(byteText)) {
        context.report(SourceContext::BadData,
                       QStringLiteral("Not a CSV text: %1").arg(files.displayName(strFile)));
        return false;
    }
    *pRows = CsvReader::parse(byteText);
    return true;
}

// The export writes some dates unquoted ("Sunday June 5,2022 9:02 AM GMT"), so their
// comma splits them in two and shifts the columns after them. With more fields than the
// header has, a date column whose field only reads as a date together with the next one
// takes both.
QStringList rejoinDates(const QStringList &listRow, int nColumns, const QList<int> &listDateColumns)
{
    if (listRow.size() <= nColumns)
        return listRow;
    QStringList listFixed;
    int nExtra = listRow.size() - nColumns;
    for (int nField = 0; nField < listRow.size(); ++nField) {
        const QString &strField = listRow.at(nField);
        if (nExtra > 0 && listDateColumns.contains(listFixed.size()) &&
            nField + 1 < listRow.size() && !ExportDates::photoDate(strField).isValid()) {
            const QString strJoined = strField + QLatin1Char(',') + listRow.at(nField + 1);
            if (ExportDates::photoDate(strJoined).isValid()) {
                listFixed.append(strJoined);
                ++nField;
                --nExtra;
                continue;
            }
        }
        listFixed.append(strField);
    }
    return listFixed;
}

DetailMap readDetails(const AccountFiles &files, const QString &strFile, SourceContext &context)
{
    DetailMap mapRows;
    QList<QStringList> listRows;
    if (!readCsv(files, strFile, context, &listRows))
        return mapRows;
    const QStringList listHeader = listRows.value(0);
    const int nName =
        CsvReader::column(listHeader, {QStringLiteral("imgName"), QStringLiteral("imageName")});
    if (nName < 0) {
        context.report(SourceContext::BadData,
                       QStringLiteral("No imgName column in %1").arg(files.displayName(strFile)));
        return mapRows;
    }
    const int nFavorite = CsvReader::column(listHeader, {QStringLiteral("favorite")});
    const int nHidden = CsvReader::column(listHeader, {QStringLiteral("hidden")});
    const int nDeleted = CsvReader::column(listHeader, {QStringLiteral("deleted")});
    const int nCreated = CsvReader::column(listHeader, {QStringLiteral("originalCreationDate")});
    const int nImported = CsvReader::column(listHeader, {QStringLiteral("importDate")});
    for (int i = 1; i < listRows.size(); ++i) {
        const QStringList listRow =
            rejoinDates(listRows.at(i), listHeader.size(), {nCreated, nImported});
        DetailRow row;
        row.bFavorite = ExportDates::flag(listRow.value(nFavorite));
        row.bHidden = ExportDates::flag(listRow.value(nHidden));
        row.bDeleted = ExportDates::flag(listRow.value(nDeleted));
        const QString strCreated = listRow.value(nCreated).trimmed();
        row.created = ExportDates::photoDate(strCreated);
        row.imported = ExportDates::photoDate(listRow.value(nImported));
        const QString strName = listRow.value(nName).trimmed();
        if (!strCreated.isEmpty() && !row.created.isValid())
            context.report(SourceContext::BadData,
                           QStringLiteral("%1: the creation date \"%2\" of %3 cannot be read")
                               .arg(files.displayName(strFile), strCreated.left(40), strName));
        mapRows.insert(strName, row);
    }
    return mapRows;
}

std::unique_ptr<PhotoAsset> makeAsset(const AccountFiles &files, const QString &strFile,
                                      const DetailRow *pRow)
{
    auto pAsset = std::make_unique<PhotoAsset>();
    pAsset->setFileName(QFileInfo(strFile).fileName());
    pAsset->setFileSize(files.size(strFile));
    pAsset->setSourceName(files.displayName(strFile));
    if (pRow) {
        pAsset->setFavorite(pRow->bFavorite);
        pAsset->setHidden(pRow->bHidden);
    }
    // The account's own date, else the picture's, else when it was added; else none: the
    // file's time is that of a copy (the unzipping, a download), not of the picture. The
    // file is opened only when needed.
    QDateTime dateTime = pRow ? pRow->created : QDateTime();
    PhotoAsset::DateSource eSource = PhotoAsset::DateFromDetails;
    if (!dateTime.isValid()) {
        dateTime = PhotoExif::dateTakenFromHead(files.readHead(strFile, PhotoExif::kDateHeadBytes));
        eSource = PhotoAsset::DateFromExif;
    }
    if (!dateTime.isValid() && pRow) {
        dateTime = pRow->imported;
        eSource = PhotoAsset::DateFromImport;
    }
    if (!dateTime.isValid()) {
        dateTime = QDateTime();
        eSource = PhotoAsset::DateUnknown;
    }
    pAsset->setDtCreat(dateTime);
    pAsset->setDateSource(eSource);
    return pAsset;
}
} // namespace

PhotoLibraryReader::PhotoLibraryReader(const AccountFiles &files,
                                       const QList<AccountLayout::PhotoPart> &listParts)
    : m_files(files), m_listParts(listParts)
{
}

const QString &PhotoLibraryReader::allPhotosTitle()
{
    static const QString s_title = QStringLiteral("All Photos");
    return s_title;
}

const QString &PhotoLibraryReader::recentlyDeletedTitle()
{
    static const QString s_title = QStringLiteral("Recently Deleted");
    return s_title;
}

qint64 PhotoLibraryReader::stepCount() const
{
    qint64 nSteps = 0;
    for (const AccountLayout::PhotoPart &part : m_listParts)
        nSteps += part.listPhotoFiles.size() + part.listDetailCsvs.size() +
                  part.listAlbumCsvs.size() + part.listDeletedFiles.size();
    return nSteps;
}

bool PhotoLibraryReader::read(PhotoService *pService, SourceContext &context)
{
    QList<DetailMap> listDetails;
    DetailMap mapAllDetails;
    for (const AccountLayout::PhotoPart &part : m_listParts) {
        DetailMap mapPart;
        for (const QString &strCsv : part.listDetailCsvs) {
            const DetailMap mapRows = readDetails(m_files, strCsv, context);
            for (auto it = mapRows.cbegin(); it != mapRows.cend(); ++it) {
                mapPart.insert(it.key(), it.value());
                if (!mapAllDetails.contains(it.key()))
                    mapAllDetails.insert(it.key(), it.value());
            }
            if (!context.step())
                return false;
        }
        listDetails.append(mapPart);
    }

    auto pAllPhotos = std::make_unique<PhotoAlbum>();
    pAllPhotos->setTitle(allPhotosTitle());
    auto pDeleted = std::make_unique<PhotoAlbum>();
    pDeleted->setTitle(recentlyDeletedTitle());
    QList<AssetMap> listAssetsByPart;
    AssetMap mapAllAssets;
    // The deleted photos by name: an album may still list them, and they are not missing,
    // only in Recently Deleted. They keep their place in the album too.
    AssetMap mapDeletedAssets;
    bool bGoOn = true;
    for (int nPart = 0; nPart < m_listParts.size() && bGoOn; ++nPart) {
        const AccountLayout::PhotoPart &part = m_listParts.at(nPart);
        AssetMap mapPart;
        auto addAsset = [&](const QString &strFile, bool bInDeletedFolder) {
            const QString strName = QFileInfo(strFile).fileName();
            const DetailRow *pRow = nullptr;
            if (listDetails.at(nPart).contains(strName))
                pRow = &listDetails.at(nPart).find(strName).value();
            else if (mapAllDetails.contains(strName))
                pRow = &mapAllDetails.find(strName).value();
            // Its date may come from its EXIF block: what a decoder says meanwhile names it.
            context.setCurrentFile(m_files.displayName(strFile));
            std::unique_ptr<PhotoAsset> pMade = makeAsset(m_files, strFile, pRow);
            context.setCurrentFile(QString());
            PhotoAsset *pAsset = pMade.get();
            pService->appendAsset(pMade.release());
            pAsset->setContentRef(strFile);
            if (bInDeletedFolder || (pRow && pRow->bDeleted)) {
                pDeleted->addPhoto(pAsset);
                if (!mapDeletedAssets.contains(strName))
                    mapDeletedAssets.insert(strName, pAsset);
            } else {
                pAllPhotos->addPhoto(pAsset);
                if (!mapPart.contains(strName))
                    mapPart.insert(strName, pAsset);
                if (!mapAllAssets.contains(strName))
                    mapAllAssets.insert(strName, pAsset);
            }
            return context.step();
        };
        for (const QString &strFile : part.listPhotoFiles) {
            if (!(bGoOn = addAsset(strFile, false)))
                break;
        }
        for (const QString &strFile : part.listDeletedFiles) {
            if (!bGoOn || !(bGoOn = addAsset(strFile, true)))
                break;
        }
        listAssetsByPart.append(mapPart);
    }

    pService->appendAlbum(pAllPhotos.release());
    QMap<QString, PhotoAlbum *> mapAlbums;
    std::vector<std::unique_ptr<PhotoAlbum>> listAlbums;
    for (int nPart = 0; nPart < listAssetsByPart.size() && bGoOn; ++nPart) {
        for (const QString &strCsv : m_listParts.at(nPart).listAlbumCsvs) {
            QList<QStringList> listRows;
            if (readCsv(m_files, strCsv, context, &listRows)) {
                const QString strTitle = QFileInfo(strCsv).completeBaseName();
                PhotoAlbum *pAlbum = mapAlbums.value(strTitle);
                if (!pAlbum) {
                    listAlbums.push_back(std::make_unique<PhotoAlbum>());
                    pAlbum = listAlbums.back().get();
                    pAlbum->setTitle(strTitle);
                    mapAlbums.insert(strTitle, pAlbum);
                }
                const int nName = CsvReader::column(
                    listRows.value(0), {QStringLiteral("Images"), QStringLiteral("imgName"),
                                        QStringLiteral("imageName")});
                int nUnknown = 0;
                for (int i = nName < 0 ? 0 : 1; i < listRows.size(); ++i) {
                    const QString strName = listRows.at(i).value(qMax(0, nName)).trimmed();
                    PhotoAsset *pAsset = listAssetsByPart.at(nPart).value(strName);
                    if (!pAsset)
                        pAsset = mapAllAssets.value(strName);
                    if (!pAsset)
                        pAsset = mapDeletedAssets.value(strName);
                    if (pAsset)
                        pAlbum->addPhoto(pAsset);
                    else if (!strName.isEmpty())
                        ++nUnknown;
                }
                if (nUnknown > 0)
                    context.report(SourceContext::BadData,
                                   QStringLiteral("%1 names %2 photo(s) missing from the export")
                                       .arg(m_files.displayName(strCsv))
                                       .arg(nUnknown));
            }
            if (!(bGoOn = context.step()))
                break;
        }
    }
    for (std::unique_ptr<PhotoAlbum> &pAlbum : listAlbums)
        pService->appendAlbum(pAlbum.release());
    if (!pDeleted->photos().isEmpty())
        pService->appendAlbum(pDeleted.release());
    return bGoOn;
}
} // namespace cloud
