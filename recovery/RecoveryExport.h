#pragma once

#include "RecoveryError.h"
#include "RecoverySummary.h"

#include <QObject>
#include <QSet>
#include <QString>

#include <memory>

class MVBackup;
class OutputWriter;

/**
 * Writes the items of a run that kept them (RecoveryOptions::strOutput empty) to a folder the
 * user chose later, for the categories chosen then: the same output as a run that wrote as it
 * went, report included. The free space is checked before anything is written. Lives on one
 * thread and never blocks it.
 */
class RecoveryExport : public QObject
{
    Q_OBJECT

public:
    /** @p runSummary: the run's summary, whose counts of the account the report shows. */
    RecoveryExport(const MVBackup &backup, const RecoverySummary &runSummary,
                   QObject *pParent = nullptr);
    ~RecoveryExport() override;

    /** What the files of these categories take, with a margin for the lists, thumbnails and
     *  report: what the folder's disk must have free. */
    static qint64 bytesNeeded(const MVBackup &backup, const QSet<int> &setCategories);
    /** Free bytes on the disk that holds @p strFolder (or would hold it); -1 unknown. */
    static qint64 bytesFree(const QString &strFolder);

    void setPhotoFolders(const QString &strFolders) { m_strPhotoFolders = strFolders; }
    /** Starts writing @p setCategories to @p strFolder; returns at once. */
    void start(const QString &strFolder, const QSet<int> &setCategories);
    void setPaused(bool bPaused);
    /** What has not started is dropped; what has ends whole. */
    void stop();

    /** After finished(): the report, when it was written. */
    QString reportFile() const;
    QString folder() const { return m_strFolder; }

signals:
    void notice(const QString &strText);
    void problem(const QString &strText);
    void progress(const QString &strStage, int nPercent, const QString &strDetail);
    /** Done (Done or FinishedWithLosses), stopped (StoppedByUser) or failed
     *  (UsageOrOutputError, told through problem()). */
    void finished(RecoveryOutcome eOutcome);

private:
    void begin(const QSet<int> &setCategories);
    void onWritten();

    const MVBackup &m_backup;
    RecoverySummary m_runSummary;
    RecoverySummary m_summary;
    std::unique_ptr<OutputWriter> m_pWriter;
    QString m_strFolder;
    QString m_strPhotoFolders = QStringLiteral("date");
    bool m_bPaused = false;
    bool m_bStopped = false;
};
