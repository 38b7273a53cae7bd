#include "CloudData.h"
#include "MVBackup.h"
#include "MVData.h"
#include "MVFileItem.h"
#include "MVNoteItem.h"
#include "NoteService.h"
#include "TestImages.h"
#include "UpdateRun.h"

#include <QDirIterator>
#include <QtTest>

namespace
{
const QRgb kRed = qRgb(255, 0, 0);
const QRgb kGreen = qRgb(0, 255, 0);
const QRgb kBlue = qRgb(0, 0, 255);
const QRgb kWhite = qRgb(255, 255, 255);
const QRgb kMagenta = qRgb(255, 0, 255);
const QRgb kCyan = qRgb(0, 255, 255);
const QRgb kGrey = qRgb(128, 128, 128);

QStringList g_listWarnings;
QtMessageHandler g_previous = nullptr;

void keepWarnings(QtMsgType eType, const QMessageLogContext &context, const QString &strText)
{
    if (eType == QtWarningMsg)
        g_listWarnings.append(strText);
    else if (g_previous)
        g_previous(eType, context, strText);
}

QByteArray readAll(const QString &strPath)
{
    QFile file(strPath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The colours at the quarter points of @p image, against top left, top right, bottom left,
// bottom right; empty when they match.
QString colourMismatch(const QImage &image, const QList<QRgb> &listColours)
{
    for (int i = 0; i < 4; ++i) {
        const QPoint point((i % 2 ? 3 : 1) * image.width() / 4,
                           (i / 2 ? 3 : 1) * image.height() / 4);
        if (!TestImages::isNear(image.pixel(point), listColours.at(i), 70))
            return QStringLiteral("quarter %1 is %2").arg(i).arg(QColor(image.pixel(point)).name());
    }
    return QString();
}

// What one attachment became.
struct Outcome {
    QImage thumbnail;     // the item's
    QImage preview;       // the note piece's
    QString strNoPreview; // why the item has no thumbnail
    QString strFile;      // the item's file
};
} // namespace

// Notes whose attachments are of every kind a phone leaves, from the account folder through
// the download pass (renditions) to the update stage's items, thumbnails and previews.
class AttachmentPipelineTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_strAccount;
    QMap<QString, Outcome> m_mapOutcomes; // the attachment's note title → what it became
    QStringList m_listWarnings;
    QList<UpdateRun::Problem> m_listProblems;

    /** A note titled @p strTitle whose one attachment holds @p bytes, named @p strName. */
    bool addNote(const QString &strTitle, const QString &strName, const QByteArray &bytes)
    {
        const QString strFolder =
            m_strAccount + QStringLiteral("/iCloud Notes/Notes/") + strTitle + QLatin1Char('/');
        return QDir().mkpath(strFolder) &&
               TestImages::writeBytes(
                   strFolder + strTitle + QStringLiteral(".txt"),
                   (strTitle + QStringLiteral("\n") + QChar(0xFFFC) + QStringLiteral("\n"))
                       .toUtf8()) &&
               TestImages::writeBytes(strFolder + strName, bytes) && !bytes.isEmpty();
    }

    /** Runs the whole pass over the account with @p strCache and @p nLimit (below 0: the
     *  default). */
    void recoverNotes(const QString &strCache, qint64 nLimit)
    {
        g_listWarnings.clear();
        g_previous = qInstallMessageHandler(keepWarnings);
        CloudData cloud;
        cloud.setCachePath(strCache);
        if (nLimit >= 0)
            cloud.setCacheLimit(nLimit);
        cloud.setPrarm(m_strAccount, UpdateRun::recordState, nullptr);
        cloud.auth(QStringLiteral("a@example.com"), QString(), nullptr);
        UpdateRun::clearProblems();
        cloud.loadDatas({CloudData::Notes});
        cloud.downloadAll();
        // The note items as the converter leaves them: one attachment piece each.
        MVBackup backup;
        QMap<QString, QString> mapTitleByFile;
        for (const note *pNote : cloud.getNote()->notes()) {
            QStringList listIds;
            for (const NoteAttachment *pAttachment : pNote->attachments)
                listIds.append(pAttachment->id);
            for (const NoteFileGroup *pGroup : pNote->fileGroups) {
                for (const NoteFile &file : pGroup->files)
                    mapTitleByFile.insert(file.filePath, pNote->title);
            }
            backup.getNote()->append(UpdateRun::noteItem(listIds));
        }
        UpdateRun::runOn(cloud, backup, {27});
        qInstallMessageHandler(g_previous);
        m_listWarnings = g_listWarnings;
        m_listProblems = UpdateRun::lastProblems();

        m_mapOutcomes.clear();
        for (int j = 0; j < backup.getNote()->count(MVData::All); ++j) {
            const auto *pNote = dynamic_cast<const MVNoteItem *>(backup.getNote()->at(j, false));
            for (const MVNoteItem::NotePiece *pPiece : pNote->notePieces()) {
                if (!pPiece->filePath.isEmpty())
                    m_mapOutcomes[mapTitleByFile.value(pPiece->filePath)].preview =
                        pPiece->thumbnail;
            }
        }
        const MVData *pItems = backup.getNoteAttachment();
        for (int i = 0; i < pItems->count(MVData::All); ++i) {
            const auto *pItem = dynamic_cast<const MVFileItem *>(pItems->at(i, false));
            Outcome &outcome = m_mapOutcomes[mapTitleByFile.value(pItem->filePath())];
            outcome.thumbnail = pItem->thumbnail();
            outcome.strNoPreview = pItem->noPreviewReason();
            outcome.strFile = pItem->filePath();
        }
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_strAccount = m_dir.filePath(QStringLiteral("account"));
        const QString strMedia = QStringLiteral(TEST_DATA_DIR "/media/");
        QVERIFY(addNote("Heic", "Attachment.heic", readAll(strMedia + "rotated.heic")));
        QVERIFY(addNote("Video", "Attachment.mov", readAll(strMedia + "landscape.mov")));
        QVERIFY(addNote("Turned video", "Attachment.mp4", readAll(strMedia + "portrait.mp4")));
        QVERIFY(addNote("Raw", "Attachment.dng", readAll(strMedia + "preview.dng")));
        QVERIFY(addNote("Pdf", "Attachment.pdf", TestImages::rotatedPdf()));
        QVERIFY(addNote("Pdf page", "Attachment.pdf", TestImages::pdf(QSizeF(200, 300))));
        QVERIFY(addNote("Large photo", "Attachment.jpeg",
                        TestImages::jpeg(TestImages::quadrants(4000, 3000))));
        QVERIFY(addNote("Audio", "Attachment.m4a", readAll(strMedia + "audio-only.m4a")));
        // A text file would be a note of its own, a zip archive would be read as part of the
        // account: a document and an archive of other kinds stand for them.
        QVERIFY(addNote("Text", "Attachment.rtf", "{\\rtf1\\ansi Minutes of the meeting}\n"));
        QVERIFY(addNote("Archive", "Attachment.7z",
                        QByteArray("7z\xbc\xaf\x27\x1c\0\x04", 8) + QByteArray(24, 0)));
    }

    // Each attachment a picture can be drawn from has an upright thumbnail and preview, made
    // from the download pass's rendition.
    void everyAttachmentComesThroughUpright_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QList<QRgb>>("colours");
        const QList<QRgb> quadrants{kRed, kGreen, kBlue, kWhite};
        QTest::newRow("HEIC turned (orientation 6)")
            << "Heic" << QList<QRgb>{kRed, kBlue, kWhite, kBlue};
        QTest::newRow("QuickTime video") << "Video" << QList<QRgb>{kRed, kBlue, kMagenta, kBlue};
        QTest::newRow("MP4 turned by its display matrix")
            << "Turned video" << QList<QRgb>{kRed, kBlue, kCyan, kBlue};
        QTest::newRow("DNG") << "Raw" << QList<QRgb>{kRed, kBlue, kGrey, kBlue};
        QTest::newRow("PDF turned by its page's /Rotate") << "Pdf" << quadrants;
        QTest::newRow("PDF, paper left white") << "Pdf page" << quadrants;
        QTest::newRow("large JPEG") << "Large photo" << quadrants;
    }

    void everyAttachmentComesThroughUpright()
    {
        QFETCH(QString, title);
        QFETCH(QList<QRgb>, colours);
        if (m_mapOutcomes.isEmpty())
            recoverNotes(m_dir.filePath(QStringLiteral("cache")), -1);
        QVERIFY2(m_mapOutcomes.contains(title), qPrintable(m_mapOutcomes.keys().join(", ")));
        const Outcome outcome = m_mapOutcomes.value(title);
        QVERIFY2(outcome.strNoPreview.isEmpty(), qPrintable(outcome.strNoPreview));
        QCOMPARE(outcome.thumbnail.size(), QSize(100, 100));
        QString strMismatch = colourMismatch(outcome.thumbnail, colours);
        QVERIFY2(strMismatch.isEmpty(), qPrintable(QStringLiteral("thumbnail: ") + strMismatch));
        QVERIFY(!outcome.preview.isNull());
        QVERIFY(outcome.preview.width() <= 250);
        strMismatch = colourMismatch(outcome.preview, colours);
        QVERIFY2(strMismatch.isEmpty(), qPrintable(QStringLiteral("preview: ") + strMismatch));
        // The item is the user's own file, never the rendition.
        QVERIFY2(outcome.strFile.startsWith(m_strAccount), qPrintable(outcome.strFile));
    }

    // An attachment that holds no picture keeps its file item, without a thumbnail, and is
    // neither a problem nor a warning: nothing of it is lost.
    void attachmentWithoutPictureIsNoLoss_data()
    {
        QTest::addColumn<QString>("title");
        QTest::newRow("audio") << "Audio";
        QTest::newRow("text document") << "Text";
        QTest::newRow("archive") << "Archive";
    }

    void attachmentWithoutPictureIsNoLoss()
    {
        QFETCH(QString, title);
        if (m_mapOutcomes.isEmpty())
            recoverNotes(m_dir.filePath(QStringLiteral("cache")), -1);
        QVERIFY2(m_mapOutcomes.contains(title), qPrintable(m_mapOutcomes.keys().join(", ")));
        const Outcome outcome = m_mapOutcomes.value(title);
        QVERIFY(outcome.strFile.startsWith(m_strAccount + QStringLiteral("/iCloud Notes/Notes/") +
                                           title + QLatin1Char('/')));
        QVERIFY(outcome.thumbnail.isNull());
        QVERIFY(outcome.preview.isNull());
        for (const UpdateRun::Problem &problem : qAsConst(m_listProblems))
            QVERIFY2(!problem.strDetail.contains(title), qPrintable(problem.strDetail));
        QVERIFY(m_listProblems.isEmpty());
        for (const QString &strWarning : qAsConst(m_listWarnings))
            QVERIFY2(!strWarning.contains(QStringLiteral("/") + title + QStringLiteral("/")),
                     qPrintable(strWarning));
    }

    // A cache that may keep nothing still serves the run everything it made: the renditions
    // last until the update stage has drawn from them, and the files that are not the
    // cache's stay.
    void cacheLimitKeepsWhatTheRunUses()
    {
        const QString strCache = m_dir.filePath(QStringLiteral("small-cache"));
        const QString strForeign = strCache + QStringLiteral("/thumbnails/keep-me.jpg");
        QVERIFY(QDir().mkpath(QFileInfo(strForeign).path()));
        QVERIFY(TestImages::writeBytes(strForeign, QByteArray("not the cache's")));
        recoverNotes(strCache, 0);
        for (const char *pszTitle : {"Heic", "Video", "Raw", "Pdf"}) {
            const Outcome outcome = m_mapOutcomes.value(QLatin1String(pszTitle));
            QVERIFY2(outcome.strNoPreview.isEmpty(), pszTitle);
            QCOMPARE(outcome.thumbnail.size(), QSize(100, 100));
            QVERIFY(!outcome.preview.isNull());
        }
        QVERIFY(QFileInfo::exists(strForeign));

        // The next run begins by clearing what the last one left over the limit.
        QDirIterator it(strCache + QStringLiteral("/thumbnails"), QDir::Files,
                        QDirIterator::Subdirectories);
        QStringList listBefore;
        while (it.hasNext())
            listBefore.append(it.next());
        QVERIFY(listBefore.size() > 1);
        QFile::remove(m_strAccount + QStringLiteral("/iCloud Notes/Notes/Raw/Attachment.dng"));
        QDir(m_strAccount + QStringLiteral("/iCloud Notes/Notes/Raw")).removeRecursively();
        recoverNotes(strCache, 0);
        QDirIterator after(strCache + QStringLiteral("/thumbnails"), QDir::Files,
                           QDirIterator::Subdirectories);
        QStringList listAfter;
        while (after.hasNext())
            listAfter.append(after.next());
        QVERIFY(listAfter.contains(strForeign));
        // The RAW attachment is gone from the account: its rendition was no longer used.
        QCOMPARE(listAfter.size(), listBefore.size() - 1);
    }
};

QTEST_MAIN(AttachmentPipelineTest)
#include "tst_attachment_pipeline.moc"
