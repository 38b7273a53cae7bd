#include "UpdateRun.h"

#include "CloudData.h"
#include "MemorySource.h"
#include "StageProgress.h"
#include "iCloudDatasbyTypesManager.h"
#include "icloudTypeDataUpdateThread.h"

using namespace cloud;

QList<int> UpdateRun::run(const std::shared_ptr<MemoryAccount> &pAccount, MVBackup &backup,
                          const QSet<int> &setTypes, int nStopAt)
{
    static int s_nRun = 0;
    const QString strName = QStringLiteral("update-run-%1").arg(++s_nRun);
    MemorySource::publish(strName, pAccount);
    CloudData cloud;
    cloud.setPrarm(QStringLiteral("memory:") + strName, nullptr, nullptr);
    cloud.auth(QStringLiteral("id"), QStringLiteral("pw"), nullptr);
    cloud.loadDatas({CloudData::Photos, CloudData::Notes});

    // The singleton belongs to this thread, not to the stage thread that reports.
    iCloudDatasbyTypesManager::instance();
    QList<int> listReports;
    bool bStopped = false;
    StageProgress::setRecorder([&](StageProgress::Kind eKind, int nPercent) {
        if (eKind != StageProgress::Update)
            return;
        listReports.append(nPercent);
        if (nPercent == nStopAt && !bStopped) {
            bStopped = true;
            iCloudDatasbyTypesManager::instance()->stop();
        }
    });
    icloudTypeDataUpdateThread thread(nullptr);
    thread.setParams(&cloud, &backup, setTypes);
    thread.start();
    thread.wait();
    StageProgress::setRecorder({});
    MemorySource::withdraw(strName);
    iCloudDatasbyTypesManager::release();
    return listReports;
}

MVNoteItem *UpdateRun::noteItem(const QStringList &listAttachmentIds)
{
    QList<MVNoteItem::NotePiece *> listPieces;
    auto *pText = new MVNoteItem::NotePiece;
    pText->content = pText->text = QStringLiteral("Text before the attachments");
    pText->contentType = QStringLiteral("plain.text");
    listPieces.append(pText);
    for (const QString &strId : listAttachmentIds) {
        auto *pPiece = new MVNoteItem::NotePiece;
        pPiece->type = 1;
        pPiece->contentType = QStringLiteral("public.jpeg");
        if (!strId.isEmpty()) {
            pPiece->attachmentId = strId;
            pPiece->fileName = pPiece->displayName = strId + QStringLiteral(".name");
        }
        listPieces.append(pPiece);
    }
    MVNoteItem *pItem = MVNoteItem::createItem();
    pItem->setNotePieces(listPieces);
    return pItem;
}
