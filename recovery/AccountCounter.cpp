#include "AccountCounter.h"

#include "Categories.h"
#include "CategoryIds.h"
#include "RecoverySummary.h"

#include <QList>
#include <QPair>

QMap<QString, int> AccountCounter::toHeld(const cloud::RecordCount &count)
{
    // Named as RecoverySummary names its rows (keys, not translated).
    const QList<QPair<QString, long long>> listCounts{
        {Categories::nameOf(CategoryIds::Contacts), count.nContacts},
        {Categories::nameOf(CategoryIds::Notes), count.nNotes},
        {QStringLiteral("note attachments"), count.nNoteAttachments},
        {Categories::nameOf(CategoryIds::Reminders), count.nReminders},
        {Categories::nameOf(CategoryIds::Calendar), count.nEvents},
        {QStringLiteral("photos (album entries)"), count.nAlbumEntries},
        {QStringLiteral("photo files"), count.nPhotoFiles}};
    QMap<QString, int> mapCounts;
    for (const auto &entry : listCounts) {
        if (entry.second >= 0)
            mapCounts.insert(entry.first, int(entry.second));
        else if (entry.second == cloud::RecordCount::kNotServed)
            mapCounts.insert(entry.first, RecoverySummary::kNotServed);
    }
    return mapCounts;
}
