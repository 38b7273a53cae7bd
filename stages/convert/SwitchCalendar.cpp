#include "icloudTypeDataSwitchThread.h"

#include "CCommonUtils.h"
#include "CalendarService.h"
#include "CloudData.h"
#include "MVBackup.h"
#include "MVCalendarItem.h"
#include "MVData.h"
#include "StageProgress.h"

void icloudTypeDataSwitchThread::switchCalendar()
{
    CalendarService *pService = m_pCloudData->getCalendar();
    if (!pService)
        return;
    MVData *pCalendar = m_pBackup->getCalendar();
    const QList<eventData *> listEvents = pService->getEvents();

    const int nTotal = listEvents.size();
    int nDone = 0;
    for (const eventData *pRecord : listEvents) {
        if (pRecord) {
            MVCalendarItem *pItem = MVCalendarItem::createItem();
            pItem->setAllDay(pRecord->allDay ? 1 : 0);
            const bool bShowTime = !pRecord->allDay;
            pItem->setValue(pRecord->title, 0);
            pItem->setValue(pRecord->subtitle, 1);
            pItem->setValue(
                CCommonUtils::datetimeToMinuteCheckNoYear(pRecord->startTime, bShowTime), 2);
            pItem->setSortValue(QVariant(pRecord->startTime), 2);
            pItem->setValue(CCommonUtils::datetimeToMinuteCheckNoYear(pRecord->endTime, bShowTime),
                            3);
            pItem->setSortValue(QVariant(pRecord->endTime), 3);
            pItem->setValue(pRecord->detail, 4);
            // The extra text belongs in column 10; columns 5 to 9 stay unset. Only an empty
            // text falls back, one of blanks shows as it is.
            pItem->setValue(pRecord->extra.isEmpty() ? QObject::tr("None") : pRecord->extra, 10);
            pItem->setOriginalText(pRecord->originalText);
            pItem->setSize(0);
            pCalendar->append(pItem);
        }
        ++nDone;
        StageProgress::count(QStringLiteral("Events"), nDone, nTotal);
        if (!StageProgress::parser(80 + (nDone * 20) / nTotal))
            return;
    }
}
