#include "icloudTypeDataSwitchThread.h"

#include "CCommonUtils.h"
#include "CalendarService.h"
#include "CloudData.h"
#include "ItemColumns.h"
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
            pItem->setValue(pRecord->title, ItemColumns::Event::Title);
            pItem->setValue(pRecord->subtitle, ItemColumns::Event::Location);
            pItem->setValue(
                CCommonUtils::datetimeToMinuteCheckNoYear(pRecord->startTime, bShowTime),
                ItemColumns::Event::Start);
            pItem->setSortValue(QVariant(pRecord->startTime), ItemColumns::Event::Start);
            pItem->setValue(CCommonUtils::datetimeToMinuteCheckNoYear(pRecord->endTime, bShowTime),
                            ItemColumns::Event::End);
            pItem->setSortValue(QVariant(pRecord->endTime), ItemColumns::Event::End);
            pItem->setValue(pRecord->detail, ItemColumns::Event::Description);
            // The extra text belongs in the calendar column; the columns before it stay unset. Only
            // an empty text falls back, one of blanks shows as it is.
            pItem->setValue(pRecord->extra.isEmpty() ? QObject::tr("None") : pRecord->extra,
                            ItemColumns::Event::Calendar);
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
