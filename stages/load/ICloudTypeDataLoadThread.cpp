#include "ICloudTypeDataLoadThread.h"

#include "CategoryIds.h"
#include "CloudData.h"

#include <QMap>

ICloudTypeDataLoadThread::ICloudTypeDataLoadThread(CloudData *pCloudData, QObject *parent)
    : QThread(parent), m_pCloudData(pCloudData), m_bDownload(false)
{
}

ICloudTypeDataLoadThread::~ICloudTypeDataLoadThread() = default;

void ICloudTypeDataLoadThread::setCategories(QSet<int> setTypes)
{
    m_setRecoverTypes = setTypes;
}

QSet<int> ICloudTypeDataLoadThread::dataTypesOf(const QSet<int> &setCategories)
{
    const QMap<int, int> mapTypes{{CategoryIds::Contacts, CloudData::Contacts},
                                  {CategoryIds::Photos, CloudData::Photos},
                                  {CategoryIds::Notes, CloudData::Notes},
                                  {CategoryIds::NotesAlias, CloudData::Notes},
                                  {CategoryIds::Calendar, CloudData::Calendar},
                                  {CategoryIds::Reminders, CloudData::Reminders},
                                  {CategoryIds::RemindersAlias, CloudData::Reminders}};
    QSet<int> setTypes;
    for (int nCategory : setCategories)
        setTypes.insert(mapTypes.value(nCategory, CloudData::Contacts));
    return setTypes;
}

void ICloudTypeDataLoadThread::run()
{
    if (!m_pCloudData)
        return;
    if (m_bDownload) {
        m_pCloudData->downloadAll();
        emit downloadFinished();
        return;
    }
    m_pCloudData->loadDatas(dataTypesOf(m_setRecoverTypes));
    emit datasLoadFinished();
}
