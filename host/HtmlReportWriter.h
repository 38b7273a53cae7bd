#pragma once

#include "RecoverySummary.h"
#include "ReportRows.h"

#include <QSet>
#include <QString>

class MVBackup;

/**
 * Writes the report a person opens in a browser: index.html and, under report/, the page's
 * script and style and the data of each view as scripts of a few thousand rows each (a page
 * opened from disk may load scripts but not read files). A view's data is loaded when the view
 * is opened, so that the report opens at once also for 100,000 contacts. A view of a category
 * not recovered in this run keeps what an earlier run wrote, as the lists do.
 */
class HtmlReportWriter
{
public:
    HtmlReportWriter(const QString &strOutput, const ReportLinks &links);

    /** Writes the views of the categories in @p setCategories (manager ids), the run's summary
     *  and the page. False with a message in @p pError when a file cannot be written. */
    bool write(const MVBackup &backup, const RecoverySummary &summary,
               const QSet<int> &setCategories, const QString &strAccount, bool bStopped,
               QString *pError);

    /** The rows a data script holds. */
    static constexpr int kChunkRows = 4000;

private:
    bool writeView(const ReportRows &rows, const RecoverySummary &summary,
                   const char *pszSummaryRow, QString *pError) const;
    bool writePage(QString *pError) const;
    QJsonArray filesOf(const QString &strKey) const;

    QString m_strOutput;
    ReportLinks m_links;
    QString m_strDate;
};
