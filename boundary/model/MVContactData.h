#pragma once

#include "MVData.h"

#include <QByteArray>
#include <QList>

/** The contact list of a backup. */
class MODEL_EXPORT MVContactData : public MVData
{
public:
    MVContactData();
    ~MVContactData() override;

    /** The group cards of the account, each as the account holds it: no contacts, but the
     *  user's data, written with the contacts' cards. */
    void appendGroupCard(const QByteArray &byteCard) { m_listGroupCards.append(byteCard); }
    const QList<QByteArray> &groupCards() const { return m_listGroupCards; }

    /** Deletes every item and forgets the group cards. */
    void clear() override;

private:
    QList<QByteArray> m_listGroupCards;
};
