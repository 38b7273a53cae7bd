#pragma once

#include <QDateTime>
#include <QString>

namespace cloud
{
/** The date texts of account exports, read as UTC. Invalid results for texts in no known
 *  form. */
class ExportDates
{
public:
    /** "MM-DD-YYYY HH:MM:SS" (notes), also without seconds, and ISO 8601. */
    static QDateTime noteDate(const QString &strText);
    /** "Saturday June 4,2022 12:11 PM GMT" (photos), quoted or not, and ISO 8601. */
    static QDateTime photoDate(const QString &strText);
    /** yes/no, true/false, 1/0. */
    static bool flag(const QString &strText);
};
} // namespace cloud
