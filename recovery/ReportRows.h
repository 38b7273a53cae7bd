#pragma once

#include "MVNoteItem.h"

#include <QCoreApplication>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QVector>

#include <functional>

class MVBackup;
class MVData;
class MVFileItem;

/** Where the output holds what the report links to (paths relative to the output folder;
 *  empty: nothing there). */
struct ReportLinks {
    std::function<QString(const MVFileItem *)> thumbnail;
    std::function<QString(const MVNoteItem::NotePiece *)> preview;
    std::function<QString(const MVFileItem *pItem, const QString &strPath)> recovered;
    std::function<QString(int nNote)> noteText;
};

/**
 * One view of the report: the items of a category as the page shows them, made one row at a
 * time so that a list of 100,000 is never held twice. Dates are ISO 8601 ("2024-03-05 12:00",
 * or the day alone), whatever text the item shows. Photos are one row per file, with every
 * album that lists it.
 */
class ReportRows
{
    Q_DECLARE_TR_FUNCTIONS(ReportRows)

public:
    enum Kind { Contacts, Notes, Attachments, Reminders, Calendar, Photos };

    ReportRows(Kind eKind, const MVBackup &backup, const ReportLinks &links);

    /** The name of the view in file names and links ("contacts"). */
    QString key() const { return keyOf(m_eKind); }
    static QString keyOf(Kind eKind);
    QString title() const;
    /** The table's headers; empty for the views that are not tables. */
    QJsonArray columns() const;
    int count() const;
    QJsonObject row(int nIndex) const;

    /** The date of an item's column as ISO 8601, from its sort value where it has one. */
    static QString isoDate(const QVariant &sortValue, const QString &strText);

private:
    QJsonObject tableRow(const MVAbstractItem &item) const;
    QJsonObject noteRow(int nIndex) const;
    QJsonObject attachmentRow(const MVFileItem &item) const;
    QJsonObject photoRow(const QVector<int> &listItems) const;

    Kind m_eKind;
    const MVData *m_pList;
    ReportLinks m_links;
    QVector<QVector<int>> m_listFiles;                // photos: the items of each file
    QHash<QString, QPair<QString, int>> m_hashNoteOf; // attachment path → note title, index
};
