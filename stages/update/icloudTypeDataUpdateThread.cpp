/*
 * Sets up and drives the update stage thread. It fixes the worker count, then runs note
 * attachments and photos in turn between progress reports at 0, 5, 50, 95 and 100. Once a report
 * answers false, it only keeps the deleted items.
 */
#include "icloudTypeDataUpdateThread.h"

#include "CategoryIds.h"
#include "StageProgress.h"

namespace
{
// More would only hold more decoded pictures at once.
const int kMaxWorkers = 64;
} // namespace

icloudTypeDataUpdateThread::icloudTypeDataUpdateThread(QObject *parent)
    : StageThread(parent), m_nWorkers(defaultWorkers()), m_nPrepared(0)
{
}

icloudTypeDataUpdateThread::~icloudTypeDataUpdateThread() = default;

void icloudTypeDataUpdateThread::setParams(CloudData *pCloudData, MVBackup *pBackup,
                                           QSet<int> setTypes)
{
    setStageData(pCloudData, pBackup, std::move(setTypes));
}

int icloudTypeDataUpdateThread::defaultWorkers()
{
    // Worked out once per process. For example, the variable set to 200 gives 64, and an unset
    // value or 0 gives the ideal thread count, bounded to at least 1.
    static const int s_nWorkers = [] {
        bool bOk = false;
        const int nSet = qEnvironmentVariableIntValue("ICLOUD_RECOVER_UPDATE_WORKERS", &bOk);
        const int nWorkers = bOk && nSet > 0 ? nSet : QThread::idealThreadCount();
        return qBound(1, nWorkers, kMaxWorkers);
    }();
    return s_nWorkers;
}

void icloudTypeDataUpdateThread::setWorkers(int nWorkers)
{
    // Zero or a negative value falls back to the default, and 100 becomes 64.
    m_nWorkers = nWorkers < 1 ? defaultWorkers() : qMin(nWorkers, kMaxWorkers);
}

void icloudTypeDataUpdateThread::keepDeleted()
{
    if (!hasStageData())
        return;
    if (m_setRecoverTypes.contains(CategoryIds::Notes))
        updateNoteAttachments(true);
    if (m_setRecoverTypes.contains(CategoryIds::Photos))
        updatePhotos(true);
}

void icloudTypeDataUpdateThread::run()
{
    if (!hasStageData())
        return;
    m_nPrepared = 0;
    StageProgress::count(QString(), 0, 0);
    if (!StageProgress::update(0) || !StageProgress::update(5)) {
        keepDeleted();
        return;
    }
    if (m_setRecoverTypes.contains(CategoryIds::Notes))
        updateNoteAttachments(false);
    // Notes are already done here, so a stop only keeps the deleted photos, without thumbnails.
    if (!StageProgress::update(50)) {
        if (m_setRecoverTypes.contains(CategoryIds::Photos))
            updatePhotos(true);
        return;
    }
    if (m_setRecoverTypes.contains(CategoryIds::Photos))
        updatePhotos(false);
    if (!StageProgress::update(95))
        return;
    StageProgress::update(100);
}
