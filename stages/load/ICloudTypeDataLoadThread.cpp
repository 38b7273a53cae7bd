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

cloud::RecordCount ICloudTypeDataLoadThread::countHeld(CloudData &cloud,
                                                       const QSet<int> &setCategories)
{
    // Unlike dataTypesOf(), an unknown id counts nothing: a count says what the account
    // holds of a category the host named.
    QSet<int> setTypes;
    for (int nCategory : setCategories) {
        if (nCategory == CategoryIds::Contacts)
            setTypes.insert(CloudData::Contacts);
        else if (nCategory == CategoryIds::Photos)
            setTypes.insert(CloudData::Photos);
        else if (nCategory == CategoryIds::Notes || nCategory == CategoryIds::NotesAlias)
            setTypes.insert(CloudData::Notes);
        else if (nCategory == CategoryIds::Calendar)
            setTypes.insert(CloudData::Calendar);
        else if (nCategory == CategoryIds::Reminders || nCategory == CategoryIds::RemindersAlias)
            setTypes.insert(CloudData::Reminders);
    }
    if (setTypes.isEmpty())
        return cloud::RecordCount();
    return CloudData::onlyOf(cloud.countRecords(setTypes), setTypes);
}

void ICloudTypeDataLoadThread::run()
{
    // The network's and TLS's state of this thread goes with its work, whichever way it ends.
    struct ThreadEnd {
        ~ThreadEnd() { CloudData::releaseThreadState(); }
    } threadEnd;
    if (!m_pCloudData)
        return;
    if (m_bDownload) {
        m_pCloudData->downloadAll();
        emit downloadFinished();
        return;
    }
    m_pCloudData->loadDatas(dataTypesOf(m_setRecoverTypes));
    // Still on this thread and before the services are handed on: nothing else uses the
    // account now, and a source can answer from what its fetch just saw.
    m_heldCounts = countHeld(*m_pCloudData, m_setRecoverTypes);
    emit datasLoadFinished();
}
