#include "CsvReader.h"

#include <QTextCodec>

namespace cloud
{
namespace
{
bool isBlankRow(const QStringList &listRow)
{
    for (const QString &strField : listRow) {
        if (!strField.trimmed().isEmpty())
            return false;
    }
    return true;
}

QString headerKey(const QString &strName)
{
    QString strKey = strName.toLower();
    strKey.remove(QLatin1Char(' '));
    return strKey;
}
} // namespace

QList<QStringList> CsvReader::parse(const QByteArray &byteText)
{
    QString strText = QString::fromUtf8(byteText);
    if (strText.startsWith(QChar(0xFEFF)))
        strText.remove(0, 1);

    QList<QStringList> listRows;
    QStringList listRow;
    QString strField;
    bool bQuoted = false;
    bool bFieldStarted = false;
    const int nLength = strText.size();
    for (int i = 0; i < nLength; ++i) {
        const QChar ch = strText.at(i);
        if (bQuoted) {
            if (ch == QLatin1Char('"')) {
                if (i + 1 < nLength && strText.at(i + 1) == QLatin1Char('"')) {
                    strField.append(ch);
                    ++i;
                } else {
                    bQuoted = false;
                }
            } else {
                strField.append(ch);
            }
            continue;
        }
        if (ch == QLatin1Char('"') && !bFieldStarted) {
            bQuoted = true;
            bFieldStarted = true;
        } else if (ch == QLatin1Char(',')) {
            listRow.append(strField);
            strField.clear();
            bFieldStarted = false;
        } else if (ch == QLatin1Char('\n') || ch == QLatin1Char('\r')) {
            if (ch == QLatin1Char('\r') && i + 1 < nLength &&
                strText.at(i + 1) == QLatin1Char('\n'))
                ++i;
            listRow.append(strField);
            if (!isBlankRow(listRow))
                listRows.append(listRow);
            listRow.clear();
            strField.clear();
            bFieldStarted = false;
        } else {
            // A quote inside an unquoted field is kept as it stands.
            strField.append(ch);
            bFieldStarted = true;
        }
    }
    if (bFieldStarted || !listRow.isEmpty() || !strField.isEmpty()) {
        listRow.append(strField);
        if (!isBlankRow(listRow))
            listRows.append(listRow);
    }
    return listRows;
}

bool CsvReader::isText(const QByteArray &byteText)
{
    if (byteText.contains('\0'))
        return false;
    QTextCodec::ConverterState state;
    QTextCodec::codecForName("UTF-8")->toUnicode(byteText.constData(), byteText.size(), &state);
    return state.invalidChars == 0 && state.remainingChars == 0;
}

int CsvReader::column(const QStringList &listHeader, const QStringList &listNames)
{
    for (const QString &strName : listNames) {
        const QString strWanted = headerKey(strName);
        for (int i = 0; i < listHeader.size(); ++i) {
            if (headerKey(listHeader.at(i)) == strWanted)
                return i;
        }
    }
    return -1;
}
} // namespace cloud
