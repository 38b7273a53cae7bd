#include "StageProgress.h"

#include "iCloudDatasbyTypesManager.h"

namespace
{
StageProgress::Recorder &recorder()
{
    static StageProgress::Recorder s_recorder;
    return s_recorder;
}

void record(StageProgress::Kind eKind, int nPercent)
{
    if (recorder())
        recorder()(eKind, nPercent);
}
} // namespace

bool StageProgress::download(int nPercent)
{
    record(Download, nPercent);
    return iCloudDatasbyTypesManager::instance()->setDownloadProgress(nPercent);
}

bool StageProgress::parser(int nPercent)
{
    record(Parser, nPercent);
    return iCloudDatasbyTypesManager::instance()->setParserProgress(nPercent);
}

bool StageProgress::update(int nPercent)
{
    record(Update, nPercent);
    return iCloudDatasbyTypesManager::instance()->setUpdateProgress(nPercent);
}

bool StageProgress::hold()
{
    return iCloudDatasbyTypesManager::instance()->holdWhilePaused();
}

void StageProgress::count(const QString &strWhat, int nDone, int nTotal)
{
    if (strWhat.isEmpty()) {
        iCloudDatasbyTypesManager::instance()->setProgressDetail(QString());
        return;
    }
    const int nStep = qMax(1, nTotal / 200);
    if (nDone % nStep != 0 && nDone != nTotal)
        return;
    iCloudDatasbyTypesManager::instance()->setProgressDetail(
        QStringLiteral("%1 %L2 / %L3").arg(strWhat).arg(nDone).arg(nTotal));
}

void StageProgress::setRecorder(Recorder newRecorder)
{
    recorder() = std::move(newRecorder);
}
