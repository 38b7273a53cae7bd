/*
 * Turns a contact, calendar, CSV or note file into plain text lines showing what the project's
 * readers make of it. forFile picks the reader by file suffix; vcard, icalendar, csv and noteText
 * run that reader, then pass its results through a Block, which appends "field: value" lines under
 * bracketed headings and leaves out empty strings and invalid dates. String values pass through
 * escaped, dates through dateText and times through dateTimeText, so that control characters,
 * leading or trailing spaces and time zones show up as visible text. Each call builds and returns
 * its own list; nothing is shared between calls.
 */
#include "RecordDump.h"

#include "CsvReader.h"
#include "ICalendarReader.h"
#include "NotesReader.h"
#include "VCardReader.h"

#include <QDateTime>
#include <QFileInfo>
#include <QMap>
#include <QTimeZone>

using namespace cloud;

namespace
{
QString escaped(const QString &strValue)
{
    QString strOut;
    strOut.reserve(strValue.size());
    for (const QChar ch : strValue) {
        if (ch == QLatin1Char('\\'))
            strOut += QLatin1String("\\\\");
        else if (ch == QLatin1Char('\n'))
            strOut += QLatin1String("\\n");
        else if (ch == QLatin1Char('\r'))
            strOut += QLatin1String("\\r");
        else if (ch == QLatin1Char('\t'))
            strOut += QLatin1String("\\t");
        else if (ch.category() == QChar::Other_Control || ch.category() == QChar::Other_Format ||
                 ch == QChar::LineSeparator || ch == QChar::ParagraphSeparator)
            // A byte-order mark or a stray control character left in a value shows.
            strOut += QStringLiteral("\\u%1").arg(ch.unicode(), 4, 16, QLatin1Char('0'));
        else
            strOut += ch;
    }
    // Checked after escaping, so tabs and newlines are already visible; a value that still starts
    // or ends with whitespace, e.g. " x", is wrapped in quotes as " x" with its quotes, so that
    // the spaces show.
    if (strOut != strOut.trimmed())
        strOut = QLatin1Char('"') + strOut + QLatin1Char('"');
    return strOut;
}

// Seconds to a sign and hours:minutes, dropping leftover seconds: -16200 is 270 minutes and gives
// -04:30, and 0 gives +00:00.
QString offsetText(int nSeconds)
{
    const QChar chSign = nSeconds < 0 ? QLatin1Char('-') : QLatin1Char('+');
    const int nMinutes = qAbs(nSeconds) / 60;
    return chSign + QStringLiteral("%1:%2")
                        .arg(nMinutes / 60, 2, 10, QLatin1Char('0'))
                        .arg(nMinutes % 60, 2, 10, QLatin1Char('0'));
}

// Years 0 to 9999 use the ISO form; others are written out by hand, e.g. year -44, March 15 gives
// -44-03-15 and year 10000 gives 10000-01-01.
QString dateText(const QDate &date)
{
    if (date.year() >= 0 && date.year() <= 9999)
        return date.toString(Qt::ISODate);
    // ISO 8601 has no four-digit form for these; a made-up year still has to show.
    return QStringLiteral("%1-%2-%3")
        .arg(date.year())
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'));
}

// Milliseconds appear only when they are nonzero: 12:30:00.250 but 12:30:00 for a whole second.
QString dateTimeText(const QDateTime &dateTime)
{
    const QTime time = dateTime.time();
    const QString strLocal =
        dateText(dateTime.date()) + QLatin1Char('T') +
        time.toString(time.msec() ? QStringLiteral("HH:mm:ss.zzz") : QStringLiteral("HH:mm:ss"));
    // UTC gets Z, a fixed offset gets +hh:mm, and a named zone gets its offset followed by the
    // zone id, e.g. +01:00 Europe/Paris.
    switch (dateTime.timeSpec()) {
    case Qt::UTC:
        return strLocal + QLatin1Char('Z');
    case Qt::OffsetFromUTC:
        return strLocal + offsetText(dateTime.offsetFromUtc());
    case Qt::TimeZone:
        return strLocal + offsetText(dateTime.offsetFromUtc()) + QLatin1Char(' ') +
               QString::fromUtf8(dateTime.timeZone().id());
    case Qt::LocalTime:
        break;
    }
    // A floating time: its wall-clock reading only, whatever zone the test runs in.
    return strLocal + QLatin1String(" local");
}

/** Collects "field: value" lines, leaving out empty members. */
class Block
{
public:
    // The Block writes into a list it does not own; that list has to outlive the Block.
    explicit Block(QStringList *pLines) : m_pLines(pLines) {}

    // A section heading such as [contact 2]; the numbers come from the caller.
    void heading(const QString &strName, int nNumber)
    {
        m_pLines->append(QStringLiteral("[%1 %2]").arg(strName).arg(nNumber));
    }

    // Empty strings produce no line at all.
    void add(const QString &strField, const QString &strValue)
    {
        if (!strValue.isEmpty())
            m_pLines->append(strField + QLatin1String(": ") + escaped(strValue));
    }
    void add(const QString &strField, const QDate &date)
    {
        if (date.isValid())
            m_pLines->append(strField + QLatin1String(": ") + dateText(date));
    }
    void add(const QString &strField, const QDateTime &dateTime)
    {
        if (dateTime.isValid())
            m_pLines->append(strField + QLatin1String(": ") + dateTimeText(dateTime));
    }
    // Booleans and numbers always: false and 0 say something too.
    void add(const QString &strField, bool bValue)
    {
        m_pLines->append(strField + (bValue ? QLatin1String(": true") : QLatin1String(": false")));
    }
    void add(const QString &strField, int nValue)
    {
        m_pLines->append(strField + QLatin1String(": ") + QString::number(nValue));
    }
    // One line per entry, under the same field name; an empty entry is written as a pair of quotes
    // so that it still shows, unlike an empty single string.
    void add(const QString &strField, const QStringList &listValues)
    {
        for (const QString &strValue : listValues)
            add(strField, strValue.isEmpty() ? QStringLiteral("\"\"") : strValue);
    }
    // One line per non-empty part, with the part after a dot, e.g. addresses[home][0].city.
    void add(const QString &strField, const ContactAddress &address)
    {
        add(strField + QLatin1String(".country"), address.country);
        add(strField + QLatin1String(".city"), address.city);
        add(strField + QLatin1String(".countryCode"), address.countryCode);
        add(strField + QLatin1String(".poBox"), address.poBox);
        add(strField + QLatin1String(".street"), address.street);
        add(strField + QLatin1String(".zip"), address.zip);
        add(strField + QLatin1String(".state"), address.state);
    }
    void add(const QString &strField, const ContactIM &account)
    {
        add(strField + QLatin1String(".key"), account.key);
        add(strField + QLatin1String(".value"), account.value);
    }

    /** Every entry of a map or multi-map by label. Entries under one label come in the order
     *  they were inserted (a multi-map iterates the newest first), which is the file's order;
     *  entries of several fields are numbered within their label so that they stay apart. */
    template <typename Map> void addMap(const QString &strField, const Map &map)
    {
        // Walks runs of entries sharing a key; each run is collected with prepend, which turns the
        // multi-map's newest-first order back into insertion order, e.g. work phones A then B come
        // out of the map as B, A and are written as A, B.
        for (auto itRun = map.cbegin(); itRun != map.cend();) {
            auto itEnd = itRun;
            QList<typename Map::const_iterator> listRun;
            // Keys that are equal come next to each other because the map iterates in sorted key
            // order.
            for (; itEnd != map.cend() && itEnd.key() == itRun.key(); ++itEnd)
                listRun.prepend(itEnd);
            const QString strKey =
                strField + QLatin1Char('[') + escaped(itRun.key()) + QLatin1Char(']');
            for (int i = 0; i < listRun.size(); ++i) {
                const auto &value = listRun.at(i).value();
                // Only composite values get an index: two work addresses give
                // addresses[work][0].street and addresses[work][1].street, while two work phones
                // both appear under phones[work].
                add(isComposite(value) ? strKey + QStringLiteral("[%1]").arg(i) : strKey, value);
            }
            itRun = itEnd;
        }
    }

private:
    // The template catches every value type; for an address or an IM account the exact
    // non-template overload is chosen instead.
    template <typename T> static bool isComposite(const T &) { return false; }
    static bool isComposite(const ContactAddress &) { return true; }
    static bool isComposite(const ContactIM &) { return true; }

    // Not owned; see the constructor.
    QStringList *m_pLines;
};

// A contact id is only printed when its text appears in the raw file; otherwise a fixed
// placeholder keeps the output the same from run to run.
void dumpContact(Block &block, const contact &record, const QByteArray &byteText)
{
    // KContacts makes up a random id for a card without UID; only the fact is stable.
    block.add(QStringLiteral("id"), byteText.contains(record.id.toUtf8())
                                        ? record.id
                                        : QStringLiteral("(made up by the reader)"));
    block.add(QStringLiteral("firstName"), record.firstName);
    block.add(QStringLiteral("lastName"), record.lastName);
    block.add(QStringLiteral("middleName"), record.middleName);
    block.add(QStringLiteral("prefix"), record.prefix);
    block.add(QStringLiteral("suffix"), record.suffix);
    block.add(QStringLiteral("nickName"), record.nickName);
    block.add(QStringLiteral("organization"), record.organization);
    block.add(QStringLiteral("jobTitle"), record.jobTitle);
    block.add(QStringLiteral("note"), record.note);
    block.addMap(QStringLiteral("phones"), record.phones);
    block.addMap(QStringLiteral("emails"), record.emails);
    block.addMap(QStringLiteral("urls"), record.urls);
    block.addMap(QStringLiteral("singleEmails"), record.singleEmails);
    block.addMap(QStringLiteral("relatedEmails"), record.relatedEmails);
    block.addMap(QStringLiteral("addresses"), record.addresses);
    block.addMap(QStringLiteral("instantMessages"), record.instantMessages);
    block.addMap(QStringLiteral("dates"), record.dates);
    block.addMap(QStringLiteral("relatedNames"), record.relatedNames);
    block.add(QStringLiteral("department"), record.department);
    block.add(QStringLiteral("birthday"), record.birthday);
}

// Each field goes to the Block overload for its type, so empty strings and invalid times give no
// line while allDay is always written.
void dumpEvent(Block &block, const eventData &record)
{
    block.add(QStringLiteral("title"), record.title);
    block.add(QStringLiteral("startTime"), record.startTime);
    block.add(QStringLiteral("endTime"), record.endTime);
    block.add(QStringLiteral("detail"), record.detail);
    block.add(QStringLiteral("subtitle"), record.subtitle);
    block.add(QStringLiteral("extra"), record.extra);
    block.add(QStringLiteral("allDay"), record.allDay);
    block.add(QStringLiteral("id"), record.id);
}

// Fields whose type is bool or int always produce a line; empty strings, invalid times and empty
// lists produce none.
void dumpReminder(Block &block, const reminder &record)
{
    block.add(QStringLiteral("title"), record.title);
    block.add(QStringLiteral("content"), record.content);
    block.add(QStringLiteral("date"), record.date);
    block.add(QStringLiteral("deleted"), record.deleted);
    block.add(QStringLiteral("completed"), record.completed);
    block.add(QStringLiteral("textList"), record.textList);
    block.add(QStringLiteral("id"), record.id);
    block.add(QStringLiteral("completedDate"), record.completedDate);
    block.add(QStringLiteral("priority"), record.priority);
}

// The header names the photo, album and notes readers look up.
const QStringList &lookedUpColumns()
{
    // Built once on the first call; its order sets the order of the column lines in a CSV dump.
    static const QStringList s_names = {QStringLiteral("imgName"),
                                        QStringLiteral("imageName"),
                                        QStringLiteral("Images"),
                                        QStringLiteral("favorite"),
                                        QStringLiteral("hidden"),
                                        QStringLiteral("deleted"),
                                        QStringLiteral("originalCreationDate"),
                                        QStringLiteral("importDate"),
                                        QStringLiteral("Title"),
                                        QStringLiteral("Created On"),
                                        QStringLiteral("Modified On"),
                                        QStringLiteral("Pinned")};
    return s_names;
}
} // namespace

// A [file] section with the contact count, any error and one line per warning, then one block per
// contact numbered from 1; the raw text is passed on for the id check.
QStringList RecordDump::vcard(const QByteArray &byteText)
{
    QString strError;
    QStringList listWarnings;
    const std::vector<std::unique_ptr<contact>> listContacts =
        VCardReader::read(byteText, &strError, &listWarnings);
    QStringList listLines;
    Block block(&listLines);
    listLines << QStringLiteral("[file]");
    block.add(QStringLiteral("contacts"), int(listContacts.size()));
    block.add(QStringLiteral("error"), strError);
    block.add(QStringLiteral("warning"), listWarnings);
    for (size_t i = 0; i < listContacts.size(); ++i) {
        block.heading(QStringLiteral("contact"), int(i) + 1);
        dumpContact(block, *listContacts.at(i), byteText);
    }
    return listLines;
}

// The fallback name goes to the reader along with the text; "read" is always written, then events
// and reminders each get their own numbering from 1.
QStringList RecordDump::icalendar(const QByteArray &byteText, const QString &strFallbackName)
{
    QString strError;
    QStringList listWarnings;
    const ICalendarReader::Result result =
        ICalendarReader::read(byteText, strFallbackName, &strError, &listWarnings);
    const bool bRead = result.readable;
    QStringList listLines;
    Block block(&listLines);
    listLines << QStringLiteral("[calendar]");
    block.add(QStringLiteral("read"), bRead);
    block.add(QStringLiteral("error"), strError);
    block.add(QStringLiteral("warning"), listWarnings);
    block.add(QStringLiteral("name"), result.calendarName);
    block.add(QStringLiteral("events"), int(result.listEvents.size()));
    block.add(QStringLiteral("reminders"), int(result.listReminders.size()));
    for (size_t i = 0; i < result.listEvents.size(); ++i) {
        block.heading(QStringLiteral("event"), int(i) + 1);
        dumpEvent(block, *result.listEvents.at(i));
    }
    for (size_t i = 0; i < result.listReminders.size(); ++i) {
        block.heading(QStringLiteral("reminder"), int(i) + 1);
        dumpReminder(block, *result.listReminders.at(i));
    }
    return listLines;
}

// The first parsed row is the header; the row count includes it, and an empty parse gives only the
// [file] section, with rows: 0.
QStringList RecordDump::csv(const QByteArray &byteText)
{
    const QList<QStringList> listRows = CsvReader::parse(byteText);
    const QStringList listHeader = listRows.value(0);
    QStringList listLines;
    Block block(&listLines);
    listLines << QStringLiteral("[file]");
    block.add(QStringLiteral("text"), CsvReader::isText(byteText));
    block.add(QStringLiteral("rows"), int(listRows.size()));
    if (listRows.isEmpty())
        return listLines;
    listLines << QStringLiteral("[header]");
    for (int i = 0; i < listHeader.size(); ++i)
        block.add(QString::number(i), listHeader.at(i));
    // A column line appears only for the looked-up names that the reader's column search finds,
    // e.g. column[Title]: 0.
    for (const QString &strName : lookedUpColumns()) {
        const int nColumn = CsvReader::column(listHeader, {strName});
        if (nColumn >= 0)
            block.add(QStringLiteral("column[%1]").arg(strName), nColumn);
    }
    // Data rows keep their index in the parsed list, so the row after the header is [row 1].
    for (int nRow = 1; nRow < listRows.size(); ++nRow) {
        const QStringList &listRow = listRows.at(nRow);
        block.heading(QStringLiteral("row"), nRow);
        block.add(QStringLiteral("fields"), int(listRow.size()));
        for (int i = 0; i < listRow.size(); ++i) {
            // Fields beyond the header, or under an empty header name, by their position.
            const QString strName = listHeader.value(i);
            // Header names are escaped because they become field names; empty values are still
            // counted in "fields" but give no line of their own.
            block.add(strName.isEmpty() ? QStringLiteral("#%1").arg(i) : escaped(strName),
                      listRow.at(i));
        }
    }
    return listLines;
}

// The flag starts true and is handed to the decoder by pointer; "utf8" is always written, while
// the text is written only when it is non-empty.
QStringList RecordDump::noteText(const QByteArray &byteText)
{
    bool bUtf8 = true;
    const QString strText = NotesReader::decodeText(byteText, &bUtf8);
    QStringList listLines;
    Block block(&listLines);
    listLines << QStringLiteral("[note]");
    block.add(QStringLiteral("utf8"), bUtf8);
    block.add(QStringLiteral("text"), strText);
    return listLines;
}

QStringList RecordDump::forFile(const QString &strFileName, const QByteArray &byteText)
{
    const QFileInfo info(strFileName);
    const QString strSuffix = info.suffix().toLower();
    if (strSuffix == QLatin1String("vcf"))
        return vcard(byteText);
    if (strSuffix == QLatin1String("ics") || strSuffix == QLatin1String("vcs"))
        return icalendar(byteText, info.completeBaseName());
    if (strSuffix == QLatin1String("csv"))
        return csv(byteText);
    if (strSuffix == QLatin1String("txt"))
        return noteText(byteText);
    return {};
}
