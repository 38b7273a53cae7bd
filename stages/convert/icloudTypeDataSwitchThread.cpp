#include "icloudTypeDataSwitchThread.h"

#include "StageProgress.h"

icloudTypeDataSwitchThread::icloudTypeDataSwitchThread(QObject *parent)
    : QThread(parent), m_pCloudData(nullptr), m_pBackup(nullptr)
{
}

icloudTypeDataSwitchThread::~icloudTypeDataSwitchThread() = default;

void icloudTypeDataSwitchThread::setSwitchData(CloudData *pCloudData, MVBackup *pBackup,
                                               QSet<int> setTypes)
{
    m_pCloudData = pCloudData;
    m_pBackup = pBackup;
    m_setRecoverTypes = setTypes;
}

void icloudTypeDataSwitchThread::run()
{
    if (!m_pCloudData || !m_pBackup)
        return;
    if (!StageProgress::parser(0))
        return;
    if (m_setRecoverTypes.contains(2))
        switchContacts();
    if (!StageProgress::parser(30))
        return;
    if (m_setRecoverTypes.contains(27))
        switchNotes();
    if (!StageProgress::parser(60))
        return;
    if (m_setRecoverTypes.contains(30))
        switchReminders();
    if (!StageProgress::parser(80))
        return;
    if (m_setRecoverTypes.contains(29))
        switchCalendar();
    StageProgress::parser(100);
}
