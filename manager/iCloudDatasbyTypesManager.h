#pragma once

#include "RecordCount.h"
#include "icloudtypedatas_export.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QString>

#include <atomic>
#include <functional>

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
 *
 * Signals, all emitted on the manager's (the host's) thread, never from a stage thread:
 * - baseInfoParserFinished(): once per job whose conversion stage ran to its end or was
 *   stopped inside it; not for a job stopped during the fetch, unless the account's source
 *   kept what had arrived (a live CardDAV/CalDAV account): that is converted to its end,
 *   despite the stop, and the job ends after the conversion.
 * - filesDownloadfinished(0): once per job whose download pass ran, after it ended; not
 *   for a job stopped before it.
 * - dataLoadFinished(): exactly once per started job, also after a stop, and always last;
 *   isLoading() is already false when it is emitted, so a slot may start the next job.
 *   A job ended by destroying the manager emits nothing more.
 *
 * Calls while a job runs (isLoading() true), all from the host's thread:
 * - pause(), stop(), and every getter: allowed at any time.
 * - startParseriCloud(): ignored.
 * - setRecoverTypes(): kept for the next job; the running job keeps the categories it
 *   started with.
 * - logOut(): authed() is false at once; the account itself is signed out when the job
 *   ends, after its last stage and before dataLoadFinished(). Call stop() first to end
 *   the job early.
 * - setBackup(), setPrarm(), setCachePath(), setCacheLimit(), setCaFile(), setFileListener():
 *   refused and logged;
 * nothing changes.
 * - auth(): refused and logged; answers 2, and the sign-in state is unchanged.
 * - setUseDevice(), setDeviceSaCode(): refused and logged; answer CloudData::kBusy
 *   (-21673), and the sign-in state is unchanged.
 * - delete / release(): stops the job and waits for its stage thread (see the destructor).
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

    /** The stage a job is in (jobStage()). */
    enum JobStage { NoJob, FetchStage, ConversionStage, DownloadStage, UpdateStage };

    explicit iCloudDatasbyTypesManager(QObject *parent = nullptr);
    /**
     * Destroys the manager. A running job is stopped first: the stop is requested, a pause
     * is released and the running stage thread is waited for, so nothing it uses is freed
     * under it. When this object is the singleton, instance() then makes a new one.
     */
    virtual ~iCloudDatasbyTypesManager();

    /** The singleton, created on first use. Call it first from the host's thread. */
    static iCloudDatasbyTypesManager *instance();
    /** Destroys the singleton (stopping a running job as the destructor does). */
    static void release();

    /** The backup the stages fill; it stays the host's. Set it before startParseriCloud();
     *  refused while a job runs. */
    void setBackup(MVBackup *pBackup);
    /**
     * The cookie folder and the parameter text that selects the account source. Ends the
     * sign-in (authed() false), also for the same text: sign in again after it. Refused
     * while a job runs.
     */
    void setPrarm(const QString &strCookiePath, const QString &strParam);
    /** The folder for what the account source keeps between runs (files taken out of
     *  archives, renditions of photos); empty: the cookie folder. Refused while a job runs. */
    void setCachePath(const QString &strPath);
    /** The most bytes the cache folder's renditions and files taken out of archives may take
     *  (default 2 GiB); the least recently used go first, never what a run uses nor a file
     *  the cache did not make. Refused while a job runs. */
    void setCacheLimit(qint64 nBytes);
    /** A file of certificate authorities (PEM or DER) trusted beside the system's when the
     *  account is on a server (a private CardDAV/CalDAV server with its own authority);
     *  empty: the system's only. Certificates are always verified. Refused while a job runs. */
    void setCaFile(const QString &strPath);
    /** Hears of each file (an original, a note's attachment) the download pass makes
     *  available on local disk, by its path, on the pass's thread as soon as it is whole, so
     *  that a host may start on it before the job ends; empty: none. Kept for later jobs.
     *  Refused while a job runs. */
    void setFileListener(std::function<void(const QString &strFile)> listener);
    /** The categories of the next job (a running job keeps its own). */
    void setRecoverTypes(QSet<int> setTypes);
    QSet<int> recoverTypes();

    /** Pauses (true) or resumes (false) the running stage at its next progress report. */
    void pause(bool bPause);
    /**
     * Requests a stop: the running stage ends at its next progress report and the job at
     * the next stage boundary, where dataLoadFinished() is emitted (after a fetch whose
     * source kept what had arrived, once that is converted). Does not wait and does not
     * release a pause.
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
    /**
     * The stage the running job is in, set as each stage's thread starts (the percent does
     * not tell: a fetch that reports no percent converts at a few percent); NoJob when no
     * job runs. Any thread.
     */
    JobStage jobStage();
    /** What the running stage is counting, as text ("Photos 1,204 / 2,000"); empty when it
     *  counts nothing. Any thread. */
    QString progressDetail();
    bool authed();
    bool haveNetworkError();
    bool haveReturlError();
    /** Signs out; while a job runs the account is signed out at the job's end. */
    void logOut();

    /**
     * Signs in. 0 signed in; 1 two-step verification required (continue with
     * saDeviceList(), setUseDevice(), setDeviceSaCode()); 2 refused; 3 transfer error;
     * 4 password incorrect; 5 account locked (failure code -20209).
     * Blocks for the account's answer. The password is never written to the log.
     * Refused with 2 while a job runs.
     */
    int auth(const QString &strAppleID, const QString &strPassword);
    /** The Apple ID of the last auth() while signed in; "" otherwise. */
    QString appleID();
    QList<saDevice> saDeviceList();
    /** Chooses the device (the rawData of one saDeviceList() entry) that gets the code. */
    int setUseDevice(const QByteArray &device);
    /** Sends the verification code; 0 means signed in, any other answer signs out
     *  (except the refusal while a job runs, which changes nothing). */
    int setDeviceSaCode(const QString &code);

    /** Starts a job. Ignored while a job runs. */
    void startParseriCloud();

    /**
     * What the account held of the last job's categories, as that job's fetch found it:
     * counted by the account's source right after the fetch (also a stopped one), on the
     * fetch's thread and with the job's own sign-in, from the raw data (a record the job
     * could not read still counts, so that its loss shows). Set once the fetch has ended,
     * kept until the next job starts, setPrarm() or auth(). Every field -1 (unknown) before
     * that and for the categories the job did not fetch; a source that cannot count a type,
     * or does not serve it, says so as cloud::RecordCount describes. Any thread.
     */
    cloud::RecordCount heldCounts();
    /**
     * Counts what the account holds of @p setCategories (category ids; unknown ids count
     * nothing) without a job, with the sign-in already made: for a host that fetches
     * nothing (a dry run). Blocks for the source's answer (a live account lists its
     * collections). Refused, every field -1 and logged, while a job runs or when not signed
     * in. From the host's thread.
     */
    cloud::RecordCount countHeld(const QSet<int> &setCategories);

    /**
     * Progress reports of the stages, from their threads. Each blocks while the job is
     * paused (in slices of 100 ms) and answers false once a stop has been requested; the
     * caller must then stop at once.
     */
    bool setDownloadProgress(int nPercent);
    bool setParserProgress(int nPercent);
    bool setUpdateProgress(int nPercent);
    /**
     * For a stage's helper threads, before each piece of work: blocks while the job is paused
     * (in slices of 100 ms, as the reports do) and answers false once a stop has been
     * requested. Changes no percent.
     */
    bool holdWhilePaused();
    /** Sets what progressDetail() answers (from the stages' threads). */
    void setProgressDetail(const QString &strDetail);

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
    bool refusedWhileLoading(const char *pszCall);
    void setHeldCounts(const cloud::RecordCount &count);

    CloudData *m_pCloudData;
    std::atomic<bool> m_bAuthed;
    QString m_strAppleID;
    iCloudDataProgress *m_pProgress;
    QSet<int> m_setRecoverTypes;
    std::atomic<int> m_nLoadProgress;
    std::atomic<int> m_nStageProgress;
    std::atomic<int> m_nProgress;
    std::atomic<bool> m_bStop;
    // The conversion of what a stopped fetch kept runs to its end despite the stop.
    std::atomic<bool> m_bConvertAfterStop;
    std::atomic<bool> m_bPause;
    std::atomic<bool> m_bLoading;
    std::atomic<int> m_nJobStage;
    ICloudTypeDataLoadThread *m_pLoadThread;
    icloudTypeDataSwitchThread *m_pSwitchThread;
    icloudTypeDataUpdateThread *m_pUpdateThread;
    MVBackup *m_pBackup;
    std::atomic<bool> m_bNetworkError;
    std::atomic<bool> m_bReturnError;
    std::atomic<bool> m_bCancled;
    // Makes stop() set m_bCancled; true while a job runs.
    std::atomic<bool> m_bCancelOnStop;
    // The categories of the running job; m_setRecoverTypes may change under it.
    QSet<int> m_setJobTypes;
    // logOut() during a job signs the account out at the job's end.
    bool m_bLogOutAtJobEnd;
    // Written by the stage threads, read by the host's thread.
    QMutex m_mutexDetail;
    QString m_strProgressDetail;
    // The counts of the last job's fetch (heldCounts()).
    QMutex m_mutexCounts;
    cloud::RecordCount m_heldCounts;

    static iCloudDatasbyTypesManager *g_pICDbTMInstance;
};
