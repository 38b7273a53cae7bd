#pragma once

#include "cloud_export.h"

#include <QString>

#include <functional>

class DataProgress;

namespace cloud
{
/**
 * What an account source gets for one fetch or download: the progress sink (may be null),
 * a way to report a failure without stopping, and a way to report each file it made
 * available.
 *
 * begin() and step() drive the sink; once the sink has answered false, stopped() stays
 * true and the source must return at its next step.
 */
class CLOUD_EXPORT SourceContext
{
public:
    /** State codes passed to the state callback. */
    enum State { IoError = 0, BadData = 1 };

    using Reporter = std::function<void(int nState, const QString &strDetail)>;
    /** Hears of each file made available: its local path and, where the source has one,
     *  the local path of a smaller rendition ("" when none). */
    using FileListener = std::function<void(const QString &strFile, const QString &strRendition)>;

    SourceContext(DataProgress *pProgress, Reporter reporter, FileListener fileListener = {});

    /** Sets the total amount of the work and reports 0 done. False: stop. */
    bool begin(qint64 nTotal);
    /** Adds to the amount done and reports. False: stop. */
    bool step(qint64 nAmount = 1);
    bool stopped() const { return m_bStopped; }
    /** The progress sink (may be null), for a source that splits its pass into parts. */
    DataProgress *progress() const { return m_pProgress; }
    /** Reports the pass complete (done equal to total) unless it was stopped. A pass with
     *  no work is reported as one unit of one, so that it reads as complete, not as 0%. */
    void finish();

    /** Reports a failure (I/O or unusable data) of one file or record; the work goes on. */
    void report(int nState, const QString &strDetail) const;

    /** Names the file the source is reading now, so that messages the parsing libraries
     *  emit meanwhile are reported with it (see CloudData); empty: none. */
    void setCurrentFile(const QString &strFile) { m_strCurrentFile = strFile; }
    QString currentFile() const { return m_strCurrentFile; }

    /** Said by a source whose fetch, stopped, still delivers whole records of what had
     *  arrived (a live account, where each record took a transfer): the job then converts
     *  them, so that a stop keeps what came. A source that says nothing delivers nothing
     *  that counts once stopped. */
    void setDeliversOnStop() { m_bDeliversOnStop = true; }
    bool deliversOnStop() const { return m_bDeliversOnStop; }

    /** Reports a file the download pass made available on local disk. */
    void fileAvailable(const QString &strFile, const QString &strRendition = QString());
    /** How many files fileAvailable() reported in this pass. */
    int filesAvailable() const { return m_nFilesAvailable; }

private:
    DataProgress *m_pProgress;
    Reporter m_reporter;
    FileListener m_fileListener;
    bool m_bStopped = false;
    bool m_bDeliversOnStop = false;
    int m_nFilesAvailable = 0;
    QString m_strCurrentFile;
};
} // namespace cloud
