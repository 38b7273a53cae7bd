#include "HtmlReportWriter.h"

#include "Categories.h"
#include "CategoryIds.h"
#include "MVBackup.h"
#include "OutputFile.h"
#include "OutputManifest.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>

namespace
{
// The manager's category of each view, in the order the page shows them, and its row of the
// summary (the rows' names are keys: not translated).
const struct {
    ReportRows::Kind eKind;
    int nCategory;
    const char *pszSummaryRow;
} kViews[] = {{ReportRows::Photos, CategoryIds::Photos, "photo files"},
              {ReportRows::Contacts, CategoryIds::Contacts, "contacts"},
              {ReportRows::Notes, CategoryIds::Notes, "notes"},
              {ReportRows::Attachments, CategoryIds::Notes, "note attachments"},
              {ReportRows::Calendar, CategoryIds::Calendar, "calendar"},
              {ReportRows::Reminders, CategoryIds::Reminders, "reminders"}};

const QString kDataFolder = QStringLiteral("report/data/");

QByteArray compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

RecoverySummary::Row summaryRow(const RecoverySummary &summary, const char *pszName)
{
    for (const RecoverySummary::Row &row : summary.rows()) {
        if (row.strCategory == QLatin1String(pszName))
            return row;
    }
    return {};
}
} // namespace

// The page's own files, kept in the program (a static library's resources are registered by
// hand). Outside the namespace, as the registration function is a global one.
static void initReportResources()
{
    Q_INIT_RESOURCE(report);
}

HtmlReportWriter::HtmlReportWriter(const QString &strOutput, const ReportLinks &links)
    : m_strOutput(strOutput), m_links(links),
      m_strDate(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")))
{
    initReportResources();
}

bool HtmlReportWriter::put(const QString &strRelative, const QByteArray &byteData,
                           QString *pError) const
{
    const QString strPlaced = m_pManifest ? m_pManifest->place(strRelative) : strRelative;
    return OutputFile::write(QDir(m_strOutput).filePath(strPlaced), byteData, pError, QDateTime(),
                             m_pManifest);
}

bool HtmlReportWriter::isOurs(const QString &strRelative) const
{
    return m_pManifest ? m_pManifest->isUnchanged(strRelative)
                       : QFileInfo::exists(QDir(m_strOutput).filePath(strRelative));
}

QJsonArray HtmlReportWriter::filesOf(const QString &strKey) const
{
    // The files other programs import, and the lists; only those that are there.
    const QDir output(m_strOutput);
    QStringList listFiles;
    if (strKey == QLatin1String("contacts"))
        listFiles << QStringLiteral("contacts.vcf") << QStringLiteral("contacts.csv");
    else if (strKey == QLatin1String("calendar") || strKey == QLatin1String("reminders")) {
        const QString strFolder =
            strKey == QLatin1String("calendar") ? QStringLiteral("calendars") : strKey;
        for (const QString &strName :
             QDir(output.filePath(strFolder))
                 .entryList({QStringLiteral("*.ics")}, QDir::Files, QDir::Name))
            listFiles << strFolder + QLatin1Char('/') + strName;
    } else if (strKey == QLatin1String("notes") || strKey == QLatin1String("photos"))
        listFiles << strKey + QLatin1Char('/');
    // Each view's key is the name of its category, but for the attachments of the notes.
    listFiles << (strKey == QLatin1String("attachments")
                      ? Categories::noteAttachmentsList()
                      : Categories::listOf(Categories::idOf(strKey)));
    QJsonArray files;
    for (const QString &strFile : qAsConst(listFiles)) {
        // The files of this run where they went; a folder is linked when it is there.
        const QString strPlaced = m_pManifest ? m_pManifest->placed(strFile) : strFile;
        if (strPlaced.endsWith(QLatin1Char('/')) ? QFileInfo::exists(output.filePath(strPlaced))
                                                 : isOurs(strPlaced))
            files.append(strPlaced);
    }
    return files;
}

bool HtmlReportWriter::writeChunks(const ReportRows &rows, WrittenRows *pWritten,
                                   QString *pError) const
{
    const QString strKey = rows.key();
    const QString strBase = kDataFolder + strKey;
    const int nRows = rows.count();
    int nChunks = 0;
    for (int nFirst = 0; nFirst < nRows; nFirst += kChunkRows, ++nChunks) {
        QByteArray byteChunk =
            "Report.rows(\"" + strKey.toLatin1() + "\"," + QByteArray::number(nChunks) + ",[\n";
        for (int i = nFirst; i < qMin(nRows, nFirst + kChunkRows); ++i)
            byteChunk += (i > nFirst ? ",\n" : "") + compact(rows.row(i));
        byteChunk += "\n]);\n";
        if (!put(strBase + QStringLiteral("-%1.js").arg(nChunks), byteChunk, pError))
            return false;
    }
    // Chunks an earlier, larger run left behind (only its own, unchanged).
    const auto discard = [this](const QString &strRelative) {
        return m_pManifest ? m_pManifest->discard(strRelative)
                           : QFile::remove(QDir(m_strOutput).filePath(strRelative));
    };
    for (int n = nChunks; discard(strBase + QStringLiteral("-%1.js").arg(n)); ++n) {
    }
    *pWritten = {nRows, nChunks};
    return true;
}

bool HtmlReportWriter::writeView(const ReportRows &rows, const WrittenRows &written,
                                 const RecoverySummary &summary, const char *pszSummaryRow,
                                 QString *pError) const
{
    const QString strKey = rows.key();
    const RecoverySummary::Row row = summaryRow(summary, pszSummaryRow);
    QJsonObject view{{QStringLiteral("key"), strKey},
                     {QStringLiteral("title"), rows.title()},
                     {QStringLiteral("date"), m_strDate},
                     {QStringLiteral("inAccount"), row.nHeld < 0 ? QJsonValue() : row.nHeld},
                     {QStringLiteral("recovered"), row.nRecovered},
                     {QStringLiteral("deleted"), row.nDeleted},
                     {QStringLiteral("notRecovered"),
                      row.nHeld < 0 ? QJsonValue() : qMax(0, row.nHeld - row.nRecovered)},
                     {QStringLiteral("rows"), written.nRows},
                     {QStringLiteral("chunks"), written.nChunks},
                     {QStringLiteral("columns"), rows.columns()},
                     {QStringLiteral("files"), filesOf(strKey)}};
    if (row.nHeld == RecoverySummary::kNotServed)
        view.insert(QStringLiteral("notServed"), RecoverySummary::notServedText());
    if (rows.key() == QLatin1String("photos"))
        view.insert(QStringLiteral("albumEntries"),
                    summaryRow(summary, "photos (album entries)").nRecovered);
    return put(kDataFolder + strKey + ".js", "Report.view(" + compact(view) + ");\n", pError);
}

bool HtmlReportWriter::writePage(bool bStopped, QString *pError) const
{
    for (const char *pszFile : {"report.js", "report.css"}) {
        QFile resource(QStringLiteral(":/report/") + QLatin1String(pszFile));
        if (!resource.open(QIODevice::ReadOnly) ||
            !put(QStringLiteral("report/") + QLatin1String(pszFile), resource.readAll(), pError))
            return false;
    }
    // The views of this run and of earlier runs into the same folder, in the page's order.
    QByteArray byteScripts;
    for (const auto &view : kViews) {
        const QString strScript =
            kDataFolder + ReportRows::keyOf(view.eKind) + QStringLiteral(".js");
        const QString strPlaced = m_pManifest ? m_pManifest->placed(strScript) : strScript;
        if (isOurs(strPlaced))
            byteScripts += "<script src=\"" + strPlaced.toUtf8() + "\"></script>\n";
    }
    QFile page(QStringLiteral(":/report/index.html"));
    if (!page.open(QIODevice::ReadOnly)) {
        *pError = tr("The report's page is missing from the program");
        return false;
    }
    QByteArray bytePage = page.readAll();
    bytePage.replace("<!-- views -->\n", byteScripts);
    // In the page itself, so that it shows also where the page's script does not run.
    const QString strStopped = tr("This recovery was stopped before it finished; it lists what had "
                                  "been recovered by then.");
    bytePage.replace("<!-- stopped -->\n", bStopped
                                               ? "<p class=\"notice\" role=\"status\">" +
                                                     strStopped.toHtmlEscaped().toUtf8() + "</p>\n"
                                               : QByteArray());
    return put(QStringLiteral("index.html"), bytePage, pError);
}

bool HtmlReportWriter::writeRows(const MVBackup &backup, const QSet<int> &setCategories,
                                 QString *pError)
{
    for (const auto &view : kViews) {
        if (!setCategories.contains(view.nCategory))
            continue;
        const ReportRows rows(view.eKind, backup, m_links);
        WrittenRows written;
        if (!writeChunks(rows, &written, pError))
            return false;
        m_hashWritten.insert(rows.key(), written);
    }
    return true;
}

bool HtmlReportWriter::write(const MVBackup &backup, const RecoverySummary &summary,
                             const QSet<int> &setCategories, const QString &strAccount,
                             bool bStopped, QString *pError)
{
    for (const auto &view : kViews) {
        if (!setCategories.contains(view.nCategory))
            continue;
        const ReportRows rows(view.eKind, backup, m_links);
        WrittenRows written = m_hashWritten.value(rows.key());
        if ((!m_hashWritten.contains(rows.key()) && !writeChunks(rows, &written, pError)) ||
            !writeView(rows, written, summary, view.pszSummaryRow, pError))
            return false;
    }
    const QJsonObject run{
        {QStringLiteral("account"), strAccount},
        {QStringLiteral("date"), m_strDate},
        {QStringLiteral("stopped"), bStopped},
        {QStringLiteral("problems"), QJsonArray::fromStringList(summary.problems())}};
    return put(kDataFolder + QStringLiteral("run.js"), "Report.run(" + compact(run) + ");\n",
               pError) &&
           writePage(bStopped, pError);
}
