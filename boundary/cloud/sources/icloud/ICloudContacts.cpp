#include "ICloudContacts.h"

#include "ContactService.h"
#include "ICloudWebJson.h"
#include "SourceContext.h"
#include "VCardReader.h"

#include <KContacts/Addressee>
#include <KContacts/VCardConverter>

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>

namespace cloud
{
namespace
{
QString tr(const char *pszText)
{
    return QCoreApplication::translate("cloud::ICloudContacts", pszText);
}

using Parameters = QMap<QString, QStringList>;

// The keys of a contact that have a vCard property of their own; every other key is kept as
// X-ICLOUD-<KEY>.
const QSet<QString> &mappedKeys()
{
    static const QSet<QString> s_set = {QStringLiteral("contactId"),
                                        QStringLiteral("firstName"),
                                        QStringLiteral("lastName"),
                                        QStringLiteral("middleName"),
                                        QStringLiteral("prefix"),
                                        QStringLiteral("suffix"),
                                        QStringLiteral("nickName"),
                                        QStringLiteral("companyName"),
                                        QStringLiteral("department"),
                                        QStringLiteral("jobTitle"),
                                        QStringLiteral("notes"),
                                        QStringLiteral("birthday"),
                                        QStringLiteral("phones"),
                                        QStringLiteral("emailAddresses"),
                                        QStringLiteral("urls"),
                                        QStringLiteral("streetAddresses"),
                                        QStringLiteral("dates"),
                                        QStringLiteral("relatedNames"),
                                        QStringLiteral("IMs"),
                                        QStringLiteral("profiles"),
                                        QStringLiteral("isCompany"),
                                        QStringLiteral("phoneticFirstName"),
                                        QStringLiteral("phoneticLastName"),
                                        QStringLiteral("phoneticMiddleName")};
    return s_set;
}

/** Apple's standard labels come in capitals ("MOBILE", "HOME FAX"); the other sources give
 *  them in lower case. A label of the user's own stays as written. */
QString labelOf(const QJsonObject &entry)
{
    const QString strLabel = entry.value(QLatin1String("label")).toString().trimmed();
    if (strLabel != strLabel.toUpper())
        return strLabel;
    // Apple writes its fax labels as one word; the other sources give them as two.
    const QString strLower = strLabel.toLower();
    if (strLower == QLatin1String("homefax") || strLower == QLatin1String("workfax"))
        return strLower.left(4) + QLatin1Char(' ') + strLower.mid(4);
    return strLower;
}

/** The label as X-ABLABEL, and every key of @p entry beyond label and field as an
 *  X-ICLOUD-<KEY> parameter, so that nothing of the entry is lost. */
Parameters parametersOf(const QJsonObject &entry, const QString &strType = QString())
{
    Parameters map;
    if (!strType.isEmpty())
        map.insert(QStringLiteral("TYPE"), {strType});
    const QString strLabel = labelOf(entry);
    if (!strLabel.isEmpty())
        map.insert(QStringLiteral("X-ABLABEL"), {strLabel});
    for (auto it = entry.constBegin(); it != entry.constEnd(); ++it) {
        if (it.key() != QLatin1String("label") && it.key() != QLatin1String("field"))
            map.insert(QStringLiteral("X-ICLOUD-") + ICloudWebJson::propertyNameOf(it.key()),
                       {ICloudWebJson::textOf(*it)});
    }
    return map;
}

QJsonArray arrayOf(const QJsonObject &json, const char *pszKey)
{
    return json.value(QLatin1String(pszKey)).toArray();
}

/** Escapes a text value of a vCard 3.0 property written by hand. */
QByteArray escaped(const QString &strValue)
{
    QString str = strValue;
    str.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    str.replace(QLatin1Char(','), QLatin1String("\\,"));
    str.replace(QLatin1Char(';'), QLatin1String("\\;"));
    str.replace(QLatin1String("\r\n"), QLatin1String("\\n"));
    str.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    return str.toUtf8();
}

/** A parameter value, quoted when it holds what a bare one may not. */
QByteArray parameterValue(const QString &strValue)
{
    QString str = strValue;
    str.replace(QLatin1Char('"'), QLatin1Char('\''));
    str.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return '"' + str.toUtf8() + '"';
}

/** One property line folded at 75 octets, never inside a UTF-8 sequence. */
QByteArray folded(const QByteArray &byteLine)
{
    QByteArray byteOut;
    int nStart = 0;
    int nWidth = 75;
    while (byteLine.size() - nStart > nWidth) {
        int nCut = nStart + nWidth;
        while (nCut > nStart && (static_cast<unsigned char>(byteLine.at(nCut)) & 0xC0) == 0x80)
            --nCut;
        byteOut += byteLine.mid(nStart, nCut - nStart) + "\r\n ";
        nStart = nCut;
        nWidth = 74;
    }
    return byteOut + byteLine.mid(nStart) + "\r\n";
}

KContacts::PhoneNumber::Type phoneType(const QString &strLabel)
{
    const QString str = strLabel.toLower();
    KContacts::PhoneNumber::Type type;
    if (str.contains(QLatin1String("fax")))
        type |= KContacts::PhoneNumber::Fax;
    if (str.contains(QLatin1String("home")))
        type |= KContacts::PhoneNumber::Home;
    if (str.contains(QLatin1String("work")))
        type |= KContacts::PhoneNumber::Work;
    if (str == QLatin1String("mobile") || str == QLatin1String("iphone"))
        type |= KContacts::PhoneNumber::Cell;
    if (str == QLatin1String("pager"))
        type |= KContacts::PhoneNumber::Pager;
    if (str == QLatin1String("main"))
        type |= KContacts::PhoneNumber::Pref;
    return type;
}

// The URI schemes of the instant-messaging services Apple names; Apple's name itself is kept
// in X-ICLOUD-IMSERVICE (KContacts drops X-SERVICE-TYPE).
QString imScheme(const QString &strService)
{
    static const QHash<QString, QString> s_hash = {
        {QStringLiteral("aim"), QStringLiteral("aim")},
        {QStringLiteral("jabber"), QStringLiteral("xmpp")},
        {QStringLiteral("msn"), QStringLiteral("msn")},
        {QStringLiteral("yahoo"), QStringLiteral("ymsgr")},
        {QStringLiteral("icq"), QStringLiteral("icq")},
        {QStringLiteral("skype"), QStringLiteral("skype")},
        {QStringLiteral("qq"), QStringLiteral("qq")},
        {QStringLiteral("googletalk"), QStringLiteral("gtalk")},
        {QStringLiteral("gadugadu"), QStringLiteral("gg")},
        {QStringLiteral("facebook"), QStringLiteral("facebook")}};
    QString strKey = strService.toLower();
    strKey.remove(QLatin1Char(' '));
    if (s_hash.contains(strKey))
        return s_hash.value(strKey);
    // A service of no known scheme is named by its own name, as a scheme may be written.
    strKey.remove(QRegularExpression(QStringLiteral("[^a-z0-9]")));
    return strKey.isEmpty() || !strKey.at(0).isLetter() ? QStringLiteral("x-apple") : strKey;
}

/** "1980-05-09", "1604-05-09" or "--05-09" (no year: Apple's 1604). */
QDate birthdayOf(const QString &strValue)
{
    static const QRegularExpression s_noYear(QStringLiteral("^--(\\d\\d)-?(\\d\\d)$"));
    const QRegularExpressionMatch match = s_noYear.match(strValue.trimmed());
    if (match.hasMatch())
        return QDate(1604, match.captured(1).toInt(), match.captured(2).toInt());
    return QDate::fromString(strValue.trimmed().left(10), Qt::ISODate);
}

QString pictureType(const QByteArray &bytePhoto)
{
    if (bytePhoto.startsWith("\xFF\xD8"))
        return QStringLiteral("jpeg");
    if (bytePhoto.startsWith("\x89PNG"))
        return QStringLiteral("png");
    if (bytePhoto.startsWith("GIF8"))
        return QStringLiteral("gif");
    return QString();
}

template <typename Property> void setParameters(Property *pProperty, const Parameters &map)
{
    // KContacts writes a property's parameters only through an accessor it has deprecated.
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    pProperty->setParameters(map);
    QT_WARNING_POP
}

/** What KContacts cannot carry, written as Apple writes it: grouped items with their label
 *  (addresses with their country code, dates, related names) and social profiles. */
QByteArray appleLines(const QJsonObject &json)
{
    QByteArray byteLines;
    int nItem = 0;
    const auto item = [&](const QByteArray &byteHead, const QByteArray &byteValue,
                          const QJsonObject &entry) {
        const QByteArray byteGroup = "item" + QByteArray::number(++nItem);
        QByteArray byteFull = byteGroup + '.' + byteHead;
        for (auto it = entry.constBegin(); it != entry.constEnd(); ++it) {
            if (it.key() != QLatin1String("label") && it.key() != QLatin1String("field"))
                byteFull += ";X-ICLOUD-" + ICloudWebJson::propertyNameOf(it.key()).toUtf8() + '=' +
                            parameterValue(ICloudWebJson::textOf(*it));
        }
        byteLines += folded(byteFull + ':' + byteValue);
        const QString strLabel = labelOf(entry);
        if (!strLabel.isEmpty())
            byteLines += folded(byteGroup + ".X-ABLabel:" + escaped(strLabel));
        return byteGroup;
    };
    // Apple's mark of a card that stands for a company (KContacts keeps no X- property
    // without a name after its prefix).
    if (json.value(QLatin1String("isCompany")).toBool())
        byteLines += "X-ABShowAs:COMPANY\r\n";
    for (const QJsonValue &value : arrayOf(json, "streetAddresses")) {
        const QJsonObject entry = value.toObject();
        const QJsonObject field = entry.value(QLatin1String("field")).toObject();
        const auto part = [&field](const char *pszKey) {
            return escaped(field.value(QLatin1String(pszKey)).toString());
        };
        QByteArray byteHead = "ADR";
        const QString strLabel = labelOf(entry).toLower();
        if (strLabel == QLatin1String("home") || strLabel == QLatin1String("work"))
            byteHead += ";TYPE=" + strLabel.toUtf8();
        // Keys of the address beyond the ADR parts stay as parameters.
        static const QSet<QString> s_parts = {
            QStringLiteral("street"),  QStringLiteral("city"),
            QStringLiteral("state"),   QStringLiteral("postalCode"),
            QStringLiteral("country"), QStringLiteral("countryCode"),
            QStringLiteral("pobox"),   QStringLiteral("extendedAddress")};
        for (auto it = field.constBegin(); it != field.constEnd(); ++it) {
            if (!s_parts.contains(it.key()))
                byteHead += ";X-ICLOUD-" + ICloudWebJson::propertyNameOf(it.key()).toUtf8() + '=' +
                            parameterValue(ICloudWebJson::textOf(*it));
        }
        const QByteArray byteValue = part("pobox") + ';' + part("extendedAddress") + ';' +
                                     part("street") + ';' + part("city") + ';' + part("state") +
                                     ';' + part("postalCode") + ';' + part("country");
        const QByteArray byteGroup = item(byteHead, byteValue, entry);
        const QString strCode = field.value(QLatin1String("countryCode")).toString();
        if (!strCode.isEmpty())
            byteLines += folded(byteGroup + ".X-ABADR:" + escaped(strCode));
    }
    for (const QJsonValue &value : arrayOf(json, "dates")) {
        const QJsonObject entry = value.toObject();
        item("X-ABDATE", escaped(ICloudWebJson::textOf(entry.value(QLatin1String("field")))),
             entry);
    }
    for (const QJsonValue &value : arrayOf(json, "relatedNames")) {
        const QJsonObject entry = value.toObject();
        item("X-ABRELATEDNAMES",
             escaped(ICloudWebJson::textOf(entry.value(QLatin1String("field")))), entry);
    }
    for (const QJsonValue &value : arrayOf(json, "profiles")) {
        const QJsonObject entry = value.toObject();
        QByteArray byteHead = "X-SOCIALPROFILE";
        const QString strLabel = labelOf(entry);
        if (!strLabel.isEmpty())
            byteHead += ";TYPE=" + parameterValue(strLabel.toLower());
        for (auto it = entry.constBegin(); it != entry.constEnd(); ++it) {
            if (it.key() != QLatin1String("label") && it.key() != QLatin1String("field"))
                byteHead += ";X-" + ICloudWebJson::propertyNameOf(it.key()).toUtf8() + '=' +
                            parameterValue(ICloudWebJson::textOf(*it));
        }
        byteLines += folded(byteHead + ':' +
                            escaped(ICloudWebJson::textOf(entry.value(QLatin1String("field")))));
    }
    return byteLines;
}
} // namespace

ICloudContacts::ICloudContacts(AppleHttp &http, const ICloudSession &session)
    : m_pWeb(std::make_unique<ICloudWebJson>(http, session))
{
}

ICloudContacts::~ICloudContacts() = default;

QByteArray ICloudContacts::cardOf(const QJsonObject &json, const QStringList &listGroups,
                                  const QByteArray &bytePhoto)
{
    const auto text = [&json](const char *pszKey) {
        return json.value(QLatin1String(pszKey)).toString();
    };
    KContacts::Addressee addressee;
    addressee.setUid(text("contactId"));
    addressee.setGivenName(text("firstName"));
    addressee.setFamilyName(text("lastName"));
    addressee.setAdditionalName(text("middleName"));
    addressee.setPrefix(text("prefix"));
    addressee.setSuffix(text("suffix"));
    addressee.setNickName(text("nickName"));
    addressee.setOrganization(text("companyName"));
    addressee.setDepartment(text("department"));
    addressee.setTitle(text("jobTitle"));
    addressee.setNote(text("notes"));
    QStringList listName = {text("prefix"), text("firstName"), text("middleName"), text("lastName"),
                            text("suffix")};
    listName.removeAll(QString());
    const bool bCompany = json.value(QLatin1String("isCompany")).toBool();
    addressee.setFormattedName(bCompany || listName.isEmpty() ? text("companyName")
                                                              : listName.join(QLatin1Char(' ')));
    if (json.contains(QLatin1String("isCompany")))
        addressee.insertCustom(QStringLiteral("ICLOUD"), QStringLiteral("ISCOMPANY"),
                               ICloudWebJson::textOf(json.value(QLatin1String("isCompany"))));
    // Apple's own properties for the phonetic names.
    const QPair<const char *, QString> phonetics[] = {
        {"phoneticFirstName", QStringLiteral("FIRST-NAME")},
        {"phoneticMiddleName", QStringLiteral("MIDDLE-NAME")},
        {"phoneticLastName", QStringLiteral("LAST-NAME")}};
    for (const auto &pair : phonetics) {
        if (!text(pair.first).isEmpty())
            addressee.insertCustom(QStringLiteral("PHONETIC"), pair.second, text(pair.first));
    }
    const QString strBirthday = text("birthday");
    if (!strBirthday.isEmpty()) {
        const QDate birthday = birthdayOf(strBirthday);
        if (birthday.isValid())
            addressee.setBirthday(birthday);
        // The text as Apple gave it: a year-less date stays told apart from one in 1604.
        addressee.insertCustom(QStringLiteral("ICLOUD"), QStringLiteral("BIRTHDAY"), strBirthday);
    }
    for (const QJsonValue &value : arrayOf(json, "phones")) {
        const QJsonObject entry = value.toObject();
        KContacts::PhoneNumber phone(ICloudWebJson::textOf(entry.value(QLatin1String("field"))),
                                     phoneType(labelOf(entry)));
        setParameters(&phone, parametersOf(entry));
        addressee.insertPhoneNumber(phone);
    }
    for (const QJsonValue &value : arrayOf(json, "emailAddresses")) {
        const QJsonObject entry = value.toObject();
        KContacts::Email email(ICloudWebJson::textOf(entry.value(QLatin1String("field"))));
        const QString strLabel = labelOf(entry).toLower();
        setParameters(&email, parametersOf(entry, strLabel == QLatin1String("home") ||
                                                          strLabel == QLatin1String("work")
                                                      ? strLabel
                                                      : QString()));
        addressee.addEmail(email);
    }
    for (const QJsonValue &value : arrayOf(json, "urls")) {
        const QJsonObject entry = value.toObject();
        KContacts::ResourceLocatorUrl url;
        url.setUrl(QUrl(ICloudWebJson::textOf(entry.value(QLatin1String("field")))));
        setParameters(&url, parametersOf(entry));
        addressee.insertExtraUrl(url);
    }
    for (const QJsonValue &value : arrayOf(json, "IMs")) {
        const QJsonObject entry = value.toObject();
        const QJsonObject field = entry.value(QLatin1String("field")).toObject();
        const QString strService = field.value(QLatin1String("IMService")).toString();
        QUrl url;
        url.setScheme(imScheme(strService));
        // The field is an object of service and user name; a plain text is the user name.
        url.setPath(entry.value(QLatin1String("field")).isString()
                        ? entry.value(QLatin1String("field")).toString()
                        : field.value(QLatin1String("userName")).toString());
        KContacts::Impp impp(url);
        Parameters map = parametersOf(entry);
        if (!strService.isEmpty())
            map.insert(QStringLiteral("X-ICLOUD-IMSERVICE"), {strService});
        for (auto it = field.constBegin(); it != field.constEnd(); ++it) {
            if (it.key() != QLatin1String("IMService") && it.key() != QLatin1String("userName"))
                map.insert(QStringLiteral("X-ICLOUD-") + ICloudWebJson::propertyNameOf(it.key()),
                           {ICloudWebJson::textOf(*it)});
        }
        setParameters(&impp, map);
        addressee.insertImpp(impp);
    }
    for (const QString &strGroup : listGroups)
        addressee.insertCategory(strGroup);
    if (!bytePhoto.isEmpty()) {
        KContacts::Picture picture;
        // The bytes as Apple sent them; a QImage would encode them anew.
        picture.setRawData(bytePhoto, pictureType(bytePhoto));
        addressee.setPhoto(picture);
    }
    for (auto it = json.constBegin(); it != json.constEnd(); ++it) {
        if (!mappedKeys().contains(it.key()))
            addressee.insertCustom(QStringLiteral("ICLOUD"),
                                   ICloudWebJson::propertyNameOf(it.key()),
                                   ICloudWebJson::textOf(*it));
    }
    QByteArray byteCard =
        KContacts::VCardConverter().exportVCard(addressee, KContacts::VCardConverter::v3_0);
    byteCard.replace("\r\n", "\n");
    byteCard.replace("\n ", "");
    QByteArray byteLines;
    for (QByteArray byteLine : byteCard.split('\n')) {
        if (byteLine.isEmpty())
            continue;
        // KContacts escapes a separator inside a component of N, ORG and CATEGORIES twice
        // ("Acme\\; Inc"), which other readers take for a backslash and a new component.
        if (byteLine.startsWith("N:") || byteLine.startsWith("ORG:") ||
            byteLine.startsWith("CATEGORIES:")) {
            byteLine.replace("\\\\;", "\\;");
            byteLine.replace("\\\\,", "\\,");
        }
        byteLines += folded(byteLine);
    }
    byteCard = byteLines;
    // Apple marks a birthday without a year so; its readers show no year for it.
    byteCard.replace("\r\nBDAY:1604-", "\r\nBDAY;X-APPLE-OMIT-YEAR=1604:1604-");
    const int nEnd = byteCard.lastIndexOf("END:VCARD");
    if (nEnd < 0)
        return QByteArray();
    return byteCard.left(nEnd) + appleLines(json) + byteCard.mid(nEnd);
}

template <typename Take>
bool ICloudContacts::list(bool bPhotos, SourceContext *pContext, Take fnTake, QString *pWhy)
{
    const QString strBase = m_pWeb->serviceUrl(QStringLiteral("contacts"));
    if (strBase.isEmpty()) {
        *pWhy = tr("the account login names no contacts service");
        return false;
    }
    const QList<QPair<QString, QString>> listCommon = {
        {QStringLiteral("locale"), QStringLiteral("en_US")},
        {QStringLiteral("order"), QStringLiteral("last,first")}};
    QList<QPair<QString, QString>> listStartup = listCommon;
    listStartup.append({QStringLiteral("includePhoneNumbers"), QStringLiteral("true")});
    listStartup.append({QStringLiteral("includePhotos"),
                        bPhotos ? QStringLiteral("true") : QStringLiteral("false")});
    QJsonObject startup;
    ICloudWebJson::Outcome outcome =
        m_pWeb->getJson(strBase + QStringLiteral("/co/startup"), listStartup, &startup, pWhy);
    if (outcome != ICloudWebJson::Ok) {
        if (outcome == ICloudWebJson::Stopped)
            *pWhy = tr("the listing of iCloud Contacts was stopped");
        return false;
    }
    m_hashGroups.clear();
    for (const QJsonValue &value : startup.value(QLatin1String("groups")).toArray()) {
        const QJsonObject group = value.toObject();
        const QString strName = group.value(QLatin1String("name")).toString();
        for (const QJsonValue &id : group.value(QLatin1String("contactIds")).toArray())
            m_hashGroups[id.toString()].append(strName);
    }
    const QString strPrefToken = startup.value(QLatin1String("prefToken")).toString();
    const QString strSyncToken = startup.value(QLatin1String("syncToken")).toString();
    QSet<QString> setSeen;
    for (int nOffset = 0;;) {
        if (pContext && pContext->stopped()) {
            *pWhy = tr("the listing of iCloud Contacts was stopped");
            return false;
        }
        QList<QPair<QString, QString>> listQuery = listCommon;
        listQuery.append({QStringLiteral("prefToken"), strPrefToken});
        listQuery.append({QStringLiteral("syncToken"), strSyncToken});
        listQuery.append({QStringLiteral("limit"), QString::number(m_nPageSize)});
        listQuery.append({QStringLiteral("offset"), QString::number(nOffset)});
        QJsonObject page;
        outcome = m_pWeb->getJson(strBase + QStringLiteral("/co/contacts"), listQuery, &page, pWhy);
        if (outcome != ICloudWebJson::Ok) {
            if (outcome == ICloudWebJson::Stopped)
                *pWhy = tr("the listing of iCloud Contacts was stopped");
            return false;
        }
        const QJsonArray arrayContacts = page.value(QLatin1String("contacts")).toArray();
        int nNew = 0;
        for (const QJsonValue &value : arrayContacts) {
            const QJsonObject json = value.toObject();
            const QString strId = json.value(QLatin1String("contactId")).toString();
            // A page that repeats what came is Apple's end of the list, not more contacts.
            if (!strId.isEmpty() && setSeen.contains(strId))
                continue;
            setSeen.insert(strId);
            ++nNew;
            if (!fnTake(json))
                return false;
        }
        if (arrayContacts.size() < m_nPageSize || nNew == 0)
            return true;
        nOffset += arrayContacts.size();
    }
}

bool ICloudContacts::fetch(ContactService &service, SourceContext &context)
{
    context.setDeliversOnStop();
    // The pages first (quick, and they tell how many there are), then one photo each.
    QList<QJsonObject> listJson;
    const auto fnCollect = [&listJson](const QJsonObject &json) {
        listJson.append(json);
        return true;
    };
    QString strWhy;
    if (!list(true, &context, fnCollect, &strWhy)) {
        if (!context.stopped())
            context.report(SourceContext::IoError, tr("iCloud Contacts: %1").arg(strWhy));
        return false;
    }
    if (!context.begin(listJson.size()))
        return false;
    for (const QJsonObject &json : qAsConst(listJson)) {
        const QString strId = json.value(QLatin1String("contactId")).toString();
        QByteArray bytePhoto;
        const QString strPhotoUrl =
            json.value(QLatin1String("photo")).toObject().value(QLatin1String("url")).toString();
        if (!strPhotoUrl.isEmpty()) {
            const ICloudWebJson::Outcome outcome =
                m_pWeb->getBytes(QUrl(strPhotoUrl), &bytePhoto, &strWhy);
            if (outcome == ICloudWebJson::Stopped)
                return false;
            if (outcome == ICloudWebJson::SessionRefused) {
                context.report(SourceContext::IoError, tr("iCloud Contacts: %1").arg(strWhy));
                return false;
            }
            // The card keeps the photo's link (X-ICLOUD-PHOTO) when its bytes did not come.
            if (outcome != ICloudWebJson::Ok)
                context.report(SourceContext::IoError,
                               tr("iCloud Contacts: the photo of contact %1 could not be read: %2")
                                   .arg(strId, strWhy));
        }
        const QByteArray byteCard = cardOf(json, m_hashGroups.value(strId), bytePhoto);
        QString strError;
        auto listContacts = VCardReader::read(byteCard, &strError);
        if (listContacts.size() != 1) {
            context.report(
                SourceContext::BadData,
                tr("iCloud Contacts: contact %1 could not be read: %2").arg(strId, strError));
        } else {
            std::unique_ptr<contact> pContact = std::move(listContacts.front());
            // Without an id of Apple's the card's UID is the one the reader made from it.
            if (!strId.isEmpty())
                pContact->id = strId;
            // Apple's groups name their members: each member carries the names, as the group
            // cards of the other sources give them.
            pContact->groups = m_hashGroups.value(strId);
            service.append(pContact.release());
        }
        if (!context.step())
            return false;
    }
    context.finish();
    return true;
}

bool ICloudContacts::count(qint64 *pCount, QString *pWhy)
{
    qint64 nCount = 0;
    const auto fnTake = [&nCount](const QJsonObject &) {
        ++nCount;
        return true;
    };
    if (!list(false, nullptr, fnTake, pWhy))
        return false;
    *pCount = nCount;
    return true;
}
} // namespace cloud
