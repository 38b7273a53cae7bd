#include "ContactFiles.h"

#include "MVBackup.h"
#include "MVContactData.h"
#include "MVContactItem.h"
#include "MVContactPrivate.h"
#include "MVContactProperty.h"
#include "MVData.h"
#include "OutputFile.h"
#include "OutputManifest.h"

#include <KContacts/Addressee>
#include <KContacts/VCardConverter>

#include <QCryptographicHash>
#include <QDir>
#include <QUrl>

namespace
{
bool labelHas(const QString &strLabel, std::initializer_list<const char *> listWords)
{
    for (const char *pszWord : listWords) {
        if (strLabel.contains(QLatin1String(pszWord), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

KContacts::PhoneNumber::Type phoneType(const QString &strLabel)
{
    KContacts::PhoneNumber::Type type;
    if (labelHas(strLabel, {"cell", "mobile", "iphone"}))
        type |= KContacts::PhoneNumber::Cell;
    if (labelHas(strLabel, {"home"}))
        type |= KContacts::PhoneNumber::Home;
    if (labelHas(strLabel, {"work", "main"}))
        type |= KContacts::PhoneNumber::Work;
    if (labelHas(strLabel, {"fax"}))
        type |= KContacts::PhoneNumber::Fax;
    if (labelHas(strLabel, {"pager"}))
        type |= KContacts::PhoneNumber::Pager;
    return type ? type : KContacts::PhoneNumber::Type(KContacts::PhoneNumber::Voice);
}

KContacts::Address::Type addressType(const QString &strLabel)
{
    KContacts::Address::Type type;
    if (labelHas(strLabel, {"home"}))
        type |= KContacts::Address::Home;
    if (labelHas(strLabel, {"work"}))
        type |= KContacts::Address::Work;
    return type;
}

QString keyValue(const MVContactProperty &property, const QString &strKey)
{
    for (const auto &pair : property.propKeyValues()) {
        if (pair.first == strKey)
            return pair.second;
    }
    return QString();
}

KContacts::Addressee addresseeOf(const MVContactPrivate &detail)
{
    KContacts::Addressee addressee;
    addressee.setGivenName(detail.m_strFirstName);
    addressee.setFamilyName(detail.m_strLastName);
    addressee.setAdditionalName(detail.m_strMiddleName);
    addressee.setPrefix(detail.m_strPrefix);
    addressee.setSuffix(detail.m_strSuffix);
    addressee.setNickName(detail.m_strNickName);
    addressee.setNote(detail.m_strNote);
    addressee.setTitle(detail.m_strJobTitle);
    addressee.setOrganization(detail.m_strOrganization);
    addressee.setDepartment(detail.m_strDepartment);
    addressee.setFormattedName(detail.contactName());
    const QDate birthday = QDate::fromString(detail.m_strBirthday, Qt::ISODate);
    if (birthday.isValid())
        addressee.setBirthday(birthday);
    for (const MVContactProperty *pProperty : detail.properties()) {
        const QString strLabel = pProperty->propLabel();
        const QString strValue = pProperty->propValue();
        switch (pProperty->propType()) {
        case MVContactProperty::Phone:
            addressee.insertPhoneNumber(KContacts::PhoneNumber(strValue, phoneType(strLabel)));
            break;
        case MVContactProperty::Email: {
            KContacts::Email email(strValue);
            if (labelHas(strLabel, {"home"}))
                email.setType(KContacts::Email::Home);
            else if (labelHas(strLabel, {"work"}))
                email.setType(KContacts::Email::Work);
            addressee.addEmail(email);
        } break;
        case MVContactProperty::Url: {
            KContacts::ResourceLocatorUrl url;
            url.setUrl(QUrl(strValue));
            addressee.insertExtraUrl(url);
            break;
        }
        case MVContactProperty::Address: {
            KContacts::Address address(addressType(strLabel));
            address.setStreet(keyValue(*pProperty, QStringLiteral("Street")));
            address.setLocality(keyValue(*pProperty, QStringLiteral("City")));
            address.setRegion(keyValue(*pProperty, QStringLiteral("State")));
            address.setPostalCode(keyValue(*pProperty, QStringLiteral("ZIP")));
            address.setCountry(keyValue(*pProperty, QStringLiteral("Country")));
            addressee.insertAddress(address);
            break;
        }
        case MVContactProperty::InstantMessage:
            for (const auto &pair : pProperty->propKeyValues()) {
                const QUrl address(pair.second);
                KContacts::Impp impp;
                impp.setAddress(address.scheme().isEmpty()
                                    ? QUrl(pair.first.toLower() + QLatin1Char(':') + pair.second)
                                    : address);
                addressee.insertImpp(impp);
            }
            break;
        case MVContactProperty::Date:
            if (labelHas(strLabel, {"anniversary"}) && !addressee.anniversary().isValid())
                addressee.setAnniversary(QDate::fromString(strValue, Qt::ISODate));
            else
                addressee.insertCustom(QStringLiteral("ICLOUD"), QStringLiteral("DATE"),
                                       strLabel + QLatin1Char('=') + strValue);
            break;
        default:
            break;
        }
    }
    return addressee;
}

QString csvField(const QString &strField)
{
    if (!strField.contains(QLatin1Char(',')) && !strField.contains(QLatin1Char('"')) &&
        !strField.contains(QLatin1Char('\n')) && !strField.contains(QLatin1Char('\r')))
        return strField;
    return QLatin1Char('"') +
           QString(strField).replace(QLatin1String("\""), QLatin1String("\"\"")) + QLatin1Char('"');
}

QString labelled(const MVContactPrivate &detail, int nType)
{
    QStringList listValues;
    for (const MVContactProperty *pProperty : detail.properties()) {
        if (pProperty->propType() != nType)
            continue;
        const QString strValue = pProperty->displayText();
        listValues.append(pProperty->propLabel().isEmpty()
                              ? strValue
                              : pProperty->propLabel() + QStringLiteral(": ") + strValue);
    }
    return listValues.join(QStringLiteral("; "));
}
// Apple's year for a date without one; the sheet shows such a date as ISO 8601 does.
QString csvDate(const QString &strDate)
{
    return strDate.startsWith(QLatin1String("1604-")) ? QStringLiteral("--") + strDate.mid(5)
                                                      : strDate;
}

/** The organisation's units ("ORG:IBM;Accounting;Payroll" → "Accounting; Payroll") from the
 *  card's own text, which the item's columns do not hold. */
QString unitsOf(const QByteArray &byteCard, const QString &strFallback)
{
    QByteArray byteText = byteCard;
    byteText.replace("\r\n ", "").replace("\r\n\t", "");
    for (const QByteArray &byteLine : byteText.split('\n')) {
        const int nColon = byteLine.indexOf(':');
        if (nColon < 0)
            continue;
        QByteArray byteName = byteLine.left(nColon).toUpper();
        byteName = byteName.mid(byteName.indexOf('.') + 1).split(';').first();
        if (byteName != "ORG")
            continue;
        QStringList listUnits;
        QString strPart;
        const QString strValue = QString::fromUtf8(byteLine.mid(nColon + 1)).trimmed();
        for (int i = 0; i < strValue.size(); ++i) {
            if (strValue.at(i) == QLatin1Char('\\') && i + 1 < strValue.size()) {
                strPart += strValue.at(++i);
            } else if (strValue.at(i) == QLatin1Char(';')) {
                listUnits.append(strPart.trimmed());
                strPart.clear();
            } else {
                strPart += strValue.at(i);
            }
        }
        listUnits.append(strPart.trimmed());
        listUnits.removeFirst();
        listUnits.removeAll(QString());
        return listUnits.join(QStringLiteral("; "));
    }
    return strFallback;
}
} // namespace

const QString &ContactFiles::vcardName()
{
    static const QString s_name = QStringLiteral("contacts.vcf");
    return s_name;
}

const QString &ContactFiles::csvName()
{
    static const QString s_name = QStringLiteral("contacts.csv");
    return s_name;
}

bool ContactFiles::write(const QString &strOutput, const MVBackup &backup, QString *pError,
                         OutputManifest *pManifest)
{
    const MVData *pContacts = backup.getContact();
    // The cards are made a batch at a time: KContacts builds the vCard structure of all the
    // cards it is given before it writes any, which for 100,000 contacts at once took half a
    // gigabyte.
    constexpr int kCardsAtOnce = 500;
    const KContacts::VCardConverter converter;
    KContacts::Addressee::List listAddressees;
    QByteArray byteCards;
    auto addCards = [&]() {
        if (!listAddressees.isEmpty())
            byteCards += converter.createVCards(listAddressees, KContacts::VCardConverter::v3_0);
        listAddressees.clear();
    };
    // The byte-order mark makes spreadsheet programs read the file as UTF-8. The headers, and
    // the deleted column's yes and no, are read by the programs that import contacts, which
    // know these English names: the file is the same in every language.
    QByteArray byteCsv = "\xEF\xBB\xBF"
                         "Name,First Name,Middle Name,Last Name,Prefix,Suffix,Nickname,"
                         "Organization,Department,Job Title,Birthday,Phones,E-mails,Web Pages,"
                         "Addresses,Instant Messaging,Dates,Note,Deleted\r\n";
    for (int i = 0; i < pContacts->count(MVData::All); ++i) {
        const auto *pItem = dynamic_cast<const MVContactItem *>(pContacts->at(i, false));
        const MVContactPrivate *pDetail = pItem ? pItem->detailContent() : nullptr;
        if (!pDetail)
            continue;
        // The card as the account holds it, every property and its UID kept; a card is made
        // from the item only where the source gave no text.
        if (!pItem->originalText().isEmpty()) {
            addCards();
            byteCards += pItem->originalText();
        } else {
            KContacts::Addressee addressee = addresseeOf(*pDetail);
            // The same contact gets the same identifier on every run, so that a program that
            // imported an earlier file updates rather than duplicates.
            const QByteArray byteKey =
                (QString::number(i) + QLatin1Char('\n') + pDetail->contactName()).toUtf8();
            addressee.setUid(QString::fromLatin1(
                QCryptographicHash::hash(byteKey, QCryptographicHash::Sha1).toHex()));
            listAddressees.append(addressee);
            if (listAddressees.size() == kCardsAtOnce)
                addCards();
        }
        const QStringList listFields = {pDetail->contactName(),
                                        pDetail->m_strFirstName,
                                        pDetail->m_strMiddleName,
                                        pDetail->m_strLastName,
                                        pDetail->m_strPrefix,
                                        pDetail->m_strSuffix,
                                        pDetail->m_strNickName,
                                        pDetail->m_strOrganization,
                                        unitsOf(pItem->originalText(), pDetail->m_strDepartment),
                                        pDetail->m_strJobTitle,
                                        csvDate(pDetail->m_strBirthday),
                                        labelled(*pDetail, MVContactProperty::Phone),
                                        labelled(*pDetail, MVContactProperty::Email),
                                        labelled(*pDetail, MVContactProperty::Url),
                                        labelled(*pDetail, MVContactProperty::Address),
                                        labelled(*pDetail, MVContactProperty::InstantMessage),
                                        labelled(*pDetail, MVContactProperty::Date),
                                        pDetail->m_strNote,
                                        pItem->isDeleted() ? QStringLiteral("yes")
                                                           : QStringLiteral("no")};
        QStringList listQuoted;
        for (const QString &strField : listFields)
            listQuoted.append(csvField(strField));
        byteCsv += listQuoted.join(QLatin1Char(',')).toUtf8() + "\r\n";
    }
    addCards();
    // The group cards after the contacts: a program that imports the file then knows every
    // member before the group that lists it.
    if (const auto *pContactData = dynamic_cast<const MVContactData *>(pContacts)) {
        for (const QByteArray &byteCard : pContactData->groupCards())
            byteCards += byteCard;
    }
    const auto pathOf = [&](const QString &strName) {
        return QDir(strOutput).filePath(pManifest ? pManifest->place(strName) : strName);
    };
    return OutputFile::write(pathOf(vcardName()), byteCards, pError, QDateTime(), pManifest) &&
           OutputFile::write(pathOf(csvName()), byteCsv, pError, QDateTime(), pManifest);
}
