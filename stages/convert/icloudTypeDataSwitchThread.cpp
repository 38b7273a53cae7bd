#include "icloudTypeDataSwitchThread.h"

#include "CategoryIds.h"
#include "StageProgress.h"

icloudTypeDataSwitchThread::icloudTypeDataSwitchThread(QObject *parent) : StageThread(parent) {}

icloudTypeDataSwitchThread::~icloudTypeDataSwitchThread() = default;

void icloudTypeDataSwitchThread::setSwitchData(CloudData *pCloudData, MVBackup *pBackup,
                                               QSet<int> setTypes)
{
    setStageData(pCloudData, pBackup, std::move(setTypes));
}

void icloudTypeDataSwitchThread::run()
{
    if (!hasStageData())
        return;
    StageProgress::count(QString(), 0, 0);
    if (!StageProgress::parser(0))
        return;
    if (m_setRecoverTypes.contains(CategoryIds::Contacts))
        switchContacts();
    if (!StageProgress::parser(30))
        return;
    if (m_setRecoverTypes.contains(CategoryIds::Notes))
        switchNotes();
    if (!StageProgress::parser(60))
        return;
    if (m_setRecoverTypes.contains(CategoryIds::Reminders))
        switchReminders();
    if (!StageProgress::parser(80))
        return;
    if (m_setRecoverTypes.contains(CategoryIds::Calendar))
        switchCalendar();
    StageProgress::parser(100);
}
