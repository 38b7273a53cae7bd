#pragma once

#include <QSet>
#include <QThread>

class CloudData;

/**
 * Runs one pass of the cloud library off the manager's thread: the fetch of the chosen
 * categories (ending with datasLoadFinished()) or, with m_bDownload set, the download of
 * their content (ending with downloadFinished()). Each signal is emitted once, after the
 * library has returned and before the thread's finished().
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

    CloudData *m_pCloudData;
    QSet<int> m_setRecoverTypes;
    bool m_bDownload;

signals:
    void datasLoadFinished();
    void downloadFinished();

protected:
    void run() override;
};
