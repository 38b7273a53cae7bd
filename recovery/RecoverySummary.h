#pragma once

#include <QCoreApplication>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

class MVBackup;

/** Per category: how many records the account held and how many items were recovered. */
class RecoverySummary
{
    Q_DECLARE_TR_FUNCTIONS(RecoverySummary)

public:
    /** What the account holds of a category its source does not serve (photos over
     *  CardDAV): nothing is lost there. */
    static constexpr int kNotServed = -2;
    /** How the summary names such a category. */
    static QString notServedText();

    struct Row {
        QString strCategory;
        int nHeld = -1; // -1: not counted; kNotServed: not served by the source
        int nRecovered = 0;
        int nDeleted = 0; // recovered items marked deleted
    };

    /** The recovered counts of the chosen categories (manager ids) from @p backup. */
    void collect(const MVBackup &backup, const QList<int> &listCategories);
    /** Sets what the account held for a list named as in collect(). */
    void setHeld(const QString &strCategory, int nHeld);

    QList<Row> rows() const { return m_listRows; }
    /** The files the account held that could not be read or used, each with the reason. */
    void setProblems(const QStringList &listProblems) { m_listProblems = listProblems; }
    QStringList problems() const { return m_listProblems; }
    /** The summary as text lines for the terminal. */
    QString text() const;
    /** Only the table of counts; without the recovered column when @p bRecovered is false
     *  (nothing was recovered yet). */
    QString countText(bool bRecovered = true) const;
    /** True when some record or file the account held was not recovered: a problem was
     *  named, or a category holds fewer items than the account. A category the source does
     *  not serve is no loss. */
    bool leftOut() const;
    /** The summary as a JSON object: {"categories": {name: {"inAccount", "recovered",
     *  "deleted"}}, "notRecovered": [problem, ...]}; a category not served by the source has
     *  "inAccount" null, "served" false and "note" saying so. */
    QJsonObject toJson() const;

private:
    QList<Row> m_listRows;
    QStringList m_listProblems;
};
