#pragma once

#include <QList>
#include <QMap>
#include <QString>

/**
 * Counts what an account holds, per category, from its raw data (CloudData::countRecords(),
 * no fetch), through a cloud account object of its own, so the summary can set the
 * recovered items against it and every loss shows.
 * Signs in with the same settings; a two-step verification made by the job's sign-in is
 * remembered in the cookie folder, so no second code is needed.
 */
class AccountCounter
{
public:
    /** Category name (as RecoverySummary names them) → records held, or
     *  RecoverySummary::kNotServed for a category the account's source does not serve; a
     *  category the source cannot count is left out; empty when the account could not be
     *  signed in to. */
    static QMap<QString, int> count(const QString &strCookiePath, const QString &strParam,
                                    const QString &strCaFile, const QString &strAppleId,
                                    const QString &strPassword, const QList<int> &listCategories);
};
