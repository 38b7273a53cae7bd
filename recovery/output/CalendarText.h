#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

/**
 * Puts one iCalendar 2.0 file together from the texts of its records: every VTIMEZONE once
 * (by TZID) ahead of the components, every component text once (an event and its overrides
 * come with each record of the group), in the order added, byte for byte as given.
 */
class CalendarText
{
public:
    /** Adds the VTIMEZONE, VEVENT, VTODO and VJOURNAL blocks of @p byteText; anything else in
     *  it (a VCALENDAR's own lines) is left out. A VTIMEZONE without rules is left out too:
     *  other programs refuse it. */
    void add(const QByteArray &byteText);

    bool isEmpty() const { return m_listComponents.isEmpty(); }

    /** The calendar, named @p strName (X-WR-CALNAME), with CRLF line ends. */
    QByteArray text(const QString &strName) const;

private:
    QList<QByteArray> m_listZones;
    QSet<QByteArray> m_setZoneIds;
    QList<QByteArray> m_listComponents;
    QSet<QByteArray> m_setComponentHashes;
};
