#include "CalendarText.h"

#include <QCryptographicHash>

namespace
{
QByteArray zoneIdOf(const QByteArray &byteZone)
{
    for (const QByteArray &byteLine : byteZone.split('\n')) {
        if (byteLine.toUpper().startsWith("TZID"))
            return byteLine.mid(byteLine.indexOf(':') + 1).trimmed();
    }
    return QByteArray();
}

bool hasRules(const QByteArray &byteZone)
{
    const QByteArray byteUpper = byteZone.toUpper();
    return byteUpper.contains("BEGIN:STANDARD") || byteUpper.contains("BEGIN:DAYLIGHT");
}
} // namespace

void CalendarText::add(const QByteArray &byteInput)
{
    QByteArray byteText = byteInput;
    byteText.replace("\r\n", "\n");
    // Top-level blocks only: an alarm inside an event stays in it.
    QByteArray byteBlock;
    QByteArray byteKind;
    for (const QByteArray &byteLine : byteText.split('\n')) {
        const QByteArray byteUpper = byteLine.trimmed().toUpper();
        if (byteKind.isEmpty()) {
            if (byteUpper == "BEGIN:VTIMEZONE" || byteUpper == "BEGIN:VEVENT" ||
                byteUpper == "BEGIN:VTODO" || byteUpper == "BEGIN:VJOURNAL") {
                byteKind = byteUpper.mid(6);
                byteBlock = byteLine + "\r\n";
            }
            continue;
        }
        byteBlock += byteLine + "\r\n";
        if (byteUpper != "END:" + byteKind)
            continue;
        if (byteKind == "VTIMEZONE") {
            const QByteArray byteId = zoneIdOf(byteBlock);
            if (hasRules(byteBlock) && !m_setZoneIds.contains(byteId)) {
                m_setZoneIds.insert(byteId);
                m_listZones.append(byteBlock);
            }
        } else {
            const QByteArray byteHash =
                QCryptographicHash::hash(byteBlock, QCryptographicHash::Sha1);
            if (!m_setComponentHashes.contains(byteHash)) {
                m_setComponentHashes.insert(byteHash);
                m_listComponents.append(byteBlock);
            }
        }
        byteKind.clear();
    }
}

QByteArray CalendarText::text(const QString &strName) const
{
    QString strEscaped = strName;
    strEscaped.replace(QLatin1String("\\"), QLatin1String("\\\\"))
        .replace(QLatin1String(";"), QLatin1String("\\;"))
        .replace(QLatin1String(","), QLatin1String("\\,"))
        .replace(QLatin1String("\n"), QLatin1String("\\n"))
        .remove(QLatin1Char('\r'));
    QByteArray byteText = "BEGIN:VCALENDAR\r\n"
                          "VERSION:2.0\r\n"
                          "PRODID:-//icloud-recover//NONSGML Recovered calendar//EN\r\n"
                          "CALSCALE:GREGORIAN\r\n";
    if (!strEscaped.isEmpty())
        byteText += "X-WR-CALNAME:" + strEscaped.toUtf8() + "\r\n";
    for (const QByteArray &byteZone : m_listZones)
        byteText += byteZone;
    for (const QByteArray &byteComponent : m_listComponents)
        byteText += byteComponent;
    return byteText + "END:VCALENDAR\r\n";
}
