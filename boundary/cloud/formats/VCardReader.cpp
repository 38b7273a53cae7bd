#include "VCardReader.h"

#include <KContacts/Addressee>
#include <KContacts/VCardConverter>

#include <QHash>
#include <QRegularExpression>

namespace cloud
{
namespace
{
const QByteArray kLabelParameter = QByteArrayLiteral("X-ABLABEL");
const QByteArray kByteOrderMark = QByteArrayLiteral("\xEF\xBB\xBF");

using LabelledValues = QList<QPair<QString, QString>>; // label, value

/** What KContacts does not model, per card, in the order of the cards. */
struct CardExtras {
    LabelledValues listDates;
    LabelledValues listRelated;
    LabelledValues listAddresses; // per ADR line: its X-ABLabel, its X-ABADR country code
    bool bCutOff = false;         // the file ended before the card's END:VCARD
};

struct Preprocessed {
    QByteArray byteText; // what KContacts reads
    QList<CardExtras> listCards;
};

QByteArray unfolded(QByteArray byteText)
{
    byteText.replace("\r\n ", "").replace("\r\n\t", "").replace("\n ", "").replace("\n\t", "");
    return byteText;
}

/** Splits "item1.TEL;type=CELL:+1 555" into group, name with parameters, and value. */
bool splitLine(const QByteArray &byteLine, QByteArray *pGroup, QByteArray *pHead,
               QByteArray *pValue)
{
    const int nColon = byteLine.indexOf(':');
    if (nColon < 0)
        return false;
    QByteArray byteHead = byteLine.left(nColon);
    *pValue = byteLine.mid(nColon + 1);
    const int nSemicolon = byteHead.indexOf(';');
    const int nDot = byteHead.indexOf('.');
    pGroup->clear();
    if (nDot > 0 && (nSemicolon < 0 || nDot < nSemicolon)) {
        *pGroup = byteHead.left(nDot);
        byteHead = byteHead.mid(nDot + 1);
    }
    *pHead = byteHead;
    return true;
}

QByteArray propertyName(const QByteArray &byteHead)
{
    const int nSemicolon = byteHead.indexOf(';');
    return (nSemicolon < 0 ? byteHead : byteHead.left(nSemicolon)).toUpper();
}

bool isQuotedPrintable(const QByteArray &byteLine)
{
    const int nColon = byteLine.indexOf(':');
    return nColon > 0 && byteLine.left(nColon).toUpper().contains("QUOTED-PRINTABLE");
}

bool endsInSoftBreak(const QByteArray &byteLine)
{
    return byteLine.trimmed().endsWith('=');
}

void chopSoftBreak(QByteArray &byteLine)
{
    while (byteLine.endsWith(' ') || byteLine.endsWith('\t'))
        byteLine.chop(1);
    byteLine.chop(1);
}

// A quoted-printable value goes on over lines that end in a soft line break ("="). Its
// continuation lines are joined to it here, as decoding would, so that a line such as
// "kl. 17: text" is never taken for a property of its own, and a soft break on the card's
// last line (phones write one when a note ends in a line break) does not take the END line
// into the value.
QList<QByteArray> joinedSoftBreaks(const QList<QByteArray> &listCard)
{
    QList<QByteArray> listJoined;
    bool bContinues = false;
    for (const QByteArray &byteLine : listCard) {
        if (bContinues) {
            QByteArray &byteValue = listJoined.last();
            chopSoftBreak(byteValue);
            byteValue += byteLine;
        } else {
            listJoined.append(byteLine);
        }
        bContinues = isQuotedPrintable(listJoined.last()) && endsInSoftBreak(listJoined.last());
    }
    if (bContinues)
        chopSoftBreak(listJoined.last());
    return listJoined;
}

/** Moves group labels into a parameter of their property and takes out the Apple
 *  properties that KContacts does not model. */
void appendCard(const QList<QByteArray> &listCardLines, bool bCutOff, Preprocessed *pResult)
{
    QHash<QByteArray, QString> hashLabels;
    QHash<QByteArray, QString> hashCountryCodes;
    QByteArray byteGroup, byteHead, byteValue;
    for (const QByteArray &byteLine : listCardLines) {
        if (!splitLine(byteLine, &byteGroup, &byteHead, &byteValue) || byteGroup.isEmpty())
            continue;
        const QByteArray byteName = propertyName(byteHead);
        if (byteName == "X-ABLABEL")
            hashLabels.insert(byteGroup.toLower(), QString::fromUtf8(byteValue).trimmed());
        else if (byteName == "X-ABADR")
            hashCountryCodes.insert(byteGroup.toLower(), QString::fromUtf8(byteValue).trimmed());
    }
    CardExtras extras;
    extras.bCutOff = bCutOff;
    pResult->byteText += "BEGIN:VCARD\r\n";
    for (const QByteArray &byteLine : listCardLines) {
        if (!splitLine(byteLine, &byteGroup, &byteHead, &byteValue)) {
            pResult->byteText += byteLine + "\r\n";
            continue;
        }
        const QByteArray byteName = propertyName(byteHead);
        const QByteArray byteGroupKey = byteGroup.toLower();
        const QString strLabel = VCardReader::cleanLabel(hashLabels.value(byteGroupKey));
        if (byteName == "X-ABLABEL" || byteName == "X-ABADR")
            continue;
        if (byteName == "X-ABDATE") {
            extras.listDates.append({strLabel.isEmpty() ? QStringLiteral("other") : strLabel,
                                     QString::fromUtf8(byteValue).trimmed()});
            continue;
        }
        if (byteName == "X-ABRELATEDNAMES") {
            extras.listRelated.append({strLabel.isEmpty() ? QStringLiteral("other") : strLabel,
                                       QString::fromUtf8(byteValue).trimmed()});
            continue;
        }
        // KContacts keeps no parameters of an address: its label and country code wait here.
        if (byteName == "ADR")
            extras.listAddresses.append({strLabel, hashCountryCodes.value(byteGroupKey)});
        if (!byteGroup.isEmpty() && !strLabel.isEmpty()) {
            QByteArray byteLabel = strLabel.toUtf8();
            byteLabel.replace('"', "'");
            byteHead += ";" + kLabelParameter + "=\"" + byteLabel + "\"";
        }
        pResult->byteText += byteHead + ':' + byteValue + "\r\n";
    }
    pResult->byteText += "END:VCARD\r\n";
    pResult->listCards.append(extras);
}

Preprocessed preprocess(const QByteArray &byteInput)
{
    Preprocessed result;
    // Editors on Windows start a UTF-8 file with a byte-order mark; the first BEGIN line
    // would not be seen behind it.
    const QByteArray byteText =
        byteInput.startsWith(kByteOrderMark) ? byteInput.mid(kByteOrderMark.size()) : byteInput;
    const QList<QByteArray> listLines = unfolded(byteText).split('\n');
    QList<QByteArray> listCard;
    bool bInCard = false;
    for (QByteArray byteLine : listLines) {
        if (byteLine.endsWith('\r'))
            byteLine.chop(1);
        const QByteArray byteUpper = byteLine.trimmed().toUpper();
        if (byteUpper == "BEGIN:VCARD") {
            // A card begun inside another was cut off; both are kept.
            if (bInCard)
                appendCard(joinedSoftBreaks(listCard), true, &result);
            bInCard = true;
            listCard.clear();
            continue;
        }
        if (byteUpper == "END:VCARD" && bInCard) {
            appendCard(joinedSoftBreaks(listCard), false, &result);
            bInCard = false;
            continue;
        }
        if (bInCard)
            listCard.append(byteLine);
    }
    // A file cut off inside a card (a broken copy or download) still holds its fields.
    if (bInCard)
        appendCard(joinedSoftBreaks(listCard), true, &result);
    // KContacts starts over from the first line, for ever, when the lines that a
    // quoted-printable soft line break ("=" at the end) takes in reach the text's last line
    // break. A blank line last keeps them short of it: they stop at the "END:VCARD" above.
    result.byteText += "\r\n";
    return result;
}

// KContacts offers the parameters of a property, which carry Apple's labels, only through
// an accessor it has deprecated without a public replacement.
template <typename Property> QMap<QString, QStringList> parametersOf(const Property &property)
{
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    return property.parameters();
    QT_WARNING_POP
}

QString labelFrom(const QMap<QString, QStringList> &mapParameters, const QString &strFallback)
{
    for (auto it = mapParameters.cbegin(); it != mapParameters.cend(); ++it) {
        if (it.key().compare(QLatin1String(kLabelParameter), Qt::CaseInsensitive) == 0 &&
            !it.value().isEmpty())
            return VCardReader::cleanLabel(it.value().first());
    }
    static const QStringList s_known = {
        QStringLiteral("home"),   QStringLiteral("work"),   QStringLiteral("cell"),
        QStringLiteral("mobile"), QStringLiteral("iphone"), QStringLiteral("main"),
        QStringLiteral("fax"),    QStringLiteral("pager"),  QStringLiteral("other")};
    for (auto it = mapParameters.cbegin(); it != mapParameters.cend(); ++it) {
        if (it.key().compare(QLatin1String("type"), Qt::CaseInsensitive) != 0)
            continue;
        QStringList listTypes;
        for (const QString &strType : it.value())
            listTypes += strType.toLower().split(QLatin1Char(','));
        for (const QString &strKnown : s_known) {
            if (listTypes.contains(strKnown))
                return strKnown == QLatin1String("cell") ? QStringLiteral("mobile") : strKnown;
        }
    }
    return strFallback;
}

QString phoneLabel(const KContacts::PhoneNumber &phone)
{
    const QString strLabel = labelFrom(parametersOf(phone), QString());
    if (!strLabel.isEmpty())
        return strLabel;
    const KContacts::PhoneNumber::Type type = phone.type();
    if (type & KContacts::PhoneNumber::Fax)
        return QStringLiteral("fax");
    if (type & KContacts::PhoneNumber::Cell)
        return QStringLiteral("mobile");
    if (type & KContacts::PhoneNumber::Pager)
        return QStringLiteral("pager");
    if (type & KContacts::PhoneNumber::Home)
        return QStringLiteral("home");
    if (type & KContacts::PhoneNumber::Work)
        return QStringLiteral("work");
    return QStringLiteral("other");
}

QDate dateOf(const QString &strValue)
{
    // Dates come as 2010-05-06, 20100506 or with a time appended.
    QString strDate =
        strValue.left(strValue.indexOf(QLatin1Char('T')) < 0 ? strValue.size()
                                                             : strValue.indexOf(QLatin1Char('T')));
    QDate date = QDate::fromString(strDate, Qt::ISODate);
    if (!date.isValid())
        date = QDate::fromString(strDate, QStringLiteral("yyyyMMdd"));
    return date;
}

/** The name parts of a card that has FN but an empty N, split as KContacts splits a name; an
 *  organisation's card names the organisation in FN and keeps no person's name. */
KContacts::Addressee withNameFromFormatted(const KContacts::Addressee &addressee)
{
    const QString strFormatted = addressee.formattedName().trimmed();
    const bool bHasName = !addressee.givenName().isEmpty() || !addressee.familyName().isEmpty() ||
                          !addressee.additionalName().isEmpty() || !addressee.prefix().isEmpty() ||
                          !addressee.suffix().isEmpty();
    if (bHasName || strFormatted.isEmpty() ||
        strFormatted.compare(addressee.organization().trimmed(), Qt::CaseInsensitive) == 0)
        return addressee;
    KContacts::Addressee named = addressee;
    named.setNameFromString(strFormatted);
    return named;
}

QString relatedLabel(const KContacts::Related &related)
{
    const QMap<QString, QStringList> mapParameters = parametersOf(related);
    for (auto it = mapParameters.cbegin(); it != mapParameters.cend(); ++it) {
        if (it.key().compare(QLatin1String(kLabelParameter), Qt::CaseInsensitive) == 0 &&
            !it.value().isEmpty())
            return VCardReader::cleanLabel(it.value().first());
    }
    // vCard 4.0 names the relation in TYPE ("spouse", "co-worker", ...).
    for (auto it = mapParameters.cbegin(); it != mapParameters.cend(); ++it) {
        if (it.key().compare(QLatin1String("type"), Qt::CaseInsensitive) != 0)
            continue;
        for (const QString &strTypes : it.value()) {
            for (const QString &strType : strTypes.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                if (strType.compare(QLatin1String("pref"), Qt::CaseInsensitive) != 0)
                    return strType.trimmed().toLower();
            }
        }
    }
    return QStringLiteral("other");
}

contact *convert(const KContacts::Addressee &card, const CardExtras &extras)
{
    const KContacts::Addressee addressee = withNameFromFormatted(card);
    auto *pContact = new contact;
    pContact->id = addressee.uid();
    pContact->firstName = addressee.givenName();
    pContact->lastName = addressee.familyName();
    pContact->middleName = addressee.additionalName();
    pContact->prefix = addressee.prefix();
    pContact->suffix = addressee.suffix();
    pContact->nickName = addressee.nickName();
    pContact->organization = addressee.organization();
    pContact->jobTitle = addressee.title();
    pContact->note = addressee.note();
    pContact->department = addressee.department();
    pContact->birthday = addressee.birthday().date();

    for (const KContacts::PhoneNumber &phone : addressee.phoneNumbers())
        pContact->phones[phoneLabel(phone)].append(phone.number().startsWith(QLatin1String("tel:"))
                                                       ? phone.number().mid(4)
                                                       : phone.number());
    for (const KContacts::Email &email : addressee.emailList()) {
        QString strLabel = labelFrom(parametersOf(email), QString());
        if (strLabel.isEmpty())
            strLabel = (email.type() & KContacts::Email::Work)   ? QStringLiteral("work")
                       : (email.type() & KContacts::Email::Home) ? QStringLiteral("home")
                                                                 : QStringLiteral("other");
        pContact->emails[strLabel].append(email.mail());
    }
    KContacts::ResourceLocatorUrl::List listUrls = addressee.extraUrlList();
    for (const KContacts::ResourceLocatorUrl &url : listUrls) {
        pContact->urls[labelFrom(parametersOf(url), QStringLiteral("homepage"))].append(
            url.url().toString());
    }
    const KContacts::Address::List listAddresses = addressee.addresses();
    // The extras belong to the ADR lines in order; if KContacts dropped one, none is used.
    const bool bAddressesAligned = listAddresses.size() == extras.listAddresses.size();
    for (int nAddress = 0; nAddress < listAddresses.size(); ++nAddress) {
        const KContacts::Address &address = listAddresses.at(nAddress);
        const QPair<QString, QString> pairExtras =
            bAddressesAligned ? extras.listAddresses.at(nAddress) : QPair<QString, QString>();
        ContactAddress record;
        record.countryCode = pairExtras.second;
        record.country = address.country();
        record.city = address.locality();
        QStringList listBox = {address.postOfficeBox(), address.extended()};
        listBox.removeAll(QString());
        record.poBox = listBox.join(QLatin1String(", "));
        record.street = address.street();
        record.zip = address.postalCode();
        record.state = address.region();
        QString strLabel = pairExtras.first;
        if (strLabel.isEmpty())
            strLabel = (address.type() & KContacts::Address::Home)   ? QStringLiteral("home")
                       : (address.type() & KContacts::Address::Work) ? QStringLiteral("work")
                                                                     : QStringLiteral("other");
        pContact->addresses.insert(strLabel, record);
    }
    for (const KContacts::Impp &impp : addressee.imppList()) {
        ContactIM account;
        account.key = impp.serviceType();
        const QUrl url = impp.address();
        account.value = url.path().isEmpty() ? url.toString() : url.path();
        pContact->instantMessages.insert(labelFrom(parametersOf(impp), QStringLiteral("other")),
                                         account);
    }
    const QDate anniversary = addressee.anniversary();
    if (anniversary.isValid())
        pContact->dates.insert(QStringLiteral("anniversary"), anniversary);
    for (const auto &pairDate : extras.listDates) {
        const QDate date = dateOf(pairDate.second);
        if (date.isValid())
            pContact->dates.insert(pairDate.first, date);
    }
    for (const KContacts::Related &related : addressee.relationships()) {
        const QString strLabel = relatedLabel(related);
        const QString strValue = related.related();
        if (strValue.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive))
            pContact->relatedEmails.insert(strLabel, strValue.mid(7));
        else
            pContact->relatedNames.insert(strLabel, strValue);
    }
    for (const auto &pairRelated : extras.listRelated)
        pContact->relatedNames.insert(pairRelated.first, pairRelated.second);
    return pContact;
}
} // namespace

QString VCardReader::cleanLabel(const QString &strLabel)
{
    static const QRegularExpression s_appleLabel(QStringLiteral("^_\\$!<(.*)>!\\$_$"));
    const QRegularExpressionMatch match = s_appleLabel.match(strLabel);
    return match.hasMatch() ? match.captured(1).toLower() : strLabel;
}

QList<contact *> VCardReader::read(const QByteArray &byteText, QString *pError,
                                   QStringList *pWarnings)
{
    const Preprocessed prepared = preprocess(byteText);
    const KContacts::Addressee::List listAddressees =
        KContacts::VCardConverter().parseVCards(prepared.byteText);
    QList<contact *> listContacts;
    if (listAddressees.isEmpty()) {
        if (pError)
            *pError = QStringLiteral("no readable vCard");
        return listContacts;
    }
    // The Apple extras belong to the cards in order; if KContacts dropped a card the order
    // is lost and the extras are left out rather than given to the wrong contact.
    const bool bAligned = listAddressees.size() == prepared.listCards.size();
    for (int i = 0; i < listAddressees.size(); ++i) {
        const CardExtras extras = bAligned ? prepared.listCards.at(i) : CardExtras();
        contact *pContact = convert(listAddressees.at(i), extras);
        listContacts.append(pContact);
        if (extras.bCutOff && pWarnings) {
            QString strName = listAddressees.at(i).realName().trimmed();
            if (strName.isEmpty())
                strName = pContact->organization;
            *pWarnings += strName.isEmpty()
                              ? QStringLiteral("card %1 is cut off before its end; kept as far "
                                               "as it goes")
                                    .arg(i + 1)
                              : QStringLiteral("card %1 (\"%2\") is cut off before its end; kept "
                                               "as far as it goes")
                                    .arg(i + 1)
                                    .arg(strName.left(80));
        }
    }
    if (!bAligned && pWarnings) {
        for (const CardExtras &extras : prepared.listCards) {
            if (extras.bCutOff) {
                *pWarnings += QStringLiteral("a card is cut off before its end; kept as far as "
                                             "it goes");
                break;
            }
        }
    }
    return listContacts;
}
} // namespace cloud
