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

struct Preprocessed {
    QByteArray byteText;                             // what KContacts reads
    QList<QList<QPair<QString, QString>>> listDates; // per card: label, value
    QList<QList<QPair<QString, QString>>> listRelated;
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

/** Moves group labels into a parameter of their property and takes out the Apple
 *  properties that KContacts does not model. */
// A quoted-printable value whose last line still ends in a soft line break ("=") would
// take the card's END line into the value, and the card would be lost. Phones write such
// cards when a note ends in a line break; the break is dropped, the card kept.
void dropDanglingSoftBreak(QList<QByteArray> &listCard)
{
    bool bInSoftBreaks = false;
    for (const QByteArray &byteLine : qAsConst(listCard)) {
        const QByteArray byteTrimmed = byteLine.trimmed();
        if (bInSoftBreaks) {
            bInSoftBreaks = byteTrimmed.endsWith('=');
            continue;
        }
        const int nColon = byteLine.indexOf(':');
        bInSoftBreaks = nColon > 0 && byteTrimmed.endsWith('=') &&
                        byteLine.left(nColon).toUpper().contains("QUOTED-PRINTABLE");
    }
    if (bInSoftBreaks && !listCard.isEmpty()) {
        QByteArray &byteLast = listCard.last();
        while (byteLast.endsWith(' ') || byteLast.endsWith('\t'))
            byteLast.chop(1);
        byteLast.chop(1);
    }
}

Preprocessed preprocess(const QByteArray &byteText)
{
    Preprocessed result;
    QList<QByteArray> listLines = unfolded(byteText).split('\n');
    QList<QByteArray> listCard;
    auto flushCard = [&result](const QList<QByteArray> &listCardLines) {
        QHash<QByteArray, QString> hashLabels;
        QByteArray byteGroup, byteHead, byteValue;
        for (const QByteArray &byteLine : listCardLines) {
            if (splitLine(byteLine, &byteGroup, &byteHead, &byteValue) && !byteGroup.isEmpty() &&
                propertyName(byteHead) == "X-ABLABEL")
                hashLabels.insert(byteGroup.toLower(), QString::fromUtf8(byteValue).trimmed());
        }
        QList<QPair<QString, QString>> listDates, listRelated;
        for (const QByteArray &byteLine : listCardLines) {
            if (!splitLine(byteLine, &byteGroup, &byteHead, &byteValue)) {
                result.byteText += byteLine + "\r\n";
                continue;
            }
            const QByteArray byteName = propertyName(byteHead);
            const QString strLabel = VCardReader::cleanLabel(hashLabels.value(byteGroup.toLower()));
            if (byteName == "X-ABLABEL")
                continue;
            if (byteName == "X-ABDATE") {
                listDates.append({strLabel.isEmpty() ? QStringLiteral("other") : strLabel,
                                  QString::fromUtf8(byteValue).trimmed()});
                continue;
            }
            if (byteName == "X-ABRELATEDNAMES") {
                listRelated.append({strLabel.isEmpty() ? QStringLiteral("other") : strLabel,
                                    QString::fromUtf8(byteValue).trimmed()});
                continue;
            }
            if (!byteGroup.isEmpty() && !strLabel.isEmpty()) {
                QByteArray byteLabel = strLabel.toUtf8();
                byteLabel.replace('"', "'");
                byteHead += ";" + kLabelParameter + "=\"" + byteLabel + "\"";
            }
            result.byteText += byteHead + ':' + byteValue + "\r\n";
        }
        result.listDates.append(listDates);
        result.listRelated.append(listRelated);
    };
    bool bInCard = false;
    for (QByteArray byteLine : listLines) {
        if (byteLine.endsWith('\r'))
            byteLine.chop(1);
        const QByteArray byteUpper = byteLine.trimmed().toUpper();
        if (byteUpper == "BEGIN:VCARD") {
            bInCard = true;
            listCard.clear();
            result.byteText += "BEGIN:VCARD\r\n";
            continue;
        }
        if (byteUpper == "END:VCARD" && bInCard) {
            dropDanglingSoftBreak(listCard);
            flushCard(listCard);
            result.byteText += "END:VCARD\r\n";
            bInCard = false;
            continue;
        }
        if (bInCard)
            listCard.append(byteLine);
    }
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

contact *convert(const KContacts::Addressee &addressee,
                 const QList<QPair<QString, QString>> &listDates,
                 const QList<QPair<QString, QString>> &listRelated)
{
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
    for (const KContacts::Address &address : addressee.addresses()) {
        ContactAddress record;
        record.country = address.country();
        record.city = address.locality();
        QStringList listBox = {address.postOfficeBox(), address.extended()};
        listBox.removeAll(QString());
        record.poBox = listBox.join(QLatin1String(", "));
        record.street = address.street();
        record.zip = address.postalCode();
        record.state = address.region();
        QString strLabel = QStringLiteral("other");
        if (address.type() & KContacts::Address::Home)
            strLabel = QStringLiteral("home");
        else if (address.type() & KContacts::Address::Work)
            strLabel = QStringLiteral("work");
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
    for (const auto &pairDate : listDates) {
        const QDate date = dateOf(pairDate.second);
        if (date.isValid())
            pContact->dates.insert(pairDate.first, date);
    }
    for (const KContacts::Related &related : addressee.relationships()) {
        const QString strLabel = labelFrom(parametersOf(related), QStringLiteral("other"));
        const QString strValue = related.related();
        if (strValue.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive))
            pContact->relatedEmails.insert(strLabel, strValue.mid(7));
        else
            pContact->relatedNames.insert(strLabel, strValue);
    }
    for (const auto &pairRelated : listRelated)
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

QList<contact *> VCardReader::read(const QByteArray &byteText, QString *pError)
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
    const bool bAligned = listAddressees.size() == prepared.listDates.size();
    const QList<QPair<QString, QString>> listNone;
    for (int i = 0; i < listAddressees.size(); ++i)
        listContacts.append(convert(listAddressees.at(i),
                                    bAligned ? prepared.listDates.at(i) : listNone,
                                    bAligned ? prepared.listRelated.at(i) : listNone));
    return listContacts;
}
} // namespace cloud
