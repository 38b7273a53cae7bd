#pragma once

#include "RecoverySummary.h"
#include "ReportRows.h"

#include <QCoreApplication>
#include <QHash>
#include <QSet>
#include <QString>

class MVBackup;
class OutputManifest;

/**
 * Writes the report a person opens in a browser: index.html and, under report/, the page's
 * script and style and the data of each view as scripts of a few thousand rows each (a page
 * opened from disk may load scripts but not read files). A view's data is loaded when the view
 * is opened, so that the report opens at once also for 100,000 contacts. A view of a category
 * not recovered in this run keeps what an earlier run wrote, as the lists do.
 */
class HtmlReportWriter
{
    Q_DECLARE_TR_FUNCTIONS(HtmlReportWriter)

public:
    HtmlReportWriter(const QString &strOutput, const ReportLinks &links = {});

    /** Places and lists every file of the report through @p pManifest, never over a file the
     *  tool did not write; before the first file is written. */
    void setManifest(OutputManifest *pManifest) { m_pManifest = pManifest; }

    /** Where the output holds what the views link to; before write(). */
    void setLinks(const ReportLinks &links) { m_links = links; }

    /** Writes the rows of the views of @p setCategories ahead of the rest, for categories
     *  whose items no longer change; write() then keeps them. False with a message in
     *  @p pError when a file cannot be written. */
    bool writeRows(const MVBackup &backup, const QSet<int> &setCategories, QString *pError);

    /** Writes the views of the categories in @p setCategories (manager ids), the run's summary
     *  and the page. False with a message in @p pError when a file cannot be written. */
    bool write(const MVBackup &backup, const RecoverySummary &summary,
               const QSet<int> &setCategories, const QString &strAccount, bool bStopped,
               QString *pError);

    /** The rows a data script holds. */
    static constexpr int kChunkRows = 4000;

private:
    /** A view's rows as written: how many, in how many data scripts. */
    struct WrittenRows {
        int nRows = 0;
        int nChunks = 0;
    };

    bool writeChunks(const ReportRows &rows, WrittenRows *pWritten, QString *pError) const;
    bool writeView(const ReportRows &rows, const WrittenRows &written,
                   const RecoverySummary &summary, const char *pszSummaryRow,
                   QString *pError) const;
    bool writePage(bool bStopped, QString *pError) const;
    QJsonArray filesOf(const QString &strKey) const;
    bool put(const QString &strRelative, const QByteArray &byteData, QString *pError) const;
    bool isOurs(const QString &strRelative) const;

    QString m_strOutput;
    OutputManifest *m_pManifest = nullptr;
    ReportLinks m_links;
    QString m_strDate;
    QHash<QString, WrittenRows> m_hashWritten; // views whose rows writeRows() wrote, by key
};
