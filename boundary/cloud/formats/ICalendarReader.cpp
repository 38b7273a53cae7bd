#include "ICalendarReader.h"

#include <KCalendarCore/Event>
#include <KCalendarCore/ICalFormat>
#include <KCalendarCore/MemoryCalendar>
#include <KCalendarCore/Todo>
#include <KCalendarCore/VCalFormat>

#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QSet>
#include <QTimeZone>

#include <algorithm>

namespace cloud
{
namespace
{
const QByteArray kByteOrderMark = QByteArrayLiteral("\xEF\xBB\xBF");

/** One VEVENT, VTODO or VJOURNAL with what names it in a warning. */
struct Component {
    QByteArray byteText;
    QString strName;
};

/** A calendar cut into the parts that parse on their own. */
struct Envelope {
    QByteArray byteHeader;    // the calendar's own properties
    QByteArray byteTimeZones; // every VTIMEZONE
    QList<Component> listComponents;
    bool bVersion1 = false;
    bool bHasVersion = false;
};

QList<QByteArray> unfoldedLines(const QByteArray &byteText)
{
    QByteArray byteUnfolded = byteText;
    byteUnfolded.replace("\r\n ", "").replace("\r\n\t", "").replace("\n ", "").replace("\n\t", "");
    QList<QByteArray> listLines = byteUnfolded.split('\n');
    for (QByteArray &byteLine : listLines) {
        if (byteLine.endsWith('\r'))
            byteLine.chop(1);
    }
    return listLines;
}

/** The index of the colon that ends a property's name and parameters: the first one outside
 *  quotes, since a quoted parameter value (Apple's X-ADDRESS) may hold colons. */
int valueColon(const QByteArray &byteLine)
{
    bool bQuoted = false;
    for (int i = 0; i < byteLine.size(); ++i) {
        if (byteLine.at(i) == '"')
            bQuoted = !bQuoted;
        else if (byteLine.at(i) == ':' && !bQuoted)
            return i;
    }
    return -1;
}

/** The parameters of a property head "NAME;P1=a;P2="b;c"", split outside quotes. */
QList<QByteArray> headParts(const QByteArray &byteHead)
{
    QList<QByteArray> listParts;
    QByteArray bytePart;
    bool bQuoted = false;
    for (const char ch : byteHead) {
        if (ch == '"')
            bQuoted = !bQuoted;
        if (ch == ';' && !bQuoted) {
            listParts.append(bytePart);
            bytePart.clear();
        } else {
            bytePart += ch;
        }
    }
    listParts.append(bytePart);
    return listParts;
}

QString unquoted(const QByteArray &byteValue)
{
    QByteArray byteTrimmed = byteValue.trimmed();
    if (byteTrimmed.size() >= 2 && byteTrimmed.startsWith('"') && byteTrimmed.endsWith('"'))
        byteTrimmed = byteTrimmed.mid(1, byteTrimmed.size() - 2);
    return QString::fromUtf8(byteTrimmed).trimmed();
}

QString folded(const QString &strText)
{
    QString strFolded;
    for (const QChar ch : strText.normalized(QString::NormalizationForm_D)) {
        if (ch.category() != QChar::Mark_NonSpacing)
            strFolded += ch == QLatin1Char('_') ? QChar(QLatin1Char(' ')) : ch.toLower();
    }
    return strFolded.trimmed();
}

/**
 * Rewrites every TZID that names a Windows zone or an Outlook display name to the IANA id
 * it stands for, in VTIMEZONE and in parameters alike, leaving every other parameter as it
 * stands. A name that is neither known nor defined in a VTIMEZONE is named in a warning:
 * KCalendarCore reads its times as floating.
 */
QList<QByteArray> withIanaZones(const QList<QByteArray> &listLines, QStringList *pWarnings)
{
    QSet<QString> setDefined;
    for (const QByteArray &byteLine : listLines) {
        if (byteLine.toUpper().startsWith("TZID:"))
            setDefined.insert(unquoted(byteLine.mid(5)));
    }
    QHash<QString, QByteArray> hashMapped;
    QStringList listUndefined;
    auto mapped = [&](const QString &strName) -> QByteArray {
        if (hashMapped.contains(strName))
            return hashMapped.value(strName);
        QByteArray byteIana;
        if (!QTimeZone::isTimeZoneIdAvailable(strName.toUtf8()))
            byteIana = ICalendarReader::ianaZoneFor(strName);
        if (byteIana.isEmpty() && !QTimeZone::isTimeZoneIdAvailable(strName.toUtf8()) &&
            !setDefined.contains(strName) && !listUndefined.contains(strName))
            listUndefined.append(strName);
        hashMapped.insert(strName, byteIana);
        return byteIana;
    };

    QList<QByteArray> listOut;
    listOut.reserve(listLines.size());
    for (const QByteArray &byteLine : listLines) {
        if (byteLine.toUpper().startsWith("TZID:")) {
            const QByteArray byteIana = mapped(unquoted(byteLine.mid(5)));
            listOut.append(byteIana.isEmpty() ? byteLine : "TZID:" + byteIana);
            continue;
        }
        const int nColon = valueColon(byteLine);
        if (nColon < 0 || !byteLine.left(nColon).toUpper().contains(";TZID=")) {
            listOut.append(byteLine);
            continue;
        }
        QList<QByteArray> listParts = headParts(byteLine.left(nColon));
        for (int i = 1; i < listParts.size(); ++i) {
            QByteArray &bytePart = listParts[i];
            if (!bytePart.toUpper().startsWith("TZID="))
                continue;
            const QByteArray byteIana = mapped(unquoted(bytePart.mid(5)));
            if (!byteIana.isEmpty())
                bytePart = "TZID=" + byteIana;
        }
        listOut.append(listParts.join(';') + byteLine.mid(nColon));
    }
    if (pWarnings) {
        for (const QString &strName : qAsConst(listUndefined))
            *pWarnings += QStringLiteral("time zone \"%1\" is defined nowhere; its times are "
                                         "read as floating times")
                              .arg(strName.left(80));
    }
    return listOut;
}

Envelope envelopeOf(const QList<QByteArray> &listLines)
{
    Envelope envelope;
    bool bInTimeZone = false;
    Component current;
    bool bInComponent = false;
    int nComponentDepth = 0;
    QByteArray byteUid, byteSummary;
    auto close = [&]() {
        current.strName = !byteUid.isEmpty()       ? QString::fromUtf8(byteUid)
                          : !byteSummary.isEmpty() ? QString::fromUtf8(byteSummary)
                                                   : QString();
        envelope.listComponents.append(current);
        current = Component();
        bInComponent = false;
        byteUid.clear();
        byteSummary.clear();
    };
    for (const QByteArray &byteLine : listLines) {
        const QByteArray byteUpper = byteLine.trimmed().toUpper();
        const bool bBegin = byteUpper.startsWith("BEGIN:");
        const bool bEnd = byteUpper.startsWith("END:");
        const bool bIncidence = byteUpper.endsWith(":VEVENT") || byteUpper.endsWith(":VTODO") ||
                                byteUpper.endsWith(":VJOURNAL");
        if (bBegin && bIncidence) {
            // A component begun inside another means the other was never ended.
            if (bInComponent)
                close();
            bInComponent = true;
            nComponentDepth = 0;
        }
        if (bInComponent) {
            current.byteText += byteLine + "\r\n";
            if (bBegin)
                ++nComponentDepth;
            else if (bEnd && --nComponentDepth <= 0)
                close();
            else if (nComponentDepth == 1 && byteUpper.startsWith("UID") &&
                     valueColon(byteLine) > 0)
                byteUid = byteLine.mid(valueColon(byteLine) + 1).trimmed();
            else if (nComponentDepth == 1 && byteUpper.startsWith("SUMMARY") &&
                     valueColon(byteLine) > 0)
                byteSummary = byteLine.mid(valueColon(byteLine) + 1).trimmed();
            continue;
        }
        if (byteUpper == "BEGIN:VTIMEZONE")
            bInTimeZone = true;
        if (bInTimeZone) {
            envelope.byteTimeZones += byteLine + "\r\n";
            if (byteUpper == "END:VTIMEZONE")
                bInTimeZone = false;
            continue;
        }
        // The calendar's own lines are not part of its header.
        if (byteUpper == "BEGIN:VCALENDAR" || byteUpper == "END:VCALENDAR")
            continue;
        // The calendar's first VERSION decides; a later one is stray text.
        if (byteUpper.startsWith("VERSION:") && !envelope.bHasVersion) {
            envelope.bHasVersion = true;
            envelope.bVersion1 = byteUpper.mid(8).trimmed() == "1.0";
        }
        if (!byteLine.trimmed().isEmpty())
            envelope.byteHeader += byteLine + "\r\n";
    }
    if (bInComponent)
        close();
    return envelope;
}

bool parse(const KCalendarCore::MemoryCalendar::Ptr &pCalendar, const QByteArray &byteText,
           bool bVersion1)
{
    if (bVersion1)
        return KCalendarCore::VCalFormat().fromRawString(pCalendar, byteText);
    return KCalendarCore::ICalFormat().fromRawString(pCalendar, byteText);
}

KCalendarCore::MemoryCalendar::Ptr newCalendar()
{
    return KCalendarCore::MemoryCalendar::Ptr(new KCalendarCore::MemoryCalendar(QTimeZone::utc()));
}

/** Reads each component alone, with the file's header and time zones; keeps every one that
 *  parses into the calendar and names the others. */
void readByComponent(const Envelope &envelope, const KCalendarCore::MemoryCalendar::Ptr &pCalendar,
                     QString *pName, QStringList *pWarnings)
{
    QByteArray byteHeader = envelope.byteHeader;
    // KCalendarCore refuses a calendar without VERSION as a whole.
    if (!envelope.bHasVersion)
        byteHeader.prepend("VERSION:2.0\r\n");
    for (int i = 0; i < envelope.listComponents.size(); ++i) {
        const Component &component = envelope.listComponents.at(i);
        const QByteArray byteText = "BEGIN:VCALENDAR\r\n" + byteHeader + envelope.byteTimeZones +
                                    component.byteText + "END:VCALENDAR\r\n";
        const KCalendarCore::MemoryCalendar::Ptr pOne = newCalendar();
        const bool bRead = parse(pOne, byteText, envelope.bVersion1);
        const KCalendarCore::Incidence::List listIncidences = pOne->rawIncidences();
        if (bRead && !listIncidences.isEmpty()) {
            if (pName->isEmpty())
                *pName = pOne->nonKDECustomProperty("X-WR-CALNAME").trimmed();
            for (const KCalendarCore::Incidence::Ptr &pIncidence : listIncidences)
                pCalendar->addIncidence(KCalendarCore::Incidence::Ptr(pIncidence->clone()));
        } else if (pWarnings) {
            *pWarnings +=
                component.strName.isEmpty()
                    ? QStringLiteral("component %1 could not be read; left out").arg(i + 1)
                    : QStringLiteral("component %1 (\"%2\") could not be read; left out")
                          .arg(i + 1)
                          .arg(component.strName.left(80));
        }
    }
}

/** The English city names of a display name's list ("Amsterdam, Berlin, Bern"), folded. */
QStringList citiesOf(const QString &strList)
{
    QStringList listCities;
    for (const QString &strCity : strList.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString strFolded = folded(strCity);
        if (!strFolded.isEmpty())
            listCities.append(strFolded);
    }
    return listCities;
}

int transitionsOf(const QByteArray &byteId)
{
    // A fixed range keeps the choice the same whenever it is made.
    const QTimeZone zone(byteId);
    return zone
        .transitions(QDateTime(QDate(1970, 1, 1), QTime(0, 0), Qt::UTC),
                     QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC))
        .size();
}
} // namespace

QByteArray ICalendarReader::ianaZoneFor(const QString &strName)
{
    // Matching a display name walks every zone of its offset; an export repeats the same
    // few names in every file.
    static QMutex s_mutex;
    static QHash<QString, QByteArray> s_hashKnown;
    {
        QMutexLocker locker(&s_mutex);
        const auto it = s_hashKnown.constFind(strName);
        if (it != s_hashKnown.constEnd())
            return it.value();
    }
    const QByteArray byteIana = lookUpIanaZone(strName);
    QMutexLocker locker(&s_mutex);
    s_hashKnown.insert(strName, byteIana);
    return byteIana;
}

QByteArray ICalendarReader::lookUpIanaZone(const QString &strName)
{
    const QString strTrimmed = strName.trimmed();
    const QByteArray byteWindows = QTimeZone::windowsIdToDefaultIanaId(strTrimmed.toUtf8());
    if (!byteWindows.isEmpty())
        return byteWindows;
    // Outlook writes its display names: "(UTC+01:00) Amsterdam, Berlin, Bern, Rome".
    static const QRegularExpression s_display(
        QStringLiteral("^\\((?:UTC|GMT)(?:([+-])(\\d{1,2}):?(\\d{2})?)?\\)\\s*(.*)$"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = s_display.match(strTrimmed);
    if (!match.hasMatch())
        return QByteArray();
    int nOffset = (match.captured(2).toInt() * 60 + match.captured(3).toInt()) * 60;
    if (match.captured(1) == QLatin1String("-"))
        nOffset = -nOffset;
    const QStringList listCities = citiesOf(match.captured(4));
    // A zone whose city is named, else one whose English name is ("Brasilia Standard Time").
    // Of several, the main zone of its Windows zone (Berlin for "Amsterdam, Berlin, Bern"),
    // then the one whose rules changed most often: a region's smaller neighbours dropped
    // daylight saving earlier.
    QList<QByteArray> listByCity, listByName;
    for (const QByteArray &byteId : QTimeZone::availableTimeZoneIds(nOffset)) {
        const QString strCity = folded(QString::fromUtf8(byteId).section(QLatin1Char('/'), -1));
        if (listCities.contains(strCity)) {
            listByCity.append(byteId);
            continue;
        }
        const QString strZoneName = folded(QTimeZone(byteId).displayName(
            QTimeZone::StandardTime, QTimeZone::LongName, QLocale(QLocale::English)));
        for (const QString &strCity2 : listCities) {
            if (strZoneName.startsWith(strCity2 + QLatin1Char(' '))) {
                listByName.append(byteId);
                break;
            }
        }
    }
    const QList<QByteArray> &listFound = listByCity.isEmpty() ? listByName : listByCity;
    if (!listFound.isEmpty()) {
        auto rank = [](const QByteArray &byteId) {
            const bool bMain =
                QTimeZone::windowsIdToDefaultIanaId(QTimeZone::ianaIdToWindowsId(byteId)) == byteId;
            return qMakePair(bMain, transitionsOf(byteId));
        };
        return *std::max_element(
            listFound.cbegin(), listFound.cend(),
            [&rank](const QByteArray &a, const QByteArray &b) { return rank(a) < rank(b); });
    }
    // No city known: the bare offset is still better than a floating time.
    return QTimeZone(nOffset).id();
}

bool ICalendarReader::read(const QByteArray &byteInput, const QString &strFallbackName,
                           Result *pResult, QString *pError, QStringList *pWarnings)
{
    const QByteArray byteText =
        byteInput.startsWith(kByteOrderMark) ? byteInput.mid(kByteOrderMark.size()) : byteInput;
    if (!byteText.contains("BEGIN:VCALENDAR")) {
        if (pError)
            *pError = QStringLiteral("not an iCalendar file");
        return false;
    }
    const QList<QByteArray> listLines = withIanaZones(unfoldedLines(byteText), pWarnings);
    const Envelope envelope = envelopeOf(listLines);
    KCalendarCore::MemoryCalendar::Ptr pCalendar = newCalendar();
    QString strName;
    if (parse(pCalendar, listLines.join("\r\n") + "\r\n", envelope.bVersion1)) {
        strName = pCalendar->nonKDECustomProperty("X-WR-CALNAME").trimmed();
    } else {
        pCalendar = newCalendar();
        QStringList listLost;
        readByComponent(envelope, pCalendar, &strName, &listLost);
        // With nothing kept, the file is one failure, not one per component.
        if (pCalendar->rawIncidences().isEmpty()) {
            if (pError)
                *pError = listLost.isEmpty() ? QStringLiteral("unreadable iCalendar data")
                                             : QStringLiteral("unreadable iCalendar data "
                                                              "(%1 components, none readable)")
                                                   .arg(listLost.size());
            return false;
        }
        if (pWarnings)
            *pWarnings += listLost;
    }
    if (strName.isEmpty())
        strName = strFallbackName;
    pResult->calendarName = strName;

    const KCalendarCore::Event::List listEvents = pCalendar->rawEvents(
        KCalendarCore::EventSortStartDate, KCalendarCore::SortDirectionAscending);
    for (const KCalendarCore::Event::Ptr &pEvent : listEvents) {
        auto *pRecord = new eventData;
        pRecord->title = pEvent->summary();
        pRecord->startTime = pEvent->dtStart();
        pRecord->endTime = pEvent->hasEndDate() ? pEvent->dtEnd() : pEvent->dtStart();
        pRecord->detail = pEvent->description();
        pRecord->subtitle = pEvent->location();
        pRecord->extra = strName;
        pRecord->allDay = pEvent->allDay();
        pRecord->id = pEvent->uid();
        pResult->listEvents.append(pRecord);
    }
    const KCalendarCore::Todo::List listTodos =
        pCalendar->rawTodos(KCalendarCore::TodoSortDueDate, KCalendarCore::SortDirectionAscending);
    for (const KCalendarCore::Todo::Ptr &pTodo : listTodos) {
        auto *pRecord = new reminder;
        pRecord->title = pTodo->summary();
        pRecord->content = pTodo->description();
        if (pTodo->hasDueDate())
            pRecord->date = pTodo->dtDue();
        pRecord->completed = pTodo->isCompleted();
        pRecord->completedDate = pTodo->completed();
        pRecord->textList = pTodo->categories();
        pRecord->id = pTodo->uid();
        pRecord->priority = pTodo->priority();
        pResult->listReminders.append(pRecord);
    }
    return true;
}
} // namespace cloud
