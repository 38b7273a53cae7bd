#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace cloud
{
/**
 * A tolerant reader of comma-separated text as account exports write it: UTF-8 with or
 * without a byte-order mark, CR LF or LF line ends, fields quoted or not, doubled quotes
 * inside quoted fields, line breaks inside quoted fields. A quote that is never closed
 * runs to the end of the text; blank lines are skipped. Never fails.
 */
class CsvReader
{
public:
    /** The rows of @p byteText, each a list of fields. */
    static QList<QStringList> parse(const QByteArray &byteText);

    /** True when @p byteText is valid UTF-8 without NUL characters: a CSV file at all. */
    static bool isText(const QByteArray &byteText);

    /** The position of a header field, compared without regard to case or blanks; -1
     *  when none of @p listNames is in @p listHeader. */
    static int column(const QStringList &listHeader, const QStringList &listNames);
};
} // namespace cloud
