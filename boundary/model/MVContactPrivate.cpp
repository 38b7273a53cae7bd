#include "MVContactPrivate.h"

#include "MVContactProperty.h"

#include <QStringList>

MVContactPrivate::MVContactPrivate() = default;

MVContactPrivate::~MVContactPrivate()
{
    qDeleteAll(m_listProperties);
}

void MVContactPrivate::addProperty(MVContactProperty *pProperty)
{
    if (pProperty)
        m_listProperties.append(pProperty);
}

QString MVContactPrivate::contactName() const
{
    QStringList listParts;
    for (const QString *pPart :
         {&m_strPrefix, &m_strFirstName, &m_strMiddleName, &m_strLastName, &m_strSuffix}) {
        const QString strPart = pPart->trimmed();
        if (!strPart.isEmpty())
            listParts.append(strPart);
    }
    if (!listParts.isEmpty())
        return listParts.join(QLatin1Char(' '));
    return m_strOrganization.trimmed();
}

QString MVContactPrivate::readProperty(int nType) const
{
    QStringList listValues;
    for (const MVContactProperty *pProperty : m_listProperties) {
        if (pProperty->propType() == nType)
            listValues.append(pProperty->displayText());
    }
    return listValues.join(QStringLiteral("; "));
}
