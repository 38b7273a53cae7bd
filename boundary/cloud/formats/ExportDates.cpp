#include "ExportDates.h"

#include <QLocale>
#include <QRegularExpression>

namespace cloud
{
namespace
{
QDateTime isoDate(const QString &strText)
{
    QDateTime dateTime = QDateTime::fromString(strText, Qt::ISODate);
    if (dateTime.isValid() && dateTime.timeSpec() == Qt::LocalTime)
        dateTime.setTimeSpec(Qt::UTC);
    return dateTime;
}
} // namespace

QDateTime ExportDates::noteDate(const QString &strText)
{
    const QString strTrimmed = strText.trimmed();
    for (const QString &strFormat :
         {QStringLiteral("MM-dd-yyyy HH:mm:ss"), QStringLiteral("MM-dd-yyyy HH:mm")}) {
        QDateTime dateTime = QDateTime::fromString(strTrimmed, strFormat);
        if (dateTime.isValid()) {
            dateTime.setTimeSpec(Qt::UTC);
            return dateTime;
        }
    }
    return isoDate(strTrimmed);
}

QDateTime ExportDates::photoDate(const QString &strText)
{
    static const QRegularExpression s_pattern(
        QStringLiteral("^(?:[A-Za-z]+,?\\s+)?([A-Za-z]+)\\s+(\\d{1,2}),\\s*(\\d{4})\\s+(\\d{1,2}):"
                       "(\\d{2})(?::(\\d{2}))?\\s*([AaPp][Mm])?"));
    QString strTrimmed = strText.trimmed();
    if (strTrimmed.startsWith(QLatin1Char('"')) && strTrimmed.endsWith(QLatin1Char('"')))
        strTrimmed = strTrimmed.mid(1, strTrimmed.size() - 2).trimmed();
    const QRegularExpressionMatch match = s_pattern.match(strTrimmed);
    if (!match.hasMatch())
        return isoDate(strTrimmed);
    int nMonth = 0;
    const QLocale locale = QLocale::c();
    for (int i = 1; i <= 12 && nMonth == 0; ++i) {
        if (locale.monthName(i).compare(match.captured(1), Qt::CaseInsensitive) == 0 ||
            locale.monthName(i, QLocale::ShortFormat)
                    .compare(match.captured(1), Qt::CaseInsensitive) == 0)
            nMonth = i;
    }
    int nHour = match.captured(4).toInt();
    const QString strHalf = match.captured(7).toUpper();
    if (strHalf == QLatin1String("PM") && nHour < 12)
        nHour += 12;
    else if (strHalf == QLatin1String("AM") && nHour == 12)
        nHour = 0;
    const QDate date(match.captured(3).toInt(), nMonth, match.captured(2).toInt());
    const QTime time(nHour, match.captured(5).toInt(), match.captured(6).toInt());
    if (!date.isValid() || !time.isValid())
        return QDateTime();
    return QDateTime(date, time, Qt::UTC);
}

bool ExportDates::flag(const QString &strText)
{
    const QString strValue = strText.trimmed().toLower();
    return strValue == QLatin1String("yes") || strValue == QLatin1String("true") ||
           strValue == QLatin1String("1");
}
} // namespace cloud
