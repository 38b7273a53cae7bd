#include "AccountCounter.h"

#include "CalendarService.h"
#include "CloudData.h"
#include "ContactService.h"
#include "NoteService.h"
#include "PhotoService.h"
#include "ReminderService.h"

#include <QLoggingCategory>
#include <QSet>

QMap<QString, int> AccountCounter::count(const QString &strCookiePath, const QString &strParam,
                                         const QString &strAppleId, const QString &strPassword,
                                         const QList<int> &listCategories)
{
    QMap<QString, int> mapCounts;
    CloudData cloud;
    cloud.setCoolkiePath(strCookiePath);
    cloud.setPrarm(strParam, nullptr, nullptr);
    if (cloud.auth(strAppleId, strPassword, nullptr) != 0 || !cloud.isSignedIn())
        return mapCounts;
    QSet<int> setTypes;
    if (listCategories.contains(2))
        setTypes.insert(CloudData::Contacts);
    if (listCategories.contains(21))
        setTypes.insert(CloudData::Photos);
    if (listCategories.contains(29))
        setTypes.insert(CloudData::Calendar);
    if (listCategories.contains(30))
        setTypes.insert(CloudData::Reminders);
    if (listCategories.contains(27))
        setTypes.insert(CloudData::Notes);
    // The job has reported every damaged file already.
    QLoggingCategory::setFilterRules(QStringLiteral("icloud.cloud.warning=false"));
    cloud.loadDatas(setTypes);
    QLoggingCategory::setFilterRules(QString());

    if (const ContactService *pContacts = cloud.getContacts())
        mapCounts.insert(QStringLiteral("contacts"), pContacts->getContacts().size());
    if (const NoteService *pNotes = cloud.getNote()) {
        int nAttachments = 0;
        for (const note *pNote : pNotes->notes())
            nAttachments += pNote->attachments.size();
        mapCounts.insert(QStringLiteral("notes"), pNotes->notes().size());
        mapCounts.insert(QStringLiteral("note attachments"), nAttachments);
    }
    if (const ReminderService *pReminders = cloud.getReminder()) {
        int nReminders = 0;
        for (const ReminderList *pList : pReminders->reminders())
            nReminders += pList->items.size();
        mapCounts.insert(QStringLiteral("reminders"), nReminders);
    }
    if (const CalendarService *pCalendar = cloud.getCalendar())
        mapCounts.insert(QStringLiteral("calendar"), pCalendar->getEvents().size());
    if (const PhotoService *pPhotos = cloud.getPhotos()) {
        int nEntries = 0;
        for (const PhotoAlbum *pAlbum : pPhotos->albums())
            nEntries += pAlbum->photos().size();
        mapCounts.insert(QStringLiteral("photos (album entries)"), nEntries);
        mapCounts.insert(QStringLiteral("photo files"), pPhotos->assets().size());
    }
    cloud.logOut();
    return mapCounts;
}
