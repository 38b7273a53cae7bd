#pragma once

#include <QDir>
#include <QDirIterator>
#include <QString>

// The fixture account the DAV tests load into their servers.
namespace DavFixtures
{
inline const QString kAccount = QStringLiteral(TEST_DATA_DIR "/dav/account");

/** The resources of the fixture account below @p strKind (addressbooks, calendars,
 *  reminders), one a file. */
inline int count(const QString &strKind)
{
    int nFiles = 0;
    QDirIterator it(kAccount + QLatin1Char('/') + strKind, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        ++nFiles;
    }
    return nFiles;
}
} // namespace DavFixtures
