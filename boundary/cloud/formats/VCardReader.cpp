#include "VCardReader.h"

#include <KContacts/Addressee>
#include <KContacts/VCardConverter>

#include <QCryptographicHash>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

namespace cloud
{
namespace
{
const QByteArray kLabelParameter = QByteArrayLiteral("X-ABLABEL");
const QByteArray kByteOrderMark = QByteArrayLiteral("\xEF\xBB\xBF");
// Apple stores a date without a year with this one.
constexpr int kNoYear = 1604;

using LabelledValues = QList<QPair<QString, QString>>; // label, value

/** What KContacts does not model, per card, in the order of the cards. */
struct CardExtras {
    LabelledValues listDates;
    LabelledValues listRelated;
    LabelledValues listAddresses; // per ADR line: its X-ABLabel, its X-ABADR country code
    bool bCutOff = false;         // the file ended before the card's END:VCARD
    QByteArray byteRaw;           // the card as written, with CRLF line ends
    QByteArray byteParsed;        // this card alone, as KContacts reads it
    QList<QByteArray> listLines;  // its unfolded lines, soft breaks joined
    QByteArray byteVersion;       // its VERSION, empty when it has none
    bool bHasUid = false;
    bool bGroup = false;      // KIND (or Apple's X-ADDRESSBOOKSERVER-KIND) is "group"
    QStringList listMembers;  // the UIDs its MEMBER lines name
    QString strPhotoUri;      // a PHOTO given as a link
    QByteArray bytePhotoData; // a PHOTO given as a data: URI, which KContacts drops
};

// A member is named by "urn:uuid:<UID>" (Apple) or by any URI (vCard 4); the UID is what
// the other cards carry.
QString memberUid(const QByteArray &byteValue)
{
    QString strValue = QString::fromUtf8(byteValue).trimmed();
    if (strValue.startsWith(QLatin1String("urn:uuid:"), Qt::CaseInsensitive))
        strValue = strValue.mid(9);
    return strValue;
}

// A PHOTO whose value is a web link (VALUE=uri in vCard 3, plain in vCard 4): the picture is
// elsewhere. A data: URI holds the picture itself, which KContacts reads.
bool isPhotoLink(const QByteArray &byteValue)
{
    const QByteArray byteStart = byteValue.trimmed().left(8).toLower();
    return byteStart.startsWith("https://") || byteStart.startsWith("http://");
}

// The bytes of a "data:<type>;base64,<data>" URI (vCard 4 writes an inline picture so, and
// KContacts drops it); empty for any other text.
QByteArray dataUriBytes(const QString &strUri)
{
    if (!strUri.startsWith(QLatin1String("data:"), Qt::CaseInsensitive))
        return QByteArray();
    const int nComma = strUri.indexOf(QLatin1Char(','));
    if (nComma < 0 || !strUri.left(nComma).endsWith(QLatin1String(";base64"), Qt::CaseInsensitive))
        return QByteArray();
    return QByteArray::fromBase64(strUri.mid(nComma + 1).toLatin1());
}

struct Preprocessed {
    QByteArray byteText; // what KContacts reads
    QList<CardExtras> listCards;
};

/** One property as written (its folded lines) and unfolded. */
struct Line {
    QByteArray byteRaw;
    QByteArray byteText;
};

// Files from old Macs end their lines in a lone CR, which would otherwise stay at the end of
// every value; a CRLF file stays as it is.
QList<Line> linesOf(QByteArray byteText)
{
    byteText.replace("\r\n", "\n");
    byteText.replace('\r', '\n');
    QList<Line> listLines;
    for (const QByteArray &byteRaw : byteText.split('\n')) {
        if (!listLines.isEmpty() && (byteRaw.startsWith(' ') || byteRaw.startsWith('\t'))) {
            listLines.last().byteRaw += "\r\n" + byteRaw;
            listLines.last().byteText += byteRaw.mid(1);
        } else {
            listLines.append({byteRaw, byteRaw});
        }
    }
    return listLines;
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
void appendCard(const QList<QByteArray> &listCardLines, bool bCutOff, const QByteArray &byteRaw,
                Preprocessed *pResult)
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
    extras.byteRaw = byteRaw;
    extras.listLines = listCardLines;
    QByteArray &byteParsed = extras.byteParsed;
    byteParsed += "BEGIN:VCARD\r\n";
    for (const QByteArray &byteLine : listCardLines) {
        if (!splitLine(byteLine, &byteGroup, &byteHead, &byteValue)) {
            byteParsed += byteLine + "\r\n";
            continue;
        }
        const QByteArray byteName = propertyName(byteHead);
        if (byteName == "UID" && !byteValue.trimmed().isEmpty())
            extras.bHasUid = true;
        else if (byteName == "VERSION" && extras.byteVersion.isEmpty())
            extras.byteVersion = byteValue.trimmed();
        else if (byteName == "KIND" || byteName == "X-ADDRESSBOOKSERVER-KIND")
            extras.bGroup = extras.bGroup || byteValue.trimmed().toLower() == "group";
        else if ((byteName == "MEMBER" || byteName == "X-ADDRESSBOOKSERVER-MEMBER") &&
                 !memberUid(byteValue).isEmpty())
            extras.listMembers.append(memberUid(byteValue));
        else if (byteName == "PHOTO" && extras.strPhotoUri.isEmpty() && isPhotoLink(byteValue))
            extras.strPhotoUri = QString::fromUtf8(byteValue).trimmed();
        else if (byteName == "PHOTO" && extras.bytePhotoData.isEmpty())
            extras.bytePhotoData = dataUriBytes(QString::fromLatin1(byteValue.trimmed()));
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
        byteParsed += byteHead + ':' + byteValue + "\r\n";
    }
    byteParsed += "END:VCARD\r\n";
    // The lines are read again only to write an old card anew.
    if (extras.byteVersion != "2.1" && extras.byteVersion != "1.0")
        extras.listLines.clear();
    pResult->byteText += byteParsed;
    pResult->listCards.append(extras);
}

Preprocessed preprocess(const QByteArray &byteInput)
{
    Preprocessed result;
    // Editors on Windows start a UTF-8 file with a byte-order mark; the first BEGIN line
    // would not be seen behind it.
    const QByteArray byteText =
        byteInput.startsWith(kByteOrderMark) ? byteInput.mid(kByteOrderMark.size()) : byteInput;
    QList<QByteArray> listCard;
    QByteArray byteRaw;
    bool bInCard = false;
    for (const Line &line : linesOf(byteText)) {
        const QByteArray byteUpper = line.byteText.trimmed().toUpper();
        if (byteUpper == "BEGIN:VCARD") {
            // A card begun inside another was cut off; both are kept.
            if (bInCard)
                appendCard(joinedSoftBreaks(listCard), true, byteRaw + "END:VCARD\r\n", &result);
            bInCard = true;
            listCard.clear();
            byteRaw = line.byteRaw + "\r\n";
            continue;
        }
        if (byteUpper == "END:VCARD" && bInCard) {
            appendCard(joinedSoftBreaks(listCard), false, byteRaw + line.byteRaw + "\r\n", &result);
            bInCard = false;
            continue;
        }
        if (bInCard) {
            listCard.append(line.byteText);
            byteRaw += line.byteRaw + "\r\n";
        }
    }
    // A file cut off inside a card (a broken copy or download) still holds its fields.
    if (bInCard)
        appendCard(joinedSoftBreaks(listCard), true, byteRaw + "END:VCARD\r\n", &result);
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
        // A fax number stays one, with its place as Apple labels it ("work fax").
        if (listTypes.contains(QStringLiteral("fax"))) {
            return listTypes.contains(QStringLiteral("home"))   ? QStringLiteral("home fax")
                   : listTypes.contains(QStringLiteral("work")) ? QStringLiteral("work fax")
                                                                : QStringLiteral("fax");
        }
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
        return (type & KContacts::PhoneNumber::Home)   ? QStringLiteral("home fax")
               : (type & KContacts::PhoneNumber::Work) ? QStringLiteral("work fax")
                                                       : QStringLiteral("fax");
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

/** A date without a year takes Apple's year: KContacts reads vCard 4's "--MMDD" with the
 *  year -1, which no calendar shows. */
QDate withAppleYear(const QDate &date)
{
    return date.isValid() && date.year() <= 0 ? QDate(kNoYear, date.month(), date.day()) : date;
}

QDate dateOf(const QString &strValue)
{
    // Dates come as 2010-05-06, 20100506, --0506 (no year) or with a time appended.
    static const QRegularExpression s_noYear(QStringLiteral("^--(\\d\\d)-?(\\d\\d)$"));
    const QString strDate = strValue.trimmed().section(QLatin1Char('T'), 0, 0);
    const QRegularExpressionMatch match = s_noYear.match(strDate);
    if (match.hasMatch())
        return QDate(kNoYear, match.captured(1).toInt(), match.captured(2).toInt());
    QDate date = QDate::fromString(strDate, Qt::ISODate);
    if (!date.isValid())
        date = QDate::fromString(strDate, QStringLiteral("yyyyMMdd"));
    return date;
}

/** @p byteCard with @p byteLine put before its last line (END:VCARD). */
QByteArray insertedBeforeEnd(const QByteArray &byteCard, const QByteArray &byteLines)
{
    const int nEnd = byteCard.lastIndexOf("\r\n", byteCard.size() - 3) + 2;
    return byteCard.left(nEnd) + byteLines + byteCard.mid(nEnd);
}

/** NAME:value of a property with its group and parameters left out, to compare by. */
QByteArray propertyKey(const QByteArray &byteLine)
{
    QByteArray byteGroup, byteHead, byteValue;
    if (!splitLine(byteLine, &byteGroup, &byteHead, &byteValue))
        return QByteArray();
    return propertyName(byteHead) + ':' + byteValue.trimmed();
}

/** A vCard 2.1 card as vCard 3.0, through KContacts, with the X- properties KContacts does
 *  not carry added as they stand. */
QByteArray convertedCard(const CardExtras &extras, const QString &strUid)
{
    KContacts::Addressee addressee = KContacts::VCardConverter().parseVCard(
        "BEGIN:VCARD\r\n" + extras.listLines.join("\r\n") + "\r\nEND:VCARD\r\n\r\n");
    if (addressee.isEmpty())
        return QByteArray();
    addressee.setUid(strUid);
    const QByteArray byteCard =
        KContacts::VCardConverter().exportVCard(addressee, KContacts::VCardConverter::v3_0);
    QSet<QByteArray> setWritten;
    for (const Line &line : linesOf(byteCard))
        setWritten.insert(propertyKey(line.byteText));
    QByteArray byteMissing;
    for (const QByteArray &byteLine : extras.listLines) {
        const QByteArray byteKey = propertyKey(byteLine);
        if (byteKey.startsWith("X-") && !setWritten.contains(byteKey))
            byteMissing += byteLine + "\r\n";
    }
    return insertedBeforeEnd(byteCard, byteMissing);
}

/** The card as the account holds it, as vCard 3.0 or 4.0: a card of another version goes
 *  through KContacts; one without VERSION or UID gets them. */
QByteArray originalOf(const CardExtras &extras, const QString &strUid)
{
    if (extras.byteVersion == "2.1" || extras.byteVersion == "1.0") {
        const QByteArray byteConverted = convertedCard(extras, strUid);
        if (!byteConverted.isEmpty())
            return byteConverted;
    }
    QByteArray byteCard = extras.byteRaw;
    if (extras.byteVersion.isEmpty()) {
        const int nFirst = byteCard.indexOf("\r\n") + 2;
        byteCard.insert(nFirst, "VERSION:3.0\r\n");
    }
    if (!extras.bHasUid)
        byteCard = insertedBeforeEnd(byteCard, "UID:" + strUid.toUtf8() + "\r\n");
    return byteCard;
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

std::unique_ptr<contact> convert(const KContacts::Addressee &card, const CardExtras &extras)
{
    const KContacts::Addressee addressee = withNameFromFormatted(card);
    auto pContact = std::make_unique<contact>();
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
    pContact->birthday = withAppleYear(addressee.birthday().date());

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
    const QDate anniversary = withAppleYear(addressee.anniversary());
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

std::vector<std::unique_ptr<contact>> VCardReader::read(const QByteArray &byteText, QString *pError,
                                                        QStringList *pWarnings)
{
    const Preprocessed prepared = preprocess(byteText);
    const KContacts::VCardConverter converter;
    KContacts::Addressee::List listAddressees = converter.parseVCards(prepared.byteText);
    // The extras and the text belong to the cards in order. If KContacts dropped a card, the
    // order is lost: each card is read again alone, so that no contact gets another's.
    QList<int> listCardOf;
    if (listAddressees.size() == prepared.listCards.size()) {
        for (int i = 0; i < prepared.listCards.size(); ++i)
            listCardOf.append(i);
    } else {
        listAddressees.clear();
        for (int i = 0; i < prepared.listCards.size(); ++i) {
            const KContacts::Addressee::List listOne =
                converter.parseVCards(prepared.listCards.at(i).byteParsed + "\r\n");
            if (listOne.isEmpty()) {
                if (pWarnings)
                    *pWarnings += QStringLiteral("card %1 could not be read; left out").arg(i + 1);
                continue;
            }
            listAddressees.append(listOne.first());
            listCardOf.append(i);
        }
    }
    std::vector<std::unique_ptr<contact>> listContacts;
    if (listAddressees.isEmpty()) {
        if (pError)
            *pError = QStringLiteral("no readable vCard");
        return listContacts;
    }
    for (int i = 0; i < listAddressees.size(); ++i) {
        const int nCard = listCardOf.at(i);
        const CardExtras &extras = prepared.listCards.at(nCard);
        std::unique_ptr<contact> pContact = convert(listAddressees.at(i), extras);
        // A card without UID gets one made from its text, the same on every run, so that a
        // program that imported an earlier export updates rather than duplicates.
        if (!extras.bHasUid)
            pContact->id = QString::fromLatin1(
                QCryptographicHash::hash(extras.byteRaw, QCryptographicHash::Sha1).toHex());
        pContact->originalText = originalOf(extras, pContact->id);
        pContact->isGroup = extras.bGroup;
        pContact->members = extras.listMembers;
        pContact->photoUri = extras.strPhotoUri;
        const KContacts::Picture picture = listAddressees.at(i).photo();
        pContact->photo = picture.isIntern() ? picture.rawData() : extras.bytePhotoData;
        if (extras.bCutOff && pWarnings) {
            QString strName = listAddressees.at(i).realName().trimmed();
            if (strName.isEmpty())
                strName = pContact->organization;
            *pWarnings += strName.isEmpty()
                              ? QStringLiteral("card %1 is cut off before its end; kept as far "
                                               "as it goes")
                                    .arg(nCard + 1)
                              : QStringLiteral("card %1 (\"%2\") is cut off before its end; kept "
                                               "as far as it goes")
                                    .arg(nCard + 1)
                                    .arg(strName.left(80));
        }
        listContacts.push_back(std::move(pContact));
    }
    return listContacts;
}

void VCardReader::resolveGroups(const QList<contact *> &listContacts, QStringList *pUnknownMembers)
{
    QHash<QString, contact *> hashByUid;
    for (contact *pContact : listContacts) {
        if (pContact && !pContact->id.isEmpty())
            hashByUid.insert(pContact->id, pContact);
    }
    QSet<QString> setNamed;
    for (const contact *pGroup : listContacts) {
        if (!pGroup || !pGroup->isGroup)
            continue;
        // The group's name is its FN, which the name parts hold once read (split or not).
        QStringList listParts = {pGroup->prefix, pGroup->firstName, pGroup->middleName,
                                 pGroup->lastName, pGroup->suffix};
        listParts.removeAll(QString());
        QString strName = listParts.join(QLatin1Char(' '));
        if (strName.isEmpty())
            strName = pGroup->organization;
        for (const QString &strUid : pGroup->members) {
            contact *pMember = hashByUid.value(strUid);
            // A group within a group is the user's as it stands in the cards; only contacts
            // carry group names.
            if (pMember && pMember->isGroup)
                continue;
            if (pMember) {
                if (!pMember->groups.contains(strName))
                    pMember->groups.append(strName);
            } else if (pUnknownMembers && !setNamed.contains(strUid)) {
                setNamed.insert(strUid);
                *pUnknownMembers += QStringLiteral("the group \"%1\" lists a member that no card "
                                                   "of the account has (UID %2)")
                                        .arg(strName, strUid);
            }
        }
    }
}

int VCardReader::groupCardCount(const QByteArray &byteText)
{
    int nCount = 0;
    bool bInCard = false;
    bool bGroup = false;
    QByteArray byteGroup, byteHead, byteValue;
    for (const Line &line : linesOf(byteText)) {
        const QByteArray byteUpper = line.byteText.trimmed().toUpper();
        if (byteUpper == "BEGIN:VCARD") {
            nCount += bInCard && bGroup ? 1 : 0; // a card cut off before its end
            bInCard = true;
            bGroup = false;
        } else if (byteUpper == "END:VCARD") {
            nCount += bInCard && bGroup ? 1 : 0;
            bInCard = false;
        } else if (bInCard && splitLine(line.byteText, &byteGroup, &byteHead, &byteValue)) {
            const QByteArray byteName = propertyName(byteHead);
            if ((byteName == "KIND" || byteName == "X-ADDRESSBOOKSERVER-KIND") &&
                byteValue.trimmed().toLower() == "group")
                bGroup = true;
        }
    }
    return nCount + (bInCard && bGroup ? 1 : 0);
}
} // namespace cloud
