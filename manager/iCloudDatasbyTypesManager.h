#pragma once

#include "icloudtypedatas_export.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <atomic>

class CloudData;
class ICloudTypeDataLoadThread;
class MVBackup;
class iCloudDataProgress;
class icloudTypeDataSwitchThread;
class icloudTypeDataUpdateThread;

/**
 * Recovers the data of one iCloud account into a backup, category by category.
 *
 * A process-wide singleton (instance()), created on the host's thread; its slots and
 * signals run there. A job (startParseriCloud()) runs four stages one after the other,
 * each on a thread of its own: fetch, conversion, download, update. The host follows it
 * through progress(), isLoading() and the three signals, and may pause, resume and stop it.
 *
 * Category ids: 2 contacts, 21 photos, 27 notes, 29 calendar, 30 reminders.
 */
class ICLOUDTYPEDATAS_EXPORT iCloudDatasbyTypesManager : public QObject
{
    Q_OBJECT

public:
    /** One trusted device for two-step verification. */
    struct saDevice {
        QString areaCode;
        QString deviceId;
        QString deviceType;
        QString phoneNumber;
        QByteArray rawData; // the description exactly as the account gave it
    };

    explicit iCloudDatasbyTypesManager(QObject *parent = nullptr);
    /**
     * Destroys the manager. A running job is stopped first: the stop is requested, a pause
     * is released and the running stage thread is waited for, so nothing it uses is freed
     * under it.
     */
    virtual ~iCloudDatasbyTypesManager();

    /** The singleton, created on first use. Call it first from the host's thread. */
    static iCloudDatasbyTypesManager *instance();
    /** Destroys the singleton (stopping a running job as the destructor does). */
    static void release();

    /** The backup the stages fill; it stays the host's. Set it before startParseriCloud(). */
    void setBackup(MVBackup *pBackup);
    /** The cookie folder and the parameter text that selects the account source. */
    void setPrarm(const QString &strCookiePath, const QString &strParam);
    void setRecoverTypes(QSet<int> setTypes);
    QSet<int> recoverTypes();

    /** Pauses (true) or resumes (false) the running stage at its next progress report. */
    void pause(bool bPause);
    /**
     * Requests a stop: the running stage ends at its next progress report and the job at
     * the next stage boundary, where dataLoadFinished() is emitted. Does not wait and does
     * not release a pause.
     */
    void stop();
    bool isLoading();
    /**
     * True once stop() was called while a job was running; stays true (through the end of
     * that job and any later job) until the next auth(). stop() while no job runs leaves it
     * unchanged.
     */
    bool isCancled();
    /** Overall percent of the running or last job. */
    int progress();
    bool authed();
    bool haveNetworkError();
    bool haveReturlError();
    void logOut();

    /**
     * Signs in. 0 signed in; 1 two-step verification required (continue with
     * saDeviceList(), setUseDevice(), setDeviceSaCode()); 2 refused; 3 transfer error;
     * 4 password incorrect; 5 account locked (failure code -20209).
     * Blocks for the account's answer. The password is never written to the log.
     */
    int auth(const QString &strAppleID, const QString &strPassword);
    /** The Apple ID of the last auth() while signed in; "" otherwise. */
    QString appleID();
    QList<saDevice> saDeviceList();
    /** Chooses the device (the rawData of one saDeviceList() entry) that gets the code. */
    int setUseDevice(const QByteArray &device);
    /** Sends the verification code; 0 means signed in. */
    int setDeviceSaCode(const QString &code);

    /** Starts a job. Ignored while a job runs. */
    void startParseriCloud();

    /**
     * Progress reports of the stages, from their threads. Each blocks while the job is
     * paused (in slices of 100 ms) and answers false once a stop has been requested; the
     * caller must then stop at once.
     */
    bool setDownloadProgress(int nPercent);
    bool setParserProgress(int nPercent);
    bool setUpdateProgress(int nPercent);

    /** Records a state of the cloud library: 0 network error, 1 bad return code. */
    bool handleDownloadState(int state);

signals:
    void baseInfoParserFinished();
    void filesDownloadfinished(int);
    void dataLoadFinished();

private slots:
    void onDataLoadFinished();
    void onDownloadFinished();
    void onLoadFinished();
    void onDataParserFinished();
    void startLoadCloudTypesDatas(bool bDownlaod);
    void onUpdateFinished();

private:
    void checkPause();
    static bool handleState(int state, void *context);
    bool checkCancel();
    void recordState(int state);
    void endJob();
    void stopAndWait();

    CloudData *m_pCloudData;
    std::atomic<bool> m_bAuthed;
    QString m_strAppleID;
    iCloudDataProgress *m_pProgress;
    QSet<int> m_setRecoverTypes;
    std::atomic<int> m_nLoadProgress;
    std::atomic<int> m_nStageProgress;
    std::atomic<int> m_nProgress;
    std::atomic<bool> m_bStop;
    std::atomic<bool> m_bPause;
    std::atomic<bool> m_bLoading;
    ICloudTypeDataLoadThread *m_pLoadThread;
    icloudTypeDataSwitchThread *m_pSwitchThread;
    icloudTypeDataUpdateThread *m_pUpdateThread;
    MVBackup *m_pBackup;
    std::atomic<bool> m_bNetworkError;
    std::atomic<bool> m_bReturnError;
    std::atomic<bool> m_bCancled;
    // Makes stop() set m_bCancled; true while a job runs.
    std::atomic<bool> m_bCancelOnStop;

    static iCloudDatasbyTypesManager *g_pICDbTMInstance;
};
