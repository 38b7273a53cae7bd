#pragma once

#include <QCoreApplication>
#include <QString>

struct RecoveryOptions;

/** What a run tells of its account before and after it opens it. */
class AccountChecks
{
    Q_DECLARE_TR_FUNCTIONS(AccountChecks)

public:
    /** Why the account text of a path (a folder or a zip) cannot be an Apple data export,
     *  in the user's words; empty when it may be one, and for a server or another source. */
    static QString problemOf(const QString &strAccount);
    /** The Apple ID and where the account is, as the report names it; a server's address
     *  without any user name or password written into it. */
    static QString displayName(const RecoveryOptions &options);
};
