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

bool matches(const char *pszPattern, const QString &strName)
{
    return QRegularExpression(QLatin1String(pszPattern), kNoCase).match(strName).hasMatch();
}

// Whether the root is one part given alone ("iCloud Photos", "iCloud Contacts", ...): its
// name is a part's, none of its folders is a part of another export beside it (a photo
// part's own "Photos" folder and the notes part's "Notes" folder are its insides), and it
// holds what such a part holds.
bool rootIsPart(const AccountFiles &files, const QStringList &listTops)
{
    const QString strRoot = files.root();
    const QString strName = QFileInfo(strRoot).fileName();
    const auto hasChild = [&](const char *pszPattern) {
        for (const QString &strChild : listTops) {
            if (matches(pszPattern, QFileInfo(strChild).fileName()))
                return true;
        }
        return false;
    };
    const auto onlyInside = [&](const char *pszInside) {
        for (const QString &strChild : listTops) {
            const QString strChildName = QFileInfo(strChild).fileName();
            if (matches("contact|calendar|reminder|notes|photo", strChildName) &&
                !matches(pszInside, strChildName))
                return false;
        }
        return true;
    };
    if (matches("photo", strName))
        return onlyInside("^photos$") && hasChild("^photos$|^albums$|recently ?deleted");
    if (matches("notes", strName))
        return onlyInside("^notes$") && hasChild("^notes$");
    if (matches("contact", strName))
        return onlyInside("$^") &&
               !files.filesBelow(strRoot, {QStringLiteral("vcf"), QStringLiteral("vcard")})
                    .isEmpty();
    if (matches("calendar|reminder", strName))
        return onlyInside("$^") &&
               !files.filesBelow(strRoot, {QStringLiteral("ics"), QStringLiteral("vcs")}).isEmpty();
    return false;
}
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
    layout.bRootIsPart = rootIsPart(files, listTops);
    if (listTops.size() == 1 && !isPart(listTops.first())) {
        strFolder = listTops.first();
        listTops = files.subfolders(strFolder);
    }
    for (const QString &strTop : qAsConst(listTops)) {
        const QString strName = QFileInfo(strTop).fileName();
        if (isPart(strTop))
            layout.listParts.append(strTop);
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
