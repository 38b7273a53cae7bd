#pragma once

#include <QString>

#include <functional>

namespace cloud
{
class AppleHttp;

/**
 * Downloads one CloudKit asset to a file, resumably.
 *
 * The bytes go to "<file>.part"; only when it holds exactly the asset's size is it renamed
 * to the file, so a file of that name is always complete, and an existing file is never
 * written over. A .part left by a cut transfer or an earlier run is continued with
 * "Range: bytes=N-"; a server that answers the whole file instead (200) is written from the
 * start, and a 206 whose range is not the one asked for is refused.
 *
 * Signed links expire (410, also 403 or 404): the caller's Refresh gives a fresh link (it
 * calls records/lookup for the owning record), a few times at most. A 200 whose length is
 * not the asset's (iCloud's short error body without its cookies) is not taken for the
 * file. A transfer cut midway is continued a few times within one fetch(). Busy answers
 * (429, 503) are waited out by AppleHttp within its bounds; beyond them the fetch ends busy.
 */
class CloudKitDownload
{
public:
    struct Result {
        bool bDone = false;    // the file is complete
        bool bStopped = false; // the caller stopped; the .part stays for the next try
        bool bBusy = false;    // the CDN stayed busy (429/503) beyond AppleHttp's bounds
        QString strWhy;        // why not, for a person
        int nRefreshes = 0;    // fresh links asked for
        int nTransfers = 0;    // requests sent
    };
    using GoOn = std::function<bool()>;
    /** Gives a fresh download link for the asset, and its size as the record now says;
     *  false with why when there is none. */
    using Refresh = std::function<bool(QString *pUrl, qint64 *pSize, QString *pWhy)>;
    /** Hears of each piece of the file written, by its size. */
    using Progress = std::function<void(qint64 nBytes)>;

    /** @p http must outlive this; it carries the session's cookies and the stop check. */
    explicit CloudKitDownload(AppleHttp &http, GoOn fnGoOn = GoOn());

    /** Fresh links asked for at most in one fetch() (default 3). */
    void setMaxRefreshes(int nCount) { m_nMaxRefreshes = nCount; }
    /** Transfers one fetch() sends at most, cut ones continued included (default 6). */
    void setMaxTransfers(int nCount) { m_nMaxTransfers = nCount; }
    /** Called on the fetching thread for each piece written. */
    void setProgress(Progress fnProgress) { m_fnProgress = std::move(fnProgress); }

    /** Fetches the asset at @p strUrl, @p nSize bytes, into @p strFile. */
    Result fetch(QString strUrl, qint64 nSize, const QString &strFile, const Refresh &fnRefresh);

    /** The name of the partial file of @p strFile. */
    static QString partFileOf(const QString &strFile);

private:
    AppleHttp &m_http;
    GoOn m_fnGoOn;
    Progress m_fnProgress;
    int m_nMaxRefreshes = 3;
    int m_nMaxTransfers = 6;
};
} // namespace cloud
