#pragma once

#include "model_export.h"

#include <QByteArray>
#include <QList>
#include <QString>

class MVContactProperty;

/**
 * The details of one contact: its texts and its multi-value properties.
 *
 * The text members are written directly by the converters. Their meaning, in order
 * (text member 1 to 13):
 *   1 first name, 2 last name, 3 middle name, 4 name prefix, 5 name suffix,
 *   6 phonetic first name, 7 phonetic last name, 8 nickname, 9 note, 10 job title,
 *   11 organisation, 12 birthday ("yyyy-MM-dd"), 13 department.
 *
 * Owns the properties handed to addProperty().
 */
class MODEL_EXPORT MVContactPrivate
{
public:
    MVContactPrivate();
    ~MVContactPrivate();

    int m_nIndex = 0;               // position of the contact in its conversion run
    QString m_strFirstName;         // text member 1
    QString m_strLastName;          // 2
    QString m_strMiddleName;        // 3
    QString m_strPrefix;            // 4
    QString m_strSuffix;            // 5
    QString m_strPhoneticFirstName; // 6
    QString m_strPhoneticLastName;  // 7
    QString m_strNickName;          // 8
    QString m_strNote;              // 9
    QString m_strJobTitle;          // 10
    QString m_strOrganization;      // 11
    QString m_strBirthday;          // 12
    QString m_strDepartment;        // 13
    QByteArray m_bytePhoto;         // the contact's picture as the account holds it; may be empty

    /** Takes ownership of @p pProperty and keeps it, in order. Null is ignored. */
    void addProperty(MVContactProperty *pProperty);
    /** The properties in the order they were added; borrowed. */
    QList<MVContactProperty *> properties() const { return m_listProperties; }

    /**
     * The display name: prefix, first, middle and last name and suffix, the non-empty ones
     * joined with a blank; the organisation when the contact has no name part; otherwise
     * empty.
     */
    QString contactName() const;

    /** The display texts of all properties of type @p nType, in order, joined with "; ". */
    QString readProperty(int nType) const;

private:
    Q_DISABLE_COPY(MVContactPrivate)

    QList<MVContactProperty *> m_listProperties;
};
