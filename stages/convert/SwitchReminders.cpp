#include "icloudTypeDataSwitchThread.h"

#include "CCommonUtils.h"
#include "CloudData.h"
#include "ItemColumns.h"
#include "MVBackup.h"
#include "MVData.h"
#include "MVReminderItem.h"
#include "ReminderService.h"
#include "StageProgress.h"

void icloudTypeDataSwitchThread::switchReminders()
{
    ReminderService *pService = m_pCloudData->getReminder();
    if (!pService)
        return;
    MVData *pReminders = m_pBackup->getReminder();
    const QList<ReminderList *> listLists = pService->reminders();

    // The band is shared by all lists, so the total is known before the first item.
    int nTotal = 0;
    for (const ReminderList *pList : listLists) {
        if (pList)
            nTotal += pList->items.size();
    }

    int nDone = 0;
    for (const ReminderList *pList : listLists) {
        if (!pList)
            continue;
        for (const reminder *pRecord : pList->items) {
            if (pRecord) {
                MVReminderItem *pItem = MVReminderItem::createItem();
                // The deleted mark comes before any column.
                if (pRecord->deleted)
                    pItem->setDeleted(true, 1);
                pItem->setValue(pRecord->title, ItemColumns::Reminder::Title);
                pItem->setValue(pRecord->textList.join(QLatin1Char(';')),
                                ItemColumns::Reminder::Tags);
                pItem->setValue(QLatin1String(""), ItemColumns::Reminder::Reserved);
                pItem->setSortValue(QVariant(0), ItemColumns::Reminder::Reserved);
                pItem->setValue(CCommonUtils::datetimeToMinute(pRecord->date, true),
                                ItemColumns::Reminder::Date);
                pItem->setSortValue(QVariant(pRecord->date), ItemColumns::Reminder::Date);
                pItem->setValue(pRecord->completed ? tr("Completed") : tr("Uncompleted"),
                                ItemColumns::Reminder::State);
                pItem->setCompleted(pRecord->completed);
                pItem->setCompletedDate(pRecord->completedDate);
                pItem->setPriority(pRecord->priority);
                pItem->setFlagged(pRecord->flagged);
                pItem->setUid(pRecord->id);
                pItem->setParentUid(pRecord->parentId);
                pItem->setValue(pRecord->content, ItemColumns::Reminder::Notes);
                pItem->setValue(pList->title, ItemColumns::Reminder::List);
                pItem->setOriginalText(pRecord->originalText);
                pItem->setSize(0);
                pReminders->append(pItem);
            }
            ++nDone;
            StageProgress::count(QStringLiteral("Reminders"), nDone, nTotal);
            if (!StageProgress::parser(60 + (nDone * 20) / nTotal))
                return;
        }
    }
}
