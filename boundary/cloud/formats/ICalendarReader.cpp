#include "ICalendarReader.h"

#include <KCalendarCore/Event>
#include <KCalendarCore/ICalFormat>
#include <KCalendarCore/MemoryCalendar>
#include <KCalendarCore/Todo>
#include <KCalendarCore/VCalFormat>

#include <QCryptographicHash>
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
    QString strUid;
};

/** A calendar cut into the parts that parse on their own. */
struct Envelope {
    QByteArray byteHeader;                   // the calendar's own properties
    QByteArray byteTimeZones;                // every VTIMEZONE
    QHash<QByteArray, QByteArray> hashZones; // TZID → its VTIMEZONE
    QList<Component> listComponents;
    bool bVersion1 = false;
    bool bHasVersion = false;
};

QList<QByteArray> unfoldedLines(const QByteArray &byteText)
{
    // Files from old Macs end their lines in a lone CR.
    QByteArray byteUnfolded = byteText;
    byteUnfolded.replace("\r\n", "\n").replace('\r', '\n');
    byteUnfolded.replace("\n ", "").replace("\n\t", "");
    return byteUnfolded.split('\n');
}

bool isIncidenceLine(const QByteArray &byteUpper)
{
    return byteUpper.endsWith(":VEVENT") || byteUpper.endsWith(":VTODO") ||
           byteUpper.endsWith(":VJOURNAL");
}

/**
 * Gives every VEVENT, VTODO and VJOURNAL without a UID one made from its text, the same on
 * every run: KCalendarCore would make a new one each time, and a program that imported an
 * earlier export would then duplicate rather than update.
 */
QList<QByteArray> withUids(const QList<QByteArray> &listLines)
{
    QList<QByteArray> listOut;
    listOut.reserve(listLines.size());
    int nDepth = 0;
    bool bHasUid = false;
    QByteArray byteComponent;
    for (const QByteArray &byteLine : listLines) {
        const QByteArray byteUpper = byteLine.trimmed().toUpper();
        if (nDepth == 0 && byteUpper.startsWith("BEGIN:") && isIncidenceLine(byteUpper)) {
            nDepth = 1;
            bHasUid = false;
            byteComponent = byteLine;
            listOut.append(byteLine);
            continue;
        }
        if (nDepth > 0) {
            if (byteUpper.startsWith("BEGIN:"))
                ++nDepth;
            else if (byteUpper.startsWith("END:"))
                --nDepth;
            else if (nDepth == 1 && (byteUpper.startsWith("UID:") || byteUpper.startsWith("UID;")))
                bHasUid = true;
            byteComponent += '\n' + byteLine;
            if (nDepth == 0 && !bHasUid)
                listOut.append(
                    "UID:" +
                    QCryptographicHash::hash(byteComponent, QCryptographicHash::Sha1).toHex());
        }
        listOut.append(byteLine);
    }
    return listOut;
}

/** The line folded at 75 octets, never inside a UTF-8 sequence, with CRLF after each part. */
QByteArray foldedLine(const QByteArray &byteLine)
{
    constexpr int kMaxOctets = 75;
    QByteArray byteOut;
    int nStart = 0;
    int nRoom = kMaxOctets;
    while (byteLine.size() - nStart > nRoom) {
        int nCut = nStart + nRoom;
        while (nCut > nStart + 1 && (static_cast<unsigned char>(byteLine.at(nCut)) & 0xC0) == 0x80)
            --nCut;
        byteOut += byteLine.mid(nStart, nCut - nStart) + "\r\n ";
        nStart = nCut;
        nRoom = kMaxOctets - 1;
    }
    return byteOut + byteLine.mid(nStart) + "\r\n";
}

QByteArray foldedText(const QByteArray &byteText)
{
    QByteArray byteOut;
    for (const QByteArray &byteLine : byteText.split('\n')) {
        const QByteArray byteBare = byteLine.endsWith('\r') ? byteLine.chopped(1) : byteLine;
        if (!byteBare.isEmpty())
            byteOut += foldedLine(byteBare);
    }
    return byteOut;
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
    QByteArray byteUid, byteSummary, byteZone, byteZoneId;
    auto close = [&]() {
        current.strName = !byteUid.isEmpty()       ? QString::fromUtf8(byteUid)
                          : !byteSummary.isEmpty() ? QString::fromUtf8(byteSummary)
                                                   : QString();
        current.strUid = QString::fromUtf8(byteUid);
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
        if (byteUpper == "BEGIN:VTIMEZONE") {
            bInTimeZone = true;
            byteZone.clear();
            byteZoneId.clear();
        }
        if (bInTimeZone) {
            envelope.byteTimeZones += byteLine + "\r\n";
            byteZone += byteLine + "\r\n";
            if (byteUpper.startsWith("TZID:"))
                byteZoneId = unquoted(byteLine.mid(5)).toUtf8();
            if (byteUpper == "END:VTIMEZONE") {
                bInTimeZone = false;
                if (!byteZoneId.isEmpty() && !envelope.hashZones.contains(byteZoneId))
                    envelope.hashZones.insert(byteZoneId, byteZone);
            }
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

/** A VTIMEZONE for a zone the system knows, as KCalendarCore writes it: for a time that
 *  names a zone the file does not define, so that other programs read it as meant. */
QByteArray generatedZone(const QByteArray &byteId)
{
    static QMutex s_mutex;
    static QHash<QByteArray, QByteArray> s_hashZones;
    QMutexLocker locker(&s_mutex);
    const auto it = s_hashZones.constFind(byteId);
    if (it != s_hashZones.constEnd())
        return it.value();
    QByteArray byteZone;
    const QTimeZone zone(byteId);
    if (zone.isValid() && byteId != "UTC") {
        const KCalendarCore::MemoryCalendar::Ptr pCalendar = newCalendar();
        KCalendarCore::Event::Ptr pEvent(new KCalendarCore::Event);
        pEvent->setUid(QStringLiteral("zone"));
        // The rules from 2000 on: older times keep the earliest of them.
        pEvent->setDtStart(QDateTime(QDate(2000, 1, 1), QTime(12, 0), zone));
        pCalendar->addEvent(pEvent);
        const QByteArray byteText = KCalendarCore::ICalFormat().toString(pCalendar).toUtf8();
        const int nBegin = byteText.indexOf("BEGIN:VTIMEZONE");
        const int nEnd = byteText.indexOf("END:VTIMEZONE", nBegin);
        if (nBegin >= 0 && nEnd > nBegin)
            byteZone = byteText.mid(nBegin, nEnd + 13 - nBegin) + "\r\n";
    }
    s_hashZones.insert(byteId, byteZone);
    return byteZone;
}

/** The TZIDs that the properties of @p byteText name, in order, each once. */
QList<QByteArray> zonesNamedIn(const QByteArray &byteText)
{
    QList<QByteArray> listIds;
    for (const QByteArray &byteLine : byteText.split('\n')) {
        const int nColon = valueColon(byteLine);
        if (nColon < 0 || !byteLine.left(nColon).toUpper().contains(";TZID="))
            continue;
        const QList<QByteArray> listParts = headParts(byteLine.left(nColon));
        for (int i = 1; i < listParts.size(); ++i) {
            if (!listParts.at(i).toUpper().startsWith("TZID="))
                continue;
            const QByteArray byteId = unquoted(listParts.at(i).mid(5)).toUtf8();
            if (!listIds.contains(byteId))
                listIds.append(byteId);
        }
    }
    return listIds;
}

/** The component of its kind in KCalendarCore's text for one incidence. */
QByteArray componentIn(const QByteArray &byteText)
{
    for (const char *pszKind : {"VEVENT", "VTODO", "VJOURNAL"}) {
        const int nBegin = byteText.indexOf(QByteArray("BEGIN:") + pszKind);
        const QByteArray byteEnd = QByteArray("END:") + pszKind;
        const int nEnd = byteText.lastIndexOf(byteEnd);
        if (nBegin >= 0 && nEnd > nBegin)
            return byteText.mid(nBegin, nEnd + byteEnd.size() - nBegin) + "\r\n";
    }
    return QByteArray();
}

/** Each record's own text: the components of its UID (the incidence and its overrides,
 *  with their alarms) after the VTIMEZONEs they use, as iCalendar 2.0. */
class Originals
{
public:
    Originals(const Envelope &envelope, const KCalendarCore::MemoryCalendar::Ptr &pCalendar)
        : m_envelope(envelope)
    {
        if (!envelope.bVersion1) {
            for (const Component &component : envelope.listComponents)
                m_hashGroups[component.strUid] += component.byteText;
            return;
        }
        // vCalendar 1.0 is written anew as iCalendar 2.0, with what KCalendarCore keeps. The
        // creation and change times it makes up when the source has none are left out: they
        // would be the time of the run.
        QHash<QString, QByteArray> hashSources;
        for (const Component &component : envelope.listComponents)
            hashSources[component.strUid] += component.byteText.toUpper();
        KCalendarCore::ICalFormat format;
        for (const KCalendarCore::Incidence::Ptr &pIncidence : pCalendar->rawIncidences()) {
            const QByteArray byteSource = hashSources.value(pIncidence->uid());
            QByteArray byteText;
            for (const QByteArray &byteLine :
                 componentIn(format.toString(pIncidence).toUtf8()).split('\n')) {
                const bool bMadeUp =
                    (byteLine.startsWith("CREATED:") && !byteSource.contains("\nDCREATED")) ||
                    (byteLine.startsWith("LAST-MODIFIED:") &&
                     !byteSource.contains("\nLAST-MODIFIED"));
                if (!bMadeUp && !byteLine.isEmpty())
                    byteText += byteLine + '\n';
            }
            m_hashGroups[pIncidence->uid()] += byteText;
        }
    }

    QByteArray of(const QString &strUid)
    {
        const auto it = m_hashDone.constFind(strUid);
        if (it != m_hashDone.constEnd())
            return it.value();
        const QByteArray byteGroup = m_hashGroups.value(strUid);
        QByteArray byteZones;
        for (const QByteArray &byteId : zonesNamedIn(byteGroup)) {
            const QByteArray byteZone = m_envelope.hashZones.value(byteId);
            byteZones += byteZone.isEmpty() ? generatedZone(byteId) : byteZone;
        }
        const QByteArray byteText =
            byteGroup.isEmpty() ? QByteArray() : foldedText(byteZones + byteGroup);
        m_hashDone.insert(strUid, byteText);
        return byteText;
    }

private:
    const Envelope &m_envelope;
    QHash<QString, QByteArray> m_hashGroups;
    QHash<QString, QByteArray> m_hashDone;
};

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

ICalendarReader::Result ICalendarReader::read(const QByteArray &byteInput,
                                              const QString &strFallbackName, QString *pError,
                                              QStringList *pWarnings)
{
    Result result;
    const QByteArray byteText =
        byteInput.startsWith(kByteOrderMark) ? byteInput.mid(kByteOrderMark.size()) : byteInput;
    if (!byteText.contains("BEGIN:VCALENDAR")) {
        if (pError)
            *pError = QStringLiteral("not an iCalendar file");
        return result;
    }
    const QList<QByteArray> listLines = withUids(withIanaZones(unfoldedLines(byteText), pWarnings));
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
            return result;
        }
        if (pWarnings)
            *pWarnings += listLost;
    }
    if (strName.isEmpty())
        strName = strFallbackName;
    result.readable = true;
    result.calendarName = strName;
    Originals originals(envelope, pCalendar);

    const KCalendarCore::Event::List listEvents = pCalendar->rawEvents(
        KCalendarCore::EventSortStartDate, KCalendarCore::SortDirectionAscending);
    for (const KCalendarCore::Event::Ptr &pEvent : listEvents) {
        auto pRecord = std::make_unique<eventData>();
        pRecord->title = pEvent->summary();
        pRecord->startTime = pEvent->dtStart();
        pRecord->endTime = pEvent->hasEndDate() ? pEvent->dtEnd() : pEvent->dtStart();
        pRecord->detail = pEvent->description();
        pRecord->subtitle = pEvent->location();
        pRecord->extra = strName;
        pRecord->allDay = pEvent->allDay();
        pRecord->id = pEvent->uid();
        pRecord->originalText = originals.of(pRecord->id);
        result.listEvents.push_back(std::move(pRecord));
    }
    const KCalendarCore::Todo::List listTodos =
        pCalendar->rawTodos(KCalendarCore::TodoSortDueDate, KCalendarCore::SortDirectionAscending);
    for (const KCalendarCore::Todo::Ptr &pTodo : listTodos) {
        if (isUpgradePlaceholder(pTodo->summary(), pTodo->description())) {
            ++result.nPlaceholders;
            continue;
        }
        auto pRecord = std::make_unique<reminder>();
        pRecord->title = pTodo->summary();
        pRecord->content = pTodo->description();
        if (pTodo->hasDueDate())
            pRecord->date = pTodo->dtDue();
        pRecord->completed = pTodo->isCompleted();
        pRecord->completedDate = pTodo->completed();
        pRecord->textList = pTodo->categories();
        pRecord->id = pTodo->uid();
        pRecord->priority = pTodo->priority();
        pRecord->parentId = pTodo->relatedTo(KCalendarCore::Incidence::RelTypeParent);
        pRecord->originalText = originals.of(pRecord->id);
        result.listReminders.push_back(std::move(pRecord));
    }
    return result;
}

QString ICalendarReader::placeholderNotice(int nCount, const QStringList &listLists)
{
    QStringList listQuoted;
    for (const QString &strList : listLists)
        listQuoted.append(QLatin1Char('"') + strList + QLatin1Char('"'));
    return QStringLiteral("iCloud Reminders: %1 placeholder to-do(s) (\"%2\") in %3 were not "
                          "recovered: these lists were upgraded, and their reminders are kept "
                          "by iCloud Reminders itself, not in these lists")
        .arg(nCount)
        .arg(placeholderTitle(), listQuoted.join(QStringLiteral(", ")));
}

const QString &ICalendarReader::placeholderTitle()
{
    static const QString s_title = QStringLiteral("Where are my reminders?");
    return s_title;
}

const QString &ICalendarReader::placeholderDescription()
{
    static const QString s_description =
        QStringLiteral("The creator of this list has upgraded these reminders.");
    return s_description;
}

bool ICalendarReader::isUpgradePlaceholder(const QString &strSummary, const QString &strDescription)
{
    // Both texts must be Apple's: a to-do of the user's own with the same title but another
    // description is a reminder like any other.
    return strSummary.trimmed() == placeholderTitle() &&
           strDescription.trimmed().startsWith(placeholderDescription());
}

int ICalendarReader::placeholderCount(const QByteArray &byteText)
{
    // Counted from the text alone, as the counts read it without a parser: the SUMMARY and
    // DESCRIPTION lines of each VTODO, unfolded and unescaped enough for these two texts.
    const QByteArray byteTitle = placeholderTitle().toUtf8();
    const QByteArray byteDescription = placeholderDescription().toUtf8();
    const auto valueOf = [](const QByteArray &byteLine) {
        const int nColon = valueColon(byteLine);
        QByteArray byteValue = nColon < 0 ? QByteArray() : byteLine.mid(nColon + 1);
        return byteValue.replace("\\,", ",").replace("\\;", ";").trimmed();
    };
    int nCount = 0;
    bool bInTodo = false;
    bool bTitle = false;
    bool bDescription = false;
    for (const QByteArray &byteLine : unfoldedLines(byteText)) {
        const QByteArray byteUpper = byteLine.trimmed().toUpper();
        if (byteUpper == "BEGIN:VTODO") {
            bInTodo = true;
            bTitle = bDescription = false;
        } else if (byteUpper == "END:VTODO") {
            nCount += bInTodo && bTitle && bDescription ? 1 : 0;
            bInTodo = false;
        } else if (bInTodo &&
                   (byteUpper.startsWith("SUMMARY:") || byteUpper.startsWith("SUMMARY;"))) {
            bTitle = valueOf(byteLine) == byteTitle;
        } else if (bInTodo &&
                   (byteUpper.startsWith("DESCRIPTION:") || byteUpper.startsWith("DESCRIPTION;"))) {
            bDescription = valueOf(byteLine).startsWith(byteDescription);
        }
    }
    return nCount;
}
} // namespace cloud
