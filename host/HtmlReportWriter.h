#pragma once

#include "RecoverySummary.h"

#include <QString>

class ImageExport;
class MVBackup;
class MVData;

/**
 * Writes index.html: a report a person can open in a browser, with the summary, a table
 * per category, notes with their text and attachment previews, and photos as a grid of
 * thumbnails. Items deleted in the account are marked. Every text from the account is
 * HTML-escaped; images are referenced by paths relative to the report.
 */
class HtmlReportWriter
{
public:
    HtmlReportWriter(const QString &strOutput, const ImageExport &images);

    bool write(const MVBackup &backup, const RecoverySummary &summary, bool bStopped,
               QString *pError);

private:
    QString table(const QString &strTitle, const MVData &list, const QList<int> &listColumns,
                  const QStringList &listHeaders) const;
    QString notes(const MVData &list) const;
    QString grid(const QString &strTitle, const MVData &list) const;
    QString summary(const RecoverySummary &summary, bool bStopped) const;

    QString m_strOutput;
    const ImageExport &m_images;
};
