#pragma once

#include <QSet>
#include <QThread>

class CloudData;
class MVBackup;

/**
 * The frame a stage thread that turns fetched data into backup items stands on: the cloud
 * object it reads, the backup it fills and the categories of the job. Both are borrowed
 * and must outlive the thread's run(); run() does nothing while either is null.
 */
class StageThread : public QThread
{
    Q_OBJECT

public:
    explicit StageThread(QObject *parent);
    ~StageThread() override;

protected:
    /** Called before start(); the thread keeps its own copy of the category set. */
    void setStageData(CloudData *pCloudData, MVBackup *pBackup, QSet<int> setTypes);
    bool hasStageData() const { return m_pCloudData && m_pBackup; }

    CloudData *m_pCloudData;
    MVBackup *m_pBackup;
    QSet<int> m_setRecoverTypes;
};
