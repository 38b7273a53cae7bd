#include "icloudTypeDataSwitchThread.h"

#include "CloudData.h"
#include "ContactService.h"
#include "ItemColumns.h"
#include "MVBackup.h"
#include "MVContactData.h"
#include "MVContactItem.h"
#include "MVContactPrivate.h"
#include "MVContactProperty.h"
#include "StageProgress.h"

#include <QCoreApplication>

#include <algorithm>

namespace
{
const QString kDateFormat = QStringLiteral("yyyy-MM-dd");

// The property is handed to the detail record before its setters run, and takes the next
// id of the run's counter.
MVContactProperty *addProperty(MVContactPrivate *pDetail, qint64 &nNextId, int nType,
                               const QString &strLabel)
{
    auto *pProperty = new MVContactProperty;
    pDetail->addProperty(pProperty);
    pProperty->setPropID(nNextId++);
    pProperty->setPropType(nType);
    pProperty->setPropLabel(strLabel);
    return pProperty;
}

// Maps from a label to one value or to a list of values: the label of a value is the first
// key, in key order, holding an equal value, so equal values under two labels all carry
// the first of them.
void addListProperties(MVContactPrivate *pDetail, qint64 &nNextId, int nType,
                       const QMap<QString, QStringList> &map)
{
    for (const QStringList &listValues : map) {
        const QString strLabel = map.key(listValues);
        for (const QString &strValue : listValues)
            addProperty(pDetail, nNextId, nType, strLabel)->setPropValue(strValue);
    }
}

void addTextProperties(MVContactPrivate *pDetail, qint64 &nNextId, int nType,
                       const QMap<QString, QString> &map)
{
    for (const QString &strValue : map)
        addProperty(pDetail, nNextId, nType, map.key(strValue))->setPropValue(strValue);
}

// Address and account maps may hold several records under one label. Records under one
// label lie next to each other in the map, so one walk gives, label by label in key order,
// every record exactly once (QMap::keys() would repeat a label once per record).
void addAddressProperties(MVContactPrivate *pDetail, qint64 &nNextId,
                          const QMap<QString, ContactAddress> &map)
{
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        const ContactAddress &address = it.value();
        MVContactProperty *pProperty =
            addProperty(pDetail, nNextId, MVContactProperty::Address, it.key());
        pProperty->setPropKeyValue(QStringLiteral("Country"), address.country);
        pProperty->setPropKeyValue(QStringLiteral("State"), address.state);
        pProperty->setPropKeyValue(QStringLiteral("City"), address.city);
        pProperty->setPropKeyValue(QStringLiteral("ZIP"), address.zip);
        pProperty->setPropKeyValue(QStringLiteral("Street"), address.street);
    }
}

void addAccountProperties(MVContactPrivate *pDetail, qint64 &nNextId,
                          const QMap<QString, ContactIM> &map)
{
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        addProperty(pDetail, nNextId, MVContactProperty::InstantMessage, it.key())
            ->setPropKeyValue(it.value().key, it.value().value);
    }
}

// Dates may be several under one label too: label by label in key order, every date under
// it in the order it was added. Each keeps the label of the first key holding an equal date.
void addDateProperties(MVContactPrivate *pDetail, qint64 &nNextId,
                       const QMultiMap<QString, QDate> &map)
{
    for (const QString &strKey : map.uniqueKeys()) {
        QList<QDate> listDates = map.values(strKey);
        std::reverse(listDates.begin(), listDates.end()); // a multi-map gives the newest first
        for (const QDate &date : qAsConst(listDates)) {
            addProperty(pDetail, nNextId, MVContactProperty::Date, map.key(date))
                ->setPropValue(date.toString(kDateFormat));
        }
    }
}

MVContactPrivate *makeDetail(const contact &record, int nIndex, qint64 &nNextId)
{
    auto *pDetail = new MVContactPrivate;
    pDetail->m_nIndex = nIndex;
    pDetail->m_strFirstName = record.firstName;
    pDetail->m_strLastName = record.lastName;
    pDetail->m_strMiddleName = record.middleName;
    pDetail->m_strPrefix = record.prefix;
    pDetail->m_strSuffix = record.suffix;
    pDetail->m_strPhoneticFirstName = QLatin1String("");
    pDetail->m_strPhoneticLastName = QLatin1String("");
    pDetail->m_strNickName = record.nickName;
    pDetail->m_strNote = record.note;
    pDetail->m_strJobTitle = record.jobTitle;
    pDetail->m_strOrganization = record.organization;
    pDetail->m_strBirthday = record.birthday.toString(kDateFormat);
    pDetail->m_strDepartment = QLatin1String("");

    addListProperties(pDetail, nNextId, MVContactProperty::Phone, record.phones);
    addListProperties(pDetail, nNextId, MVContactProperty::Email, record.emails);
    addListProperties(pDetail, nNextId, MVContactProperty::Url, record.urls);
    addTextProperties(pDetail, nNextId, MVContactProperty::Email, record.singleEmails);
    addTextProperties(pDetail, nNextId, MVContactProperty::Email, record.relatedEmails);
    addAddressProperties(pDetail, nNextId, record.addresses);
    addAccountProperties(pDetail, nNextId, record.instantMessages);
    addDateProperties(pDetail, nNextId, record.dates);
    for (const QString &strGroup : record.groups)
        addProperty(pDetail, nNextId, MVContactProperty::Group, QString())->setPropValue(strGroup);
    pDetail->m_bytePhoto = record.photo;
    return pDetail;
}
} // namespace

void icloudTypeDataSwitchThread::switchContacts()
{
    ContactService *pService = m_pCloudData->getContacts();
    if (!pService)
        return;
    auto *pContacts = dynamic_cast<MVContactData *>(m_pBackup->getContact());
    if (!pContacts)
        return;

    const QList<contact *> listRecords = pService->getContacts();
    const int nTotal = listRecords.size();
    int nIndex = 0;
    qint64 nNextId = 0;
    int nDone = 0;
    for (const contact *pRecord : listRecords) {
        // A group card is no contact: its name went to its members, its text goes with the
        // contacts' cards.
        if (pRecord && pRecord->isGroup) {
            pContacts->appendGroupCard(pRecord->originalText);
        } else if (pRecord) {
            MVContactItem *pItem = MVContactItem::createItem();
            MVContactPrivate *pDetail = makeDetail(*pRecord, nIndex++, nNextId);

            // An unnamed contact shows a placeholder but sorts by its empty name.
            const QString strName = pDetail->contactName();
            pItem->setValue(strName.isEmpty()
                                ? QCoreApplication::translate("iCloudTypeDatas", "No Name")
                                : strName,
                            0);
            pItem->setSortValue(strName, ItemColumns::Contact::Name);
            pItem->setValue(pDetail->m_strOrganization, ItemColumns::Contact::Organisation);
            pItem->setValue(pDetail->readProperty(MVContactProperty::Phone),
                            ItemColumns::Contact::Phones);
            pItem->setValue(pDetail->readProperty(MVContactProperty::Email),
                            ItemColumns::Contact::Emails);
            pItem->setValue(pDetail->readProperty(MVContactProperty::Url),
                            ItemColumns::Contact::Urls);

            pItem->setDetailContent(pDetail);
            pItem->setOriginalText(pRecord->originalText);
            pItem->setSize(0);
            pContacts->append(pItem);
        }
        ++nDone;
        StageProgress::count(QStringLiteral("Contacts"), nDone, nTotal);
        if (!StageProgress::parser((nDone * 30) / nTotal))
            return;
    }
}
