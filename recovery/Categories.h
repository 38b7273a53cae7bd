#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

/**
 * The categories the host recovers, in one table: the manager's id, the name the user knows
 * (on the command line and in the summary), the JSON list it is written to, and whether its
 * items are final once converted (then its files are written while the job downloads the
 * rest). The names are what the command line takes (-c photos) and the keys of the summary,
 * its JSON and the report's views: they are not translated.
 */
class Categories
{
public:
    struct Entry {
        int nId;
        const char *pszName;
        const char *pszList;
        bool bSettledAfterConversion;
    };

    /** Every category, in the order the command line names them and the lists are written. */
    static const QVector<Entry> &all();
    /** The entry of a manager id; null for an id the host does not recover. */
    static const Entry *find(int nId);

    /** The user's names ("contacts", "notes", ...), in table order. */
    static QStringList names();
    /** The id of a user's name (any case); -1 for none. */
    static int idOf(const QString &strName);
    /** The user's name of an id; empty for none. */
    static QString nameOf(int nId);
    /** The file name of an id's JSON list ("contacts.json"); empty for none. */
    static QString listOf(int nId);
    /** The list of the notes' attachments, written with the notes. */
    static QString noteAttachmentsList();

    /** Whether the items of a category are final once converted: the later stages of a job
     *  only make files available and add the note attachments and the photos. */
    static bool isSettledAfterConversion(int nId);
    /** The categories of a set whose items are final once converted. */
    static QSet<int> settledOf(const QSet<int> &setCategories);
};
