#include "AccountLayout.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace cloud
{
namespace
{
QString childMatching(const AccountFiles &files, const QString &strFolder,
                      const QRegularExpression &pattern)
{
    for (const QString &strChild : files.subfolders(strFolder)) {
        if (pattern.match(QFileInfo(strChild).fileName()).hasMatch())
            return strChild;
    }
    return QString();
}

const QRegularExpression::PatternOption kNoCase = QRegularExpression::CaseInsensitiveOption;
} // namespace

AccountLayout AccountLayout::scan(const QString &strRoot)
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
    layout.files = AccountFiles::scan(strRoot);
    const AccountFiles &files = layout.files;
    const auto isPart = [&](const QString &strFolder) {
        const QString strName = QFileInfo(strFolder).fileName();
        for (const QRegularExpression *pPattern :
             {&s_contacts, &s_calendars, &s_notes, &s_photos}) {
            if (pPattern->match(strName).hasMatch())
                return true;
        }
        return false;
    };
    QString strFolder = files.root();
    QStringList listTops = files.subfolders(strFolder);
    if (listTops.size() == 1 && !isPart(listTops.first())) {
        strFolder = listTops.first();
        listTops = files.subfolders(strFolder);
    }
    for (const QString &strTop : qAsConst(listTops)) {
        const QString strName = QFileInfo(strTop).fileName();
        if (s_photos.match(strName).hasMatch()) {
            PhotoPart part;
            part.strRoot = strTop;
            QString strPhotos = childMatching(files, strTop, s_photosChild);
            if (strPhotos.isEmpty())
                strPhotos = strTop;
            for (const QString &strFile : files.filesIn(strPhotos)) {
                const QString strFileName = QFileInfo(strFile).fileName();
                if (s_details.match(strFileName).hasMatch())
                    part.listDetailCsvs.append(strFile);
                else if (QFileInfo(strFile).suffix().compare(QLatin1String("csv"),
                                                             Qt::CaseInsensitive) != 0)
                    part.listPhotoFiles.append(strFile);
            }
            const QString strAlbums = childMatching(files, strTop, s_albums);
            if (!strAlbums.isEmpty())
                part.listAlbumCsvs = files.filesBelow(strAlbums, {QStringLiteral("csv")});
            const QString strDeleted = childMatching(files, strTop, s_deleted);
            if (!strDeleted.isEmpty())
                part.listDeletedFiles = files.filesIn(strDeleted);
            layout.listPhotoParts.append(part);
        } else if (s_notes.match(strName).hasMatch()) {
            const QString strInner = childMatching(files, strTop, s_notes);
            layout.strNotesFolder = strInner.isEmpty() ? strTop : strInner;
            for (const QString &strFile : files.filesIn(strTop)) {
                if (s_notesDetails.match(QFileInfo(strFile).fileName()).hasMatch())
                    layout.strNotesDetails = strFile;
            }
        } else if (s_contacts.match(strName).hasMatch()) {
            layout.listVCards +=
                files.filesBelow(strTop, {QStringLiteral("vcf"), QStringLiteral("vcard")});
        } else if (s_calendars.match(strName).hasMatch()) {
            layout.listICalendars +=
                files.filesBelow(strTop, {QStringLiteral("ics"), QStringLiteral("vcs")});
        }
    }
    return layout;
}
} // namespace cloud
