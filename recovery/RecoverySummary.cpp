#include "RecoverySummary.h"

#include "Categories.h"
#include "CategoryIds.h"
#include "MVBackup.h"
#include "MVData.h"
#include "MVFileItem.h"

#include <QJsonArray>
#include <QSet>

namespace
{
void addRow(QList<RecoverySummary::Row> &listRows, const QString &strName, const MVData *pList)
{
    RecoverySummary::Row row;
    row.strCategory = strName;
    row.nRecovered = pList->count(MVData::All);
    row.nDeleted = pList->count(MVData::Deleted);
    listRows.append(row);
}
} // namespace

void RecoverySummary::collect(const MVBackup &backup, const QList<int> &listCategories)
{
    m_listRows.clear();
    if (listCategories.contains(CategoryIds::Contacts))
        addRow(m_listRows, Categories::nameOf(CategoryIds::Contacts), backup.getContact());
    if (listCategories.contains(CategoryIds::Notes)) {
        addRow(m_listRows, Categories::nameOf(CategoryIds::Notes), backup.getNote());
        // The rows' names are keys too (setHeld(), the --json summary, the report's views):
        // the category names, and these, stay as they are in every language.
        addRow(m_listRows, QStringLiteral("note attachments"), backup.getNoteAttachment());
    }
    if (listCategories.contains(CategoryIds::Reminders))
        addRow(m_listRows, Categories::nameOf(CategoryIds::Reminders), backup.getReminder());
    if (listCategories.contains(CategoryIds::Calendar))
        addRow(m_listRows, Categories::nameOf(CategoryIds::Calendar), backup.getCalendar());
    if (listCategories.contains(CategoryIds::Photos)) {
        // A photo listed by several albums is an item per album; the files count it once.
        const MVData *pPhotos = backup.getCamareRoll();
        addRow(m_listRows, QStringLiteral("photos (album entries)"), pPhotos);
        QSet<QString> setFiles;
        QSet<QString> setDeleted;
        for (int i = 0; i < pPhotos->count(MVData::All); ++i) {
            const auto *pItem = dynamic_cast<const MVFileItem *>(pPhotos->at(i, false));
            if (!pItem)
                continue;
            setFiles.insert(pItem->filePath());
            if (pItem->isDeleted())
                setDeleted.insert(pItem->filePath());
        }
        Row row;
        row.strCategory = QStringLiteral("photo files");
        row.nRecovered = setFiles.size();
        row.nDeleted = setDeleted.size();
        m_listRows.append(row);
    }
}

QString RecoverySummary::notServedText()
{
    return tr("not served by this source");
}

void RecoverySummary::setHeld(const QString &strCategory, int nHeld)
{
    for (Row &row : m_listRows) {
        if (row.strCategory == strCategory)
            row.nHeld = nHeld;
    }
}

bool RecoverySummary::leftOut() const
{
    if (!m_listProblems.isEmpty())
        return true;
    for (const Row &row : m_listRows) {
        if (row.nHeld > row.nRecovered)
            return true;
    }
    return false;
}

QJsonObject RecoverySummary::toJson() const
{
    QJsonObject categories;
    for (const Row &row : m_listRows) {
        QJsonObject category{
            {QStringLiteral("inAccount"), row.nHeld < 0 ? QJsonValue() : QJsonValue(row.nHeld)},
            {QStringLiteral("recovered"), row.nRecovered},
            {QStringLiteral("deleted"), row.nDeleted}};
        if (row.nHeld == kNotServed) {
            category.insert(QStringLiteral("served"), false);
            // A note for the person reading the summary, in their language; "served" is
            // what a program reads.
            category.insert(QStringLiteral("note"), notServedText());
        }
        categories.insert(row.strCategory, category);
    }
    return QJsonObject{
        {QStringLiteral("categories"), categories},
        {QStringLiteral("notRecovered"), QJsonArray::fromStringList(m_listProblems)}};
}

QString RecoverySummary::text() const
{
    QString strText = countText();
    if (!m_listProblems.isEmpty()) {
        // A long list is in the report; the terminal shows its start.
        constexpr int kShown = 20;
        strText += QLatin1Char('\n') + tr("Not read or not used (%1):").arg(m_listProblems.size()) +
                   QLatin1Char('\n');
        for (const QString &strProblem : m_listProblems.mid(0, kShown))
            strText += QStringLiteral("  %1\n").arg(strProblem);
        if (m_listProblems.size() > kShown)
            strText += QStringLiteral("  ") +
                       tr("... and %1 more (see index.html)").arg(m_listProblems.size() - kShown) +
                       QLatin1Char('\n');
    }
    return strText;
}

QString RecoverySummary::countText(bool bRecovered) const
{
    QString strText = QStringLiteral("%1 %2").arg(tr("category"), -24).arg(tr("in account"), 10);
    if (bRecovered)
        strText += QStringLiteral(" %1").arg(tr("recovered (deleted)"), 20);
    strText += QLatin1Char('\n');
    for (const Row &row : m_listRows) {
        if (row.nHeld == kNotServed) {
            strText += QStringLiteral("%1 %2\n").arg(row.strCategory, -24).arg(notServedText());
            continue;
        }
        strText += QStringLiteral("%1 %2")
                       .arg(row.strCategory, -24)
                       .arg(row.nHeld < 0 ? QStringLiteral("?") : QString::number(row.nHeld), 10);
        if (bRecovered)
            strText += QStringLiteral(" %1").arg(
                QStringLiteral("%1 (%2)").arg(row.nRecovered).arg(row.nDeleted), 20);
        strText += QLatin1Char('\n');
    }
    return strText;
}
