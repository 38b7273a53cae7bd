#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace cloud
{
/**
 * Where the parts of an account export lie inside an account folder. Folder names may be
 * localised and photo parts numbered ("iCloud Photos Part 1 of 2"), so folders are matched
 * by pattern. Symbolic links are never followed: nothing outside the folder is read.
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

    static AccountLayout scan(const QString &strFolder);

    QStringList listVCards;     // every .vcf of the contacts folders
    QStringList listICalendars; // every .ics and .vcs (vCalendar 1.0) of the calendar folders
    QString strNotesFolder;     // the folder holding the notes' folders; empty when none
    QString strNotesDetails;    // Notes Details.csv; empty when none
    QList<PhotoPart> listPhotoParts;

    /** Files below @p strFolder with one of the suffixes (lower case, no dot), sorted. */
    static QStringList filesBelow(const QString &strFolder, const QStringList &listSuffixes);
    /** The plain files directly in @p strFolder, sorted; hidden files left out. */
    static QStringList filesIn(const QString &strFolder);
};
} // namespace cloud
