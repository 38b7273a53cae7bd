#pragma once

#include "RecordCount.h"

#include <QSet>
#include <QThread>

class CloudData;

/**
 * Runs one pass of the cloud library off the manager's thread: the fetch of the chosen
 * categories (ending with datasLoadFinished()) or, with m_bDownload set, the download of
 * their content (ending with downloadFinished()). Each signal is emitted once, after the
 * library has returned and before the thread's finished().
 *
 * Right after the fetch, also after a stopped one, the pass counts what the account holds
 * of its categories with the same signed-in account (heldCounts()), so that no second
 * sign-in is needed for the count; a source answers from what its fetch just saw where it
 * can.
 */
class ICloudTypeDataLoadThread : public QThread
{
    Q_OBJECT

public:
    ICloudTypeDataLoadThread(CloudData *pCloudData, QObject *parent);
    ~ICloudTypeDataLoadThread() override;

    void setCategories(QSet<int> setTypes);

    /** Translates category ids into the library's data types; unknown ids become 0. */
    static QSet<int> dataTypesOf(const QSet<int> &setCategories);
    /**
     * What @p cloud holds of @p setCategories (category ids), counted by its source (see
     * CloudData::countRecords()). The fields of other categories stay -1, also where the
     * source counted more; unknown ids count nothing.
     */
    static cloud::RecordCount countHeld(CloudData &cloud, const QSet<int> &setCategories);

    /** The counts taken right after the fetch; all -1 before it and for a download pass.
     *  Read after datasLoadFinished() (which the fetch pass emits once they are set). */
    cloud::RecordCount heldCounts() const { return m_heldCounts; }

    CloudData *m_pCloudData;
    QSet<int> m_setRecoverTypes;
    bool m_bDownload;

signals:
    void datasLoadFinished();
    void downloadFinished();

protected:
    void run() override;

private:
    cloud::RecordCount m_heldCounts;
};
