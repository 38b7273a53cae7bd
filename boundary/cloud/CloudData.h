#pragma once

#include "RecordCount.h"
#include "cloud_export.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>

#include <memory>

namespace cloud
{
class AccountSource;
}
class CalendarService;
class ContactService;
class DataProgress;
class NoteService;
class PhotoService;
class ReminderService;

/**
 * The cloud account: sign-in, two-step verification, fetch of the chosen data types and
 * download of their content. Where the data comes from is an account source chosen by the
 * parameter text of setPrarm().
 *
 * Every call blocks until done. The services are replaced by a fetch and must not be read
 * while one runs.
 *
 * Calls while the account is in use: a pass (loadDatas(), downloadAll()) runs on a thread
 * of its own, and a job holds the account from its first pass to the end of the stages
 * that read the services (lockForJob()). Meanwhile every call that would change the
 * source, the sign-in or the services under them (setCoolkiePath(), setCaFile(), setPrarm(),
 * setSource(), auth(), setUsedDevice(), post2saCode(), logOut()) is refused: it changes
 * nothing, logs a warning and answers kBusy where it answers a number. A second pass
 * while one runs is refused too (state 1). The read-only calls may be made at any time
 * from the thread that signs in.
 */
class CLOUD_EXPORT CloudData
{
public:
    /** The library's data-type numbers, as loadDatas() takes them. */
    enum DataType { Contacts = 0, Photos = 1, Calendar = 2, Reminders = 3, Notes = 4 };
    /** The transfer error auth() answers when the account cannot be reached or read. */
    static constexpr int kUnreachable = -1;
    /** What a refused call answers while the account is in use (a transfer error for
     *  auth()). */
    static constexpr int kBusy = -21673;

    using StateCallback = bool (*)(int nState, void *pContext);

    CloudData();
    virtual ~CloudData();

    /**
     * Marks the account in use by a job until the matching unlockForJob(); calls nest.
     * The manager holds it from a job's start to its end, so that no host call changes
     * the account while a stage thread reads it.
     */
    void lockForJob();
    void unlockForJob();

    /** The folder for cookies and remembered sign-ins; kept for later calls. */
    void setCoolkiePath(const QString &strPath);
    QString coolkiePath() const;

    /** The folder for caches that outlive a run (files taken out of archives, small
     *  renditions of photos); empty: the cookie folder. Kept for later calls. */
    void setCachePath(const QString &strPath);
    QString cachePath() const;

    /** The most bytes the cache folder's renditions and files taken out of archives may
     *  take (default 2 GiB; 0: nothing beyond what a run uses). The least recently used go
     *  first; what a run uses stays for that run, and no file the cache did not make is ever
     *  removed. Refused while a job holds the account. Kept for later calls. */
    void setCacheLimit(qint64 nBytes);
    qint64 cacheLimit() const;

    /** Hears of each file a download pass makes available on local disk (its path and its
     *  rendition's, "" when none), on the pass's thread, as soon as it is whole; empty: none.
     *  Refused while a job holds the account. Kept for later passes. */
    void setFileListener(std::function<void(const QString &, const QString &)> listener);

    /** A file of certificate authorities (PEM or DER) trusted beside the system's by a
     *  source that reaches a server over TLS (a private CardDAV/CalDAV server); empty: the
     *  system's only. Nothing turns verification off. Kept for later calls. */
    void setCaFile(const QString &strPath);
    QString caFile() const;

    /**
     * Chooses the account source by @p strParam through cloud::SourceRegistry (a folder
     * path or "file:" URL, "memory:<name>", or any scheme a source registered) and
     * registers the state callback: state 0 for an I/O or network failure,
     * 1 for a malformed record or an unusable answer; the work goes on after either.
     * Choosing a source ends the sign-in and drops the fetched data, also when the text
     * names the same account again.
     */
    void setPrarm(const QString &strParam, StateCallback pfnState, void *pContext);
    /** Uses @p pSource as the account source (for hosts that build their own); ends the
     *  sign-in as setPrarm() does. */
    void setSource(std::unique_ptr<cloud::AccountSource> pSource);

    /**
     * Signs in through the source's own sign-in. 0: accepted (see requires2sa()); a
     * negative value or one below 100: a transfer error (kUnreachable when no source could
     * be made: authFailedInfo() says why); 100 or more: refused (see authFailedCode() and
     * authFailedInfo()). The sink receives the progress of every later fetch and download;
     * it must outlive this object or the next auth().
     */
    int auth(const QString &strAppleId, const QString &strPassword, DataProgress *pProgress);
    bool requires2sa() const;
    /** Whether the source's sign-in checks a password (see cloud::SignIn::checksPassword());
     *  true while no source is chosen. */
    bool checksPassword() const;
    int authFailedCode() const;
    QString authFailedInfo() const;

    /** One compact JSON description per trusted device. */
    QList<QByteArray> trustDevices() const;
    /** Chooses the device that gets the code; the source's sign-in answers. */
    int setUsedDevice(const QByteArray &device);
    /** 0 when the code is right; the account is then signed in. */
    int post2saCode(const QString &strCode);
    bool isSignedIn() const;
    void logOut();

    /** Fetches the given data types. Refused (state 1, nothing fetched) unless signed in.
     *  The services of the types fetched are replaced; the others become null. */
    void loadDatas(QSet<int> setTypes);
    /**
     * What the account holds of the given data types, counted from its raw data without
     * parsing (see cloud::RecordCount); nothing counted unless signed in, or while a pass
     * runs.
     */
    cloud::RecordCount countRecords(const QSet<int> &setTypes);
    /** @p count with only the fields of @p setTypes; the others unknown (-1), since a field
     *  of a type not fetched would read as held but never recovered. */
    static cloud::RecordCount onlyOf(const cloud::RecordCount &count, const QSet<int> &setTypes);
    /** Frees what the network and TLS layers keep for the calling thread. A thread that used
     *  the library calls it last: a thread's own clean-up at its end may still be running
     *  when the process ends, and the state would then be lost rather than freed. */
    static void releaseThreadState();
    /** True when the last fetch was stopped and its source still delivered whole records of
     *  what had arrived (see cloud::SourceContext::setDeliversOnStop()): worth converting. */
    bool fetchKeptOnStop() const;

    /**
     * Reports a record or file the stages could not use, as the sources report theirs: logged
     * under "icloud.cloud" with @p strDetail (which names the file, never its content) and
     * passed to the state callback (0 I/O failure, 1 unusable data). Any thread.
     */
    void reportProblem(int nState, const QString &strDetail);
    /** Makes all fetched attachment files and photos available on local disk (the
     *  records' local paths are filled). Refused (state 1) unless signed in. */
    void downloadAll();

    /** The services of the last fetch; null for a type that was not fetched. Borrowed. */
    ContactService *getContacts() const;
    NoteService *getNote() const;
    ReminderService *getReminder() const;
    CalendarService *getCalendar() const;
    PhotoService *getPhotos() const;

private:
    CloudData(const CloudData &) = delete;
    CloudData &operator=(const CloudData &) = delete;

    struct Private;
    std::unique_ptr<Private> d;
};
