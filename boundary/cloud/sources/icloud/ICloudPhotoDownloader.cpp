#include "ICloudPhotoDownloader.h"

#include "BusyPacer.h"
#include "CloudKitClient.h"
#include "ICloudAssetFetcher.h"
#include "ICloudDownloadBoard.h"
#include "ICloudLinkBook.h"
#include "ICloudPhotoCache.h"
#include "PhotoAsset.h"
#include "RenditionCache.h"
#include "RenditionMaker.h"
#include "RenditionPool.h"
#include "SourceContext.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLoggingCategory>
#include <QThread>
#include <QVector>

#include <algorithm>
#include <memory>
#include <vector>

Q_LOGGING_CATEGORY(lcPhotoDownload, "icloud.live")

namespace cloud
{
namespace
{
QString tr(const char *pszText)
{
    return QCoreApplication::translate("cloud::ICloudPhotoDownloader", pszText);
}

/** How long the driving thread waits for an outcome before it reports progress again. */
constexpr int kPumpMs = 100;
// Times a file is tried again after the others when busy answers outlasted a request's
// retries.
constexpr int kBusyRounds = 2;
/** How far down the queue a lookup looks for others of its zone to bring along. */
constexpr int kBatchScan = 4 * CloudKitClient::kLookupBatch;

/** One resource to have on disk: what the workers read, fixed before they start. */
struct PlannedTask {
    ICloudPhotoResource resource;
    QJsonObject jsonZoneId;
    QString strDatabase;
    QString strFile; // its place in the cache
};

/** What the driving thread knows of a task. */
struct TaskState {
    bool bResolved = false;
    bool bDone = false;
    QString strWhy;
    qint64 nSize = -1;
    QList<int> listWaiting; // files that wait for it
};

/** What the driving thread knows of a file. */
struct FileState {
    int nOriginal = -1;
    int nRendition = -1; // -1: none asked for
    int nPending = 0;    // tasks not yet resolved
    bool bTaken = false; // handed on (or reported) by the pass
    bool bAnnounced = false;
};

/** The rendition to download for the thumbnail: the smallest whose short side is at least
 *  the thumbnail's, else the largest there is; -1 when there is none. */
int renditionFor(const QList<ICloudPhotoResource> &listRenditions)
{
    int nBest = -1;
    int nBestShort = -1;
    bool bBestFits = false;
    for (int n = 0; n < listRenditions.size(); ++n) {
        const ICloudPhotoResource &resource = listRenditions.at(n);
        const int nShort = qMin(resource.nWidth, resource.nHeight);
        const bool bFits = nShort >= RenditionMaker::kShortSide;
        if (nBest < 0 || (bFits && (!bBestFits || nShort < nBestShort)) ||
            (!bFits && !bBestFits && nShort >= nBestShort)) {
            nBest = n;
            nBestShort = nShort;
            bBestFits = bFits;
        }
    }
    return nBest;
}

/** The identity of a resource in the rendition cache: a changed resource has another
 *  checksum or size, and so another entry. */
RenditionKey keyOf(const PlannedTask &task, qint64 nSize)
{
    RenditionKey key;
    key.strPath =
        QStringLiteral("icloud-photo:%1/%2/%3#%4")
            .arg(task.jsonZoneId.value(QLatin1String("zoneName")).toString(),
                 task.resource.strRecordName, task.resource.strField, task.resource.strChecksum);
    key.nSize = nSize;
    return key;
}

/** The name of Apple's rendition in the cache: the photo's name and the rendition's kind. */
QString renditionName(const PhotoAsset &asset, const ICloudPhotoResource &resource)
{
    const QString strBase = QFileInfo(asset.fileName()).completeBaseName();
    return QStringLiteral("%1 (%2).jpg")
        .arg(strBase.isEmpty() ? QStringLiteral("photo") : strBase, resource.strKind);
}
} // namespace

ICloudPhotoDownloader::ICloudPhotoDownloader(const ICloudSession &session, const ServiceRoot &root,
                                             Settings settings)
    : m_session(session), m_root(root), m_settings(std::move(settings))
{
}

void ICloudPhotoDownloader::download(QList<ICloudPhotoFile> &listFiles, SourceContext &context)
{
    // What the user deleted is what a lost account takes first: it comes before the rest,
    // so that a stop keeps it.
    QVector<int> vecOrder;
    // A file without an original to fetch (its master or its resource missing) was named by
    // the listing; there is nothing to ask Apple for.
    for (int n = 0; n < listFiles.size(); ++n) {
        const ICloudPhotoFile &file = listFiles.at(n);
        if (file.pAsset && !file.original.strRecordName.isEmpty() &&
            !file.original.strField.isEmpty())
            vecOrder.append(n);
    }
    std::stable_partition(vecOrder.begin(), vecOrder.end(),
                          [&](int n) { return listFiles.at(n).bDeleted; });

    // One task per resource, however many files name it.
    const ICloudPhotoCache cache(m_settings.strCacheFolder);
    QList<PlannedTask> listPlanned;
    QVector<TaskState> vecTasks;
    QHash<QString, int> hashTaskOf; // cache folder -> task
    QVector<FileState> vecFiles(listFiles.size());
    const auto addTask = [&](int nFile, const ICloudPhotoResource &resource,
                             const QString &strName) {
        const ICloudPhotoFile &file = listFiles.at(nFile);
        const QString strFolder = cache.folderOf(resource);
        int nTask = hashTaskOf.value(strFolder, -1);
        if (nTask < 0) {
            nTask = listPlanned.size();
            hashTaskOf.insert(strFolder, nTask);
            listPlanned.append(
                {resource, file.jsonZoneId, file.strDatabase, cache.pathOf(resource, strName)});
            TaskState state;
            state.nSize = resource.nSize;
            vecTasks.append(state);
        }
        vecTasks[nTask].listWaiting.append(nFile);
        ++vecFiles[nFile].nPending;
        return nTask;
    };
    // Originals first: a resource that is one file's original and another's rendition (an
    // edit's rendered JPEG) keeps the original's name in the cache.
    for (int nFile : qAsConst(vecOrder)) {
        const ICloudPhotoFile &file = listFiles.at(nFile);
        vecFiles[nFile].nOriginal = addTask(nFile, file.original, file.pAsset->fileName());
    }
    for (int nFile : qAsConst(vecOrder)) {
        const ICloudPhotoFile &file = listFiles.at(nFile);
        const int nRendition = renditionFor(file.listRenditions);
        if (nRendition >= 0) {
            const ICloudPhotoResource &resource = file.listRenditions.at(nRendition);
            vecFiles[nFile].nRendition =
                addTask(nFile, resource, renditionName(*file.pAsset, resource));
        }
    }

    // Progress: every resource's bytes, and one unit per file for its thumbnail.
    qint64 nTotal = vecOrder.size();
    for (const TaskState &state : qAsConst(vecTasks))
        nTotal += qMax<qint64>(0, state.nSize);
    if (!context.begin(nTotal))
        return;

    auto pBoard = std::make_unique<ICloudDownloadBoard>(0);
    const auto step = [&](qint64 nAmount) {
        if (nAmount <= 0)
            return !context.stopped();
        // A paused host blocks in step(): the workers start nothing meanwhile.
        pBoard->hold(true);
        const bool bGoOn = context.step(nAmount);
        pBoard->hold(false);
        if (!bGoOn)
            pBoard->stop();
        return bGoOn;
    };

    QList<int> listReady; // files whose tasks are all resolved, in the pass's order
    const auto resolve = [&](int nTask, bool bDone, const QString &strWhy, qint64 nSize) {
        TaskState &state = vecTasks[nTask];
        state.bResolved = true;
        state.bDone = bDone;
        state.strWhy = strWhy;
        if (nSize >= 0)
            state.nSize = nSize;
        for (int nFile : qAsConst(state.listWaiting)) {
            if (--vecFiles[nFile].nPending == 0)
                listReady.append(nFile);
        }
    };
    // The workers go file by file (its original, then its rendition), so that files come
    // whole one after the other; what the cache holds whole needs no worker.
    QVector<int> vecPending;
    QVector<bool> vecQueued(listPlanned.size(), false);
    qint64 nHeld = 0;
    for (int nFile : qAsConst(vecOrder)) {
        for (int nTask : {vecFiles.at(nFile).nOriginal, vecFiles.at(nFile).nRendition}) {
            if (nTask < 0 || vecQueued.at(nTask))
                continue;
            vecQueued[nTask] = true;
            const PlannedTask &task = listPlanned.at(nTask);
            if (ICloudPhotoCache::holds(task.strFile, task.resource.nSize)) {
                nHeld += task.resource.nSize;
                resolve(nTask, true, QString(), task.resource.nSize);
            } else {
                vecPending.append(nTask);
            }
        }
    }
    // Files waiting on nothing came ready in task order; the pass's order is the files'.
    QVector<int> vecPlace(listFiles.size(), 0);
    for (int n = 0; n < vecOrder.size(); ++n)
        vecPlace[vecOrder.at(n)] = n;
    std::sort(listReady.begin(), listReady.end(),
              [&](int nFirst, int nSecond) { return vecPlace.at(nFirst) < vecPlace.at(nSecond); });
    if (!step(nHeld))
        return;

    // The workers: each with its own HTTP client and session copy, made in its thread.
    pBoard = std::make_unique<ICloudDownloadBoard>(vecPending.size());
    ICloudDownloadBoard &board = *pBoard;
    AppleHttp::Settings httpSettings = m_settings.http;
    if (!httpSettings.pPacer)
        httpSettings.pPacer = std::make_shared<BusyPacer>();
    const int nWorkers =
        qMin(qBound(1, m_settings.nConcurrency, kMaxConcurrency), int(vecPending.size()));
    ICloudLinkBook book;
    std::vector<std::unique_ptr<QThread>> listThreads;
    for (int n = 0; n < nWorkers; ++n) {
        listThreads.emplace_back(
            QThread::create([&board, &book, &listPlanned, &vecPending, httpSettings,
                             session = m_session, &root = m_root]() mutable {
                const AppleHttp::GoOn fnGoOn = [&board] { return board.goOn(); };
                AppleHttp http(session, root, httpSettings, fnGoOn);
                ICloudAssetFetcher fetcher(http, session, fnGoOn,
                                           [&board](qint64 nBytes) { board.addBytes(nBytes); });
                for (int nTake = board.takeTask(); nTake >= 0; nTake = board.takeTask()) {
                    const int nTask = vecPending.at(nTake);
                    const PlannedTask &task = listPlanned.at(nTask);
                    // A fresh link is asked for this resource and for the next ones of its zone
                    // not yet begun, in one lookup: once the listing's links have expired, the
                    // others find theirs in the book.
                    const ICloudAssetFetcher::Refresh refresh = [&](QString *pUrl, qint64 *pSize,
                                                                    QString *pWhy) {
                        QList<int> listBatch{nTask};
                        const int nFirst = board.peekNext();
                        for (int n = nFirst; n < vecPending.size() && n < nFirst + kBatchScan &&
                                             listBatch.size() < CloudKitClient::kLookupBatch;
                             ++n) {
                            const PlannedTask &other = listPlanned.at(vecPending.at(n));
                            if (other.strDatabase == task.strDatabase &&
                                other.jsonZoneId == task.jsonZoneId)
                                listBatch.append(vecPending.at(n));
                        }
                        QList<ICloudPhotoResource> listResources;
                        for (int nBatched : qAsConst(listBatch))
                            listResources.append(listPlanned.at(nBatched).resource);
                        ICloudAssetFetcher::Links links;
                        if (!fetcher.lookUp(listResources, task.jsonZoneId, task.strDatabase,
                                            &links, pWhy))
                            return false;
                        for (int nBatched : listBatch.mid(1)) {
                            const auto it = links.hashLinks.constFind(
                                ICloudAssetFetcher::key(listPlanned.at(nBatched).resource));
                            if (it != links.hashLinks.constEnd())
                                book.put(nBatched, {it->strUrl, it->nSize});
                        }
                        const QString strKey = ICloudAssetFetcher::key(task.resource);
                        const auto it = links.hashLinks.constFind(strKey);
                        if (it == links.hashLinks.constEnd()) {
                            *pWhy = links.hashWhy.value(
                                strKey, tr("the record %1 was not in the link lookup's answer")
                                            .arg(task.resource.strRecordName));
                            return false;
                        }
                        *pUrl = it->strUrl;
                        *pSize = it->nSize;
                        return true;
                    };
                    ICloudLinkBook::Link link;
                    const bool bBooked = book.take(nTask, &link);
                    const ICloudAssetFetcher::Outcome fetched =
                        fetcher.fetch(task.resource, task.strFile, refresh,
                                      bBooked ? link.strUrl : QString(), link.nSize);
                    // A storm that outlasts one request's patience is waited out once more
                    // after the other files (the pacer holds every worker meanwhile), rather
                    // than losing the file to it.
                    if (fetched.bBusy && !fetched.bStopped && board.putBack(nTake, kBusyRounds))
                        continue;
                    ICloudDownloadBoard::Outcome outcome;
                    outcome.nTask = nTask;
                    outcome.bDone = fetched.bDone;
                    outcome.bStopped = fetched.bStopped;
                    outcome.bBusy = fetched.bBusy;
                    outcome.strWhy = fetched.strWhy;
                    outcome.nSize = fetched.nSize;
                    outcome.nBytes = fetched.nBytes;
                    outcome.nTransfers = fetched.nTransfers;
                    board.putOutcome(std::move(outcome));
                }
            }));
        listThreads.back()->start();
    }

    // Hands one outcome in: the task's share of progress, and the files it completes.
    const auto take = [&](const ICloudDownloadBoard::Outcome &outcome) {
        const qint64 nShare = qMax<qint64>(0, listPlanned.at(outcome.nTask).resource.nSize);
        resolve(outcome.nTask, outcome.bDone, outcome.strWhy, outcome.nSize);
        return step(nShare - outcome.nBytes);
    };
    // Waits a little for the workers, and reports the bytes they wrote meanwhile.
    const auto pump = [&]() {
        ICloudDownloadBoard::Outcome outcome;
        if (board.nextOutcome(kPumpMs, &outcome) && !take(outcome))
            return false;
        return step(board.takeBytes());
    };
    // Messages name the photo, never its copy in the cache.
    const auto why = [&](int nTask, const PhotoAsset &asset) {
        QString strWhy = vecTasks.at(nTask).strWhy;
        strWhy.replace(listPlanned.at(nTask).strFile, asset.fileName());
        // The report names the photo already.
        const QString strLead = asset.fileName() + QStringLiteral(" was not downloaded: ");
        if (strWhy.startsWith(strLead))
            strWhy.remove(0, strLead.size());
        return strWhy;
    };

    const RenditionCache thumbs(
        QDir(m_settings.strCacheFolder).filePath(QStringLiteral("thumbnails")),
        RenditionMaker::kShortSide, m_settings.pKeeper);
    RenditionPool pool(thumbs);
    int nTaken = 0;
    QHash<int, QString> hashRenditionWhy; // file -> why Apple's rendition was not used
    const RenditionPool::JobSource nextJob = [&](RenditionJob *pJob) {
        for (;;) {
            if (context.stopped() || board.isStopped())
                return false;
            if (listReady.isEmpty()) {
                if (nTaken >= vecOrder.size())
                    return false;
                if (!pump())
                    return false;
                continue;
            }
            const int nFile = listReady.takeFirst();
            FileState &state = vecFiles[nFile];
            state.bTaken = true;
            ++nTaken;
            PhotoAsset &asset = *listFiles.at(nFile).pAsset;
            const TaskState &original = vecTasks.at(state.nOriginal);
            if (!original.bDone) {
                // Never dropped silently: named with why, and left without an original.
                context.report(SourceContext::IoError,
                               tr("%1 could not be downloaded: %2")
                                   .arg(asset.fileName(), why(state.nOriginal, asset)));
                if (!step(1))
                    return false;
                continue;
            }
            const QString strOriginal = listPlanned.at(state.nOriginal).strFile;
            asset.setOriginalFile(strOriginal);
            asset.setFileSize(original.nSize);
            int nSource = state.nOriginal;
            if (state.nRendition >= 0) {
                if (vecTasks.at(state.nRendition).bDone) {
                    nSource = state.nRendition;
                } else {
                    // Not a failure of the file: the thumbnail is made from the original.
                    hashRenditionWhy.insert(nFile, why(state.nRendition, asset));
                    qCInfo(lcPhotoDownload,
                           "%s: Apple's rendition was not had (%s); the "
                           "thumbnail is made from the original.",
                           qUtf8Printable(asset.fileName()),
                           qUtf8Printable(hashRenditionWhy.value(nFile)));
                }
            }
            pJob->nId = nFile;
            pJob->strFilePath = listPlanned.at(nSource).strFile;
            pJob->key = keyOf(listPlanned.at(nSource), vecTasks.at(nSource).nSize);
            return true;
        }
    };
    pool.run(nextJob, [&](int nFile, const QString &strThumb, const QString &strReason) {
        FileState &state = vecFiles[nFile];
        PhotoAsset &asset = *listFiles.at(nFile).pAsset;
        asset.setThumbFile(strThumb);
        QString strProblem;
        if (strThumb.isEmpty()) {
            strProblem = strReason;
            if (hashRenditionWhy.contains(nFile))
                strProblem += tr("; Apple's rendition could not be had: %1")
                                  .arg(hashRenditionWhy.value(nFile));
        }
        asset.setRenditionProblem(strProblem);
        state.bAnnounced = true;
        context.fileAvailable(asset.originalFile(), strThumb);
        return step(1);
    });

    // Stopped, or done: the workers end within a request.
    if (context.stopped())
        board.stop();
    for (const std::unique_ptr<QThread> &pThread : listThreads)
        pThread->wait();
    ICloudDownloadBoard::Outcome outcome;
    while (board.nextOutcome(0, &outcome))
        resolve(outcome.nTask, outcome.bDone, outcome.strWhy, outcome.nSize);
    // A stop keeps what is whole: those originals are available, without thumbnails.
    for (int nFile : qAsConst(vecOrder)) {
        FileState &state = vecFiles[nFile];
        PhotoAsset &asset = *listFiles.at(nFile).pAsset;
        if (state.bAnnounced)
            continue;
        const TaskState &original = vecTasks.at(state.nOriginal);
        if (!original.bDone)
            continue;
        asset.setOriginalFile(listPlanned.at(state.nOriginal).strFile);
        asset.setFileSize(original.nSize);
        state.bAnnounced = true;
        context.fileAvailable(asset.originalFile(), QString());
    }
}
} // namespace cloud
