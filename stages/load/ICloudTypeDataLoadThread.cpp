#include "ICloudTypeDataLoadThread.h"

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
    const QMap<int, int> mapTypes{{2, 0}, {21, 1}, {27, 4}, {28, 4}, {29, 2}, {30, 3}, {31, 3}};
    QSet<int> setTypes;
    for (int nCategory : setCategories)
        setTypes.insert(mapTypes.value(nCategory, 0));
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
