#pragma once

#include "model_export.h"

#include <QList>
#include <QPair>
#include <QString>

/**
 * One multi-value entry of a contact: a phone number, an e-mail address, a URL, a postal
 * address, an instant-messaging account or a date.
 *
 * Type numbers: 3 phone, 4 e-mail, 5 postal address, 12 date, 13 instant messaging, 22 URL.
 * A simple entry has one value (setPropValue); a compound one (address, account) has
 * key/value pairs, kept in the order they were added.
 */
class MODEL_EXPORT MVContactProperty
{
public:
    // Group: the name of a group (a group card of the account) that lists the contact.
    enum Type {
        Phone = 3,
        Email = 4,
        Address = 5,
        Date = 12,
        InstantMessage = 13,
        Url = 22,
        Group = 31
    };

    MVContactProperty();
    ~MVContactProperty();

    void setPropID(qint64 nId) { m_nId = nId; }
    void setPropType(int nType) { m_nType = nType; }
    void setPropLabel(const QString &strLabel) { m_strLabel = strLabel; }
    void setPropValue(const QString &strValue) { m_strValue = strValue; }
    /** Appends one key/value pair. */
    void setPropKeyValue(const QString &strKey, const QString &strValue);

    qint64 propID() const { return m_nId; }
    int propType() const { return m_nType; }
    QString propLabel() const { return m_strLabel; }
    QString propValue() const { return m_strValue; }
    QList<QPair<QString, QString>> propKeyValues() const { return m_listKeyValues; }

    /** The value as one text: the value, or the pairs' values joined with ", " (empty
     *  values left out) for a compound entry. */
    QString displayText() const;

private:
    Q_DISABLE_COPY(MVContactProperty)

    qint64 m_nId = 0;
    int m_nType = 0;
    QString m_strLabel;
    QString m_strValue;
    QList<QPair<QString, QString>> m_listKeyValues;
};
