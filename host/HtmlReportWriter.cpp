/*
 * Builds the browser report index.html as one string in memory and writes it to the output folder
 * in a single save. write puts a style block and the run's summary first, then the sections in a
 * fixed order: contacts, notes, note attachments, reminders, calendar and photos. table handles
 * tabular lists, reading item values by column number. notes prints each text piece and each
 * attachment, as a preview image or a placeholder. grid shows the file lists as tiles. No image is
 * made here: the relative paths of thumbnails and previews are asked of the ImageExport object,
 * which records them as it writes the image files.
 */
#include "HtmlReportWriter.h"

#include "ImageExport.h"
#include "MVBackup.h"
#include "MVCalendarItem.h"
#include "MVData.h"
#include "MVFileItem.h"
#include "MVNoteItem.h"

#include <QDir>
#include <QSaveFile>
#include <QUrl>

namespace
{
// The date, and where it comes from when it is not the account's own record of it.
QString dateWithSource(const MVFileItem::DetailInfo &detail)
{
    // Either part empty gives the bare date, so an item with a source but no date gets an empty
    // text rather than a dangling "(from the …)".
    if (detail.createTimeSource.isEmpty() || detail.createTime.isEmpty())
        return detail.createTime;
    return QStringLiteral("%1 (from the %2)").arg(detail.createTime, detail.createTimeSource);
}

QString esc(const QString &strText)
{
    return strText.toHtmlEscaped();
}

/** A relative path as an attribute value: each segment percent-encoded. */
QString href(const QString &strRelative)
{
    // Segments are percent-encoded with '/' kept as the separator, then escaped for the attribute,
    // so "photos/a b&c.png" becomes "photos/a%20b%26c.png".
    return esc(QString::fromUtf8(QUrl::toPercentEncoding(strRelative, "/")));
}

// Inserted whole into the page's style element. The deleted, badge, tile, note and notice classes
// match the markup the functions below emit.
const char *kStyle = R"(
body{font-family:sans-serif;margin:24px;color:#222;background:#fafafa}
h1{font-size:24px}h2{font-size:19px;margin-top:32px;border-bottom:1px solid #ccc}
table{border-collapse:collapse;font-size:13px;background:#fff}
th,td{border:1px solid #ddd;padding:4px 8px;text-align:left;vertical-align:top}
th{background:#eee}
tr.deleted td{color:#999;background:#fff4f4}
.badge{display:inline-block;font-size:11px;background:#c33;color:#fff;border-radius:3px;padding:0 4px;margin-left:4px}
.grid{display:flex;flex-wrap:wrap;gap:12px}
.tile{width:160px;background:#fff;border:1px solid #ddd;padding:6px;font-size:12px;word-wrap:break-word}
.tile img{width:148px;height:148px;object-fit:contain;display:block;background:#eee}
.tile.deleted{background:#fff4f4}
.note{background:#fff;border:1px solid #ddd;padding:8px 12px;margin-bottom:12px}
.note.deleted{background:#fff4f4}
.note .meta{color:#777;font-size:12px}
.note .text{white-space:pre-wrap}
.note img{max-width:250px;display:block;margin:6px 0;border:1px solid #ddd}
.notice{background:#fff3cd;border:1px solid #e0c060;padding:8px}
)";

// Returned as raw markup, so callers append it after escaping their own text and the span stays
// intact.
QString deletedBadge(bool bDeleted)
{
    return bDeleted ? QStringLiteral("<span class=\"badge\">Deleted</span>") : QString();
}
} // namespace

HtmlReportWriter::HtmlReportWriter(const QString &strOutput, const ImageExport &images)
    : m_strOutput(strOutput), m_images(images)
{
}

// A row whose held count is below 0 shows "?" for an unknown number. The problems section appears
// only when there are problems, headed with their count.
QString HtmlReportWriter::summary(const RecoverySummary &summary, bool bStopped) const
{
    QString strHtml;
    if (bStopped)
        strHtml += QStringLiteral("<p class=\"notice\">The job was stopped by the user: the "
                                  "report holds what was recovered until then.</p>\n");
    strHtml += QStringLiteral("<table><tr><th>Category</th><th>In the account</th>"
                              "<th>Recovered</th><th>Of them deleted</th></tr>\n");
    for (const RecoverySummary::Row &row : summary.rows()) {
        // The two strings fill %1 and %2 in one call, then the two counts fill %3 and %4 in order.
        strHtml += QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td><td>%4</td></tr>\n")
                       .arg(esc(row.strCategory),
                            row.nHeld < 0 ? QStringLiteral("?") : QString::number(row.nHeld))
                       .arg(row.nRecovered)
                       .arg(row.nDeleted);
    }
    strHtml += QStringLiteral("</table>\n");
    const QStringList listProblems = summary.problems();
    if (!listProblems.isEmpty()) {
        strHtml +=
            QStringLiteral("<h2>Not read or not used (%1)</h2>\n<ul>\n").arg(listProblems.size());
        for (const QString &strProblem : listProblems)
            strHtml += QStringLiteral("<li>%1</li>\n").arg(esc(strProblem));
        strHtml += QStringLiteral("</ul>\n");
    }
    return strHtml;
}

// listColumns and listHeaders run in parallel: header k heads the cells read with
// value(listColumns[k]), and a column number below 0 asks for the all-day flag instead. The
// heading counts every entry, including any that at() gives as null and that the loop skips.
QString HtmlReportWriter::table(const QString &strTitle, const MVData &list,
                                const QList<int> &listColumns, const QStringList &listHeaders) const
{
    const int nCount = list.count(MVData::All);
    QString strHtml = QStringLiteral("<h2>%1 (%2)</h2>\n").arg(esc(strTitle)).arg(nCount);
    if (nCount == 0)
        return strHtml + QStringLiteral("<p>None.</p>\n");
    strHtml += QStringLiteral("<table><tr>");
    for (const QString &strHeader : listHeaders)
        strHtml += QStringLiteral("<th>%1</th>").arg(esc(strHeader));
    strHtml += QStringLiteral("</tr>\n");
    for (int i = 0; i < nCount; ++i) {
        const MVAbstractItem *pItem = list.at(i, false);
        if (!pItem)
            continue;
        strHtml +=
            pItem->isDeleted() ? QStringLiteral("<tr class=\"deleted\">") : QStringLiteral("<tr>");
        for (int k = 0; k < listColumns.size(); ++k) {
            const int nColumn = listColumns.at(k);
            QString strCell;
            if (nColumn < 0) {
                // Only calendar items carry the flag. Any other item, where the cast gives null,
                // shows "no".
                const auto *pEvent = dynamic_cast<const MVCalendarItem *>(pItem);
                strCell = pEvent && pEvent->allDay() ? QStringLiteral("yes") : QStringLiteral("no");
            } else {
                strCell = esc(pItem->value(nColumn));
            }
            // The Deleted badge goes into the first cell only, beside the row's leading value.
            if (k == 0)
                strCell += deletedBadge(pItem->isDeleted());
            strHtml += QStringLiteral("<td>%1</td>").arg(strCell);
        }
        strHtml += QStringLiteral("</tr>\n");
    }
    return strHtml + QStringLiteral("</table>\n");
}

// Each note becomes a box headed by its value 0, with values 2 and 3 as its meta line, followed by
// its pieces in their order. Entries that are not notes are skipped but still counted in the
// heading.
QString HtmlReportWriter::notes(const MVData &list) const
{
    const int nCount = list.count(MVData::All);
    QString strHtml = QStringLiteral("<h2>Notes (%1)</h2>\n").arg(nCount);
    if (nCount == 0)
        return strHtml + QStringLiteral("<p>None.</p>\n");
    for (int i = 0; i < nCount; ++i) {
        const auto *pNote = dynamic_cast<const MVNoteItem *>(list.at(i, false));
        if (!pNote)
            continue;
        strHtml +=
            QStringLiteral("<div class=\"note%1\"><h3>%2%3</h3><div class=\"meta\">%4 %5</div>\n")
                .arg(pNote->isDeleted() ? QStringLiteral(" deleted") : QString(),
                     esc(pNote->value(0)), deletedBadge(pNote->isDeleted()), esc(pNote->value(2)),
                     esc(pNote->value(3)));
        for (const MVNoteItem::NotePiece *pPiece : pNote->notePieces()) {
            if (!pPiece)
                continue;
            // A type 0 piece is written as escaped text in a pre-wrap box, so its line breaks
            // survive. Every other type is treated as an attachment.
            if (pPiece->type == 0) {
                strHtml +=
                    QStringLiteral("<div class=\"text\">%1</div>\n").arg(esc(pPiece->content));
                continue;
            }
            // An attachment with no recorded preview is still listed, by its display name or,
            // failing that, its content type.
            const QString strPreview = m_images.previewOf(pPiece);
            const QString strName =
                pPiece->displayName.isEmpty() ? pPiece->contentType : pPiece->displayName;
            if (!strPreview.isEmpty())
                strHtml += QStringLiteral("<img src=\"%1\" alt=\"%2\">\n")
                               .arg(href(strPreview), esc(strName));
            else
                strHtml += QStringLiteral("<div class=\"meta\">[attachment: %1]</div>\n")
                               .arg(esc(strName));
        }
        strHtml += QStringLiteral("</div>\n");
    }
    return strHtml;
}

// Entries that are not file items are skipped. A tile without a thumbnail still shows the name,
// the Deleted badge and the date with its source.
QString HtmlReportWriter::grid(const QString &strTitle, const MVData &list) const
{
    const int nCount = list.count(MVData::All);
    QString strHtml = QStringLiteral("<h2>%1 (%2)</h2>\n").arg(esc(strTitle)).arg(nCount);
    if (nCount == 0)
        return strHtml + QStringLiteral("<p>None.</p>\n");
    strHtml += QStringLiteral("<div class=\"grid\">\n");
    for (int i = 0; i < nCount; ++i) {
        const auto *pFile = dynamic_cast<const MVFileItem *>(list.at(i, false));
        if (!pFile)
            continue;
        const QString strThumbnail = m_images.thumbnailOf(pFile);
        strHtml += QStringLiteral("<div class=\"tile%1\">")
                       .arg(pFile->isDeleted() ? QStringLiteral(" deleted") : QString());
        if (!strThumbnail.isEmpty())
            strHtml += QStringLiteral("<img src=\"%1\" alt=\"%2\">")
                           .arg(href(strThumbnail), esc(pFile->value(0)));
        strHtml += QStringLiteral("<div>%1%2</div><div class=\"meta\">%3</div></div>\n")
                       .arg(esc(pFile->value(0)), deletedBadge(pFile->isDeleted()),
                            esc(dateWithSource(pFile->detailInfo())));
    }
    return strHtml + QStringLiteral("</div>\n");
}

// The column lists pick value numbers per category: reminders skip value 5, and the calendar's -1
// is its All day column.
bool HtmlReportWriter::write(const MVBackup &backup, const RecoverySummary &summaryRows,
                             bool bStopped, QString *pError)
{
    QString strHtml =
        QStringLiteral("<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
                       "<title>iCloud recovery report</title><style>%1</style></head><body>\n"
                       "<h1>iCloud recovery report</h1>\n")
            .arg(QLatin1String(kStyle));
    strHtml += summary(summaryRows, bStopped);
    strHtml += table(QStringLiteral("Contacts"), *backup.getContact(), {0, 1, 2, 3, 4},
                     {QStringLiteral("Name"), QStringLiteral("Organisation"),
                      QStringLiteral("Phones"), QStringLiteral("E-mails"), QStringLiteral("URLs")});
    strHtml += notes(*backup.getNote());
    strHtml += grid(QStringLiteral("Note attachments"), *backup.getNoteAttachment());
    strHtml += table(QStringLiteral("Reminders"), *backup.getReminder(), {0, 1, 2, 3, 4, 6},
                     {QStringLiteral("Title"), QStringLiteral("List"), QStringLiteral("Status"),
                      QStringLiteral("Due"), QStringLiteral("Tags"), QStringLiteral("Notes")});
    strHtml += table(QStringLiteral("Calendar"), *backup.getCalendar(), {0, 1, 2, 3, -1, 4, 10},
                     {QStringLiteral("Title"), QStringLiteral("Location"), QStringLiteral("Start"),
                      QStringLiteral("End"), QStringLiteral("All day"),
                      QStringLiteral("Description"), QStringLiteral("Calendar")});
    strHtml += grid(QStringLiteral("Photos"), *backup.getCamareRoll());
    strHtml += QStringLiteral("</body></html>\n");

    // QSaveFile writes to a temporary file and replaces index.html only on commit, so a failed
    // write leaves any earlier report whole. The message names the target path.
    QSaveFile file(QDir(m_strOutput).filePath(QStringLiteral("index.html")));
    if (!file.open(QIODevice::WriteOnly) || file.write(strHtml.toUtf8()) < 0 || !file.commit()) {
        *pError = QStringLiteral("Cannot write %1").arg(file.fileName());
        return false;
    }
    return true;
}
