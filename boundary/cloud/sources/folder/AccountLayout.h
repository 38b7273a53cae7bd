#pragma once

#include "AccountFiles.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace cloud
{
/**
 * Where the parts of an account export lie among its files (unpacked or in zip archives,
 * see AccountFiles). Folder names may be localised and photo parts numbered ("iCloud Photos
 * Part 1 of 2"), so folders are matched by pattern. When the root holds no part but a
 * single folder, the export is that folder (an archive of the whole export unpacks so).
 * Symbolic links are never followed: nothing outside the account is read.
 */
class AccountLayout
{
public:
    struct PhotoPart {
        QString strRoot;              // the part's folder
        QStringList listPhotoFiles;   // originals, sorted
        QStringList listDetailCsvs;   // Photo Details[-N].csv
        QStringList listAlbumCsvs;    // Albums/<album>.csv
        QStringList listDeletedFiles; // Recently Deleted/<files>
    };

    /** Lays out the account at @p strRoot: a folder or a zip archive. */
    static AccountLayout scan(const QString &strRoot);

    AccountFiles files; // every file of the account, read through this

    QStringList listVCards;     // every .vcf of the contacts folders
    QStringList listICalendars; // every .ics and .vcs (vCalendar 1.0) of the calendar folders
    QString strNotesFolder;     // the folder holding the notes' folders; empty when none
    QString strNotesDetails;    // Notes Details.csv; empty when none
    QList<PhotoPart> listPhotoParts;

    QStringList listParts; // the folders read as parts of the export
    // The root is itself one part of an export (its name is a part's, and it holds what that
    // part holds rather than parts): given its parent, the whole export would be read.
    bool bRootIsPart = false;
};
} // namespace cloud
