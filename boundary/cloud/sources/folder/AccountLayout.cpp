#include "AccountLayout.h"

#include <QCollator>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>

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

QStringList subfolders(const QString &strFolder)
{
    QStringList listFolders;
    const QFileInfoList listInfos = QDir(strFolder).entryInfoList(
        QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name);
    for (const QFileInfo &info : listInfos)
        listFolders.append(info.absoluteFilePath());
    return listFolders;
}

QString childMatching(const QString &strFolder, const QRegularExpression &pattern)
{
    for (const QString &strChild : subfolders(strFolder)) {
        if (pattern.match(QFileInfo(strChild).fileName()).hasMatch())
            return strChild;
    }
    return QString();
}

const QRegularExpression::PatternOption kNoCase = QRegularExpression::CaseInsensitiveOption;
} // namespace

QStringList AccountLayout::filesBelow(const QString &strFolder, const QStringList &listSuffixes)
{
    QStringList listFiles;
    QDirIterator it(strFolder, QDir::Files | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        if (listSuffixes.contains(it.fileInfo().suffix().toLower()))
            listFiles.append(it.filePath());
    }
    sortNaturally(listFiles);
    return listFiles;
}

QStringList AccountLayout::filesIn(const QString &strFolder)
{
    QStringList listFiles;
    const QFileInfoList listInfos = QDir(strFolder).entryInfoList(QDir::Files | QDir::NoSymLinks);
    for (const QFileInfo &info : listInfos)
        listFiles.append(info.absoluteFilePath());
    sortNaturally(listFiles);
    return listFiles;
}

AccountLayout AccountLayout::scan(const QString &strFolder)
{
    static const QRegularExpression s_contacts(QStringLiteral("contact"), kNoCase);
    static const QRegularExpression s_calendars(QStringLiteral("calendar|reminder"), kNoCase);
    static const QRegularExpression s_notes(QStringLiteral("notes"), kNoCase);
    static const QRegularExpression s_photos(QStringLiteral("photo"), kNoCase);
    static const QRegularExpression s_photosChild(QStringLiteral("^photos$"), kNoCase);
    static const QRegularExpression s_albums(QStringLiteral("^albums$"), kNoCase);
    static const QRegularExpression s_deleted(QStringLiteral("recently ?deleted"), kNoCase);
    static const QRegularExpression s_details(QStringLiteral("^photo ?details.*\\.csv$"), kNoCase);
    static const QRegularExpression s_notesDetails(QStringLiteral("^notes ?details.*\\.csv$"),
                                                   kNoCase);

    AccountLayout layout;
    for (const QString &strTop : subfolders(strFolder)) {
        const QString strName = QFileInfo(strTop).fileName();
        if (s_photos.match(strName).hasMatch()) {
            PhotoPart part;
            part.strRoot = strTop;
            QString strPhotos = childMatching(strTop, s_photosChild);
            if (strPhotos.isEmpty())
                strPhotos = strTop;
            for (const QString &strFile : filesIn(strPhotos)) {
                const QString strFileName = QFileInfo(strFile).fileName();
                if (s_details.match(strFileName).hasMatch())
                    part.listDetailCsvs.append(strFile);
                else if (QFileInfo(strFile).suffix().compare(QLatin1String("csv"),
                                                             Qt::CaseInsensitive) != 0)
                    part.listPhotoFiles.append(strFile);
            }
            const QString strAlbums = childMatching(strTop, s_albums);
            if (!strAlbums.isEmpty())
                part.listAlbumCsvs = filesBelow(strAlbums, {QStringLiteral("csv")});
            const QString strDeleted = childMatching(strTop, s_deleted);
            if (!strDeleted.isEmpty())
                part.listDeletedFiles = filesIn(strDeleted);
            layout.listPhotoParts.append(part);
        } else if (s_notes.match(strName).hasMatch()) {
            const QString strInner = childMatching(strTop, s_notes);
            layout.strNotesFolder = strInner.isEmpty() ? strTop : strInner;
            for (const QString &strFile : filesIn(strTop)) {
                if (s_notesDetails.match(QFileInfo(strFile).fileName()).hasMatch())
                    layout.strNotesDetails = strFile;
            }
        } else if (s_contacts.match(strName).hasMatch()) {
            layout.listVCards +=
                filesBelow(strTop, {QStringLiteral("vcf"), QStringLiteral("vcard")});
        } else if (s_calendars.match(strName).hasMatch()) {
            layout.listICalendars +=
                filesBelow(strTop, {QStringLiteral("ics"), QStringLiteral("vcs")});
        }
    }
    return layout;
}
} // namespace cloud
