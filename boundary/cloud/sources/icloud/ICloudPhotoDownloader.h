#pragma once

#include "AppleHttp.h"
#include "ICloudPhotoFile.h"
#include "ICloudSession.h"

#include <QList>
#include <QString>

namespace cloud
{
class CacheKeeper;
class ServiceRoot;
class SourceContext;

/**
 * The download pass of iCloud Photos: makes each listed file's original available on disk,
 * in the source's cache, and its thumbnail, made through the rendition pipeline from the
 * smallest of Apple's JPEG renditions that is large enough (so a HEIC or a video need not be
 * decoded), or from the original where there is no rendition.
 *
 * - Originals and renditions are kept in the cache (ICloudPhotoCache): a second run, or the
 *   same resource listed twice, downloads nothing again; a .part left by a stopped run is
 *   continued with Range.
 * - Expired or missing links are looked up again (records/lookup of the owning record);
 *   a body of the wrong size is refused; Apple's fileChecksum is no digest of the bytes, so
 *   the size is what is checked.
 * - A bounded number of worker threads download at once, each with its own AppleHttp and a
 *   copy of the session; a busy answer one of them meets holds them all (BusyPacer). Only
 *   the calling thread talks to the SourceContext: a pause there (step() blocking) holds
 *   every worker before its next request; a stop ends the open requests within a tick.
 * - Deleted items come first. Every file that cannot be had is reported with its reason and
 *   left without an original file.
 */
class ICloudPhotoDownloader
{
public:
    struct Settings {
        QString strCacheFolder;   // the source's cache path: originals and renditions kept here
        int nConcurrency = 2;     // downloads at once (bounded: Apple throttles)
        AppleHttp::Settings http; // CA certificates, timeouts, Retry-After bounds
        CacheKeeper *pKeeper = nullptr; // told of every rendition used (not owned; may be null)
    };

    /** @p root must outlive the downloader; the session is copied for each worker. */
    ICloudPhotoDownloader(const ICloudSession &session, const ServiceRoot &root, Settings settings);

    /** Makes each file's original available on disk (PhotoAsset::setOriginalFile) and its
     *  thumbnail (setThumbFile, through the rendition pipeline), reporting through
     *  @p context: begin(total bytes)/step(), fileAvailable(original, thumb) per file,
     *  report() per file that could not be had, with its reason. Returns early once the
     *  context is stopped. */
    void download(QList<ICloudPhotoFile> &listFiles, SourceContext &context);

    /** Most downloads at once, whatever the settings ask. */
    static constexpr int kMaxConcurrency = 6;

private:
    ICloudSession m_session;
    const ServiceRoot &m_root;
    Settings m_settings;
};
} // namespace cloud
