#pragma once

#include "RecordCount.h"
#include "cloud_export.h"

#include <QSet>
#include <QString>

struct AccountData;

namespace cloud
{
class SignIn;
class SourceContext;

/**
 * Where an account's data comes from: a folder export, an in-memory account, a server.
 * The source owns its sign-in (signIn()); CloudData passes sign-in calls to it, and asks
 * the source to fetch the chosen data types and to make their content available locally.
 * A source is chosen by the parameter text of CloudData::setPrarm() through
 * SourceRegistry; discarding it discards its sign-in.
 *
 * Calls come from one thread at a time (sign-in from the host's thread, fetch and
 * download from the loading thread), never two at once.
 */
class CLOUD_EXPORT AccountSource
{
public:
    virtual ~AccountSource();

    /** The source's sign-in, alive as long as the source. */
    virtual SignIn &signIn() = 0;

    /**
     * The folder where the source keeps what outlives a run (sign-in state, caches); may
     * be empty. Given before the first sign-in and again whenever the host changes it.
     */
    virtual void setCookiePath(const QString &strPath);
    QString cookiePath() const { return m_strCookiePath; }

    /**
     * The folder where the source keeps what it can make again (files taken out of
     * archives, renditions), reused across runs. The host's choice, else the cookie path;
     * when neither is known, a folder of the system's temporary location.
     */
    void setCachePath(const QString &strPath) { m_strCachePath = strPath; }
    QString cachePath() const;

    /** What the cache path may hold by default: enough for a large library's renditions on
     *  a desktop. */
    static constexpr qint64 kDefaultCacheLimit = qint64(2) << 30;
    /**
     * The most bytes the cache path's renditions and files taken out of archives may take
     * (0: nothing beyond what the run uses). The least recently used go first, at the start
     * and the end of a download pass and whenever it goes over; what the run uses is never
     * removed, nor is any file the cache did not make.
     */
    void setCacheLimit(qint64 nBytes) { m_nCacheLimit = qMax<qint64>(0, nBytes); }
    qint64 cacheLimit() const { return m_nCacheLimit; }

    /**
     * A file of certificate authorities (PEM or DER) that a source reaching a server over
     * TLS trusts beside the system's, for a private server; empty: the system's only.
     * Certificates are verified either way.
     */
    void setCaFile(const QString &strPath) { m_strCaFile = strPath; }
    QString caFile() const { return m_strCaFile; }

    /**
     * Fetches the given data types (CloudData::DataType) into @p data, reporting progress
     * and failures through @p context. The services of the types asked for are replaced,
     * the others left null. Each record of content (a photo, an attachment file) carries
     * the reference the download pass needs. Returns early once the context is stopped.
     * Called only while signed in.
     */
    virtual void fetch(const QSet<int> &setTypes, AccountData &data, SourceContext &context) = 0;

    /**
     * Makes every attachment file and photo of @p data available on local disk from its
     * content reference and fills the local paths, reporting bytes through @p context and
     * each file made available through SourceContext::fileAvailable(). A file that cannot
     * be made available is reported and left without a local path. Called only while
     * signed in.
     */
    virtual void download(AccountData &data, SourceContext &context) = 0;

    /**
     * Counts the records of the given data types (CloudData::DataType) from the raw data,
     * without parsing them: cheap enough to run beside a fetch. The default counts nothing.
     * Called only while signed in.
     */
    virtual RecordCount countRecords(const QSet<int> &setTypes);

private:
    QString m_strCookiePath;
    QString m_strCachePath;
    qint64 m_nCacheLimit = kDefaultCacheLimit;
    QString m_strCaFile;
};
} // namespace cloud
