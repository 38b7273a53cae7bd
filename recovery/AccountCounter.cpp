#include "AccountCounter.h"

#include "Categories.h"
#include "CategoryIds.h"
#include "CloudData.h"
#include "RecoverySummary.h"

#include <QPair>
#include <QSet>

QMap<QString, int> AccountCounter::count(const QString &strCookiePath, const QString &strParam,
                                         const QString &strCaFile, const QString &strAppleId,
                                         const QString &strPassword,
                                         const QList<int> &listCategories)
{
    QMap<QString, int> mapCounts;
    CloudData cloud;
    cloud.setCoolkiePath(strCookiePath);
    cloud.setCaFile(strCaFile);
    cloud.setPrarm(strParam, nullptr, nullptr);
    if (cloud.auth(strAppleId, strPassword, nullptr) != 0 || !cloud.isSignedIn())
        return mapCounts;
    QSet<int> setTypes;
    if (listCategories.contains(CategoryIds::Contacts))
        setTypes.insert(CloudData::Contacts);
    if (listCategories.contains(CategoryIds::Photos))
        setTypes.insert(CloudData::Photos);
    if (listCategories.contains(CategoryIds::Calendar))
        setTypes.insert(CloudData::Calendar);
    if (listCategories.contains(CategoryIds::Reminders))
        setTypes.insert(CloudData::Reminders);
    if (listCategories.contains(CategoryIds::Notes))
        setTypes.insert(CloudData::Notes);
    // Counted from the raw files, not from a second fetch: cheap, and a record the reading
    // lost still counts, so the summary shows the loss.
    const cloud::RecordCount count = cloud.countRecords(setTypes);
    // Named as RecoverySummary names its rows (keys, not translated).
    const QList<QPair<QString, long long>> listCounts{
        {Categories::nameOf(CategoryIds::Contacts), count.nContacts},
        {Categories::nameOf(CategoryIds::Notes), count.nNotes},
        {QStringLiteral("note attachments"), count.nNoteAttachments},
        {Categories::nameOf(CategoryIds::Reminders), count.nReminders},
        {Categories::nameOf(CategoryIds::Calendar), count.nEvents},
        {QStringLiteral("photos (album entries)"), count.nAlbumEntries},
        {QStringLiteral("photo files"), count.nPhotoFiles}};
    for (const auto &entry : listCounts) {
        if (entry.second >= 0)
            mapCounts.insert(entry.first, int(entry.second));
        else if (entry.second == cloud::RecordCount::kNotServed)
            mapCounts.insert(entry.first, RecoverySummary::kNotServed);
    }
    cloud.logOut();
    return mapCounts;
}
