#include "MVContactProperty.h"

#include <QStringList>

MVContactProperty::MVContactProperty() = default;
MVContactProperty::~MVContactProperty() = default;

void MVContactProperty::setPropKeyValue(const QString &strKey, const QString &strValue)
{
    m_listKeyValues.append(qMakePair(strKey, strValue));
}

QString MVContactProperty::displayText() const
{
    if (m_listKeyValues.isEmpty())
        return m_strValue;
    QStringList listParts;
    for (const auto &pair : m_listKeyValues) {
        if (!pair.second.isEmpty())
            listParts.append(pair.second);
    }
    return listParts.join(QStringLiteral(", "));
}
