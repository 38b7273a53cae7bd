#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <memory>

class ContactService;

namespace cloud
{
class AppleHttp;
class SourceContext;
class ICloudWebJson;
struct ICloudSession;

/**
 * The contacts of a signed-in account, read through the web service the account login names
 * "contacts" (co/startup, then co/contacts in pages), with the same web session: no app
 * password. Each contact becomes a vCard 3.0 card written through KContacts from everything
 * Apple's JSON gives (what KContacts cannot carry as X- properties, Apple's own where there is
 * one, X-ICLOUD-<NAME> otherwise; its photo fetched and embedded as Apple sent it; the names
 * of its groups as CATEGORIES; UID = the contact's id), and the record is read from that card
 * as the other sources read theirs, the card kept as its original text.
 */
class ICloudContacts
{
public:
    /** @p http and @p session must outlive the reader. */
    ICloudContacts(AppleHttp &http, const ICloudSession &session);
    ~ICloudContacts();

    /** Reads every contact into @p service. A contact or photo that cannot be read is named
     *  through @p context; false when the listing failed (the session refused, the service
     *  missing) or was stopped: the contacts read until then stay in @p service. */
    bool fetch(ContactService &service, SourceContext &context);
    /** How many contacts the account holds (a listing without photos). */
    bool count(qint64 *pCount, QString *pWhy);

    /** How many contacts one co/contacts page asks for. */
    void setPageSize(int nSize) { m_nPageSize = nSize; }

    /** The vCard 3.0 card of one contact of Apple's JSON, with the names of its groups in
     *  @p listGroups and its photo's bytes in @p bytePhoto (empty: none). */
    static QByteArray cardOf(const QJsonObject &jsonContact, const QStringList &listGroups,
                             const QByteArray &bytePhoto);

private:
    ICloudContacts(const ICloudContacts &) = delete;
    ICloudContacts &operator=(const ICloudContacts &) = delete;

    /** Lists every contact, handing each to @p fnTake; false with @p pWhy on failure. */
    template <typename Take>
    bool list(bool bPhotos, SourceContext *pContext, Take fnTake, QString *pWhy);

    std::unique_ptr<ICloudWebJson> m_pWeb;
    int m_nPageSize = 500;
    QHash<QString, QStringList> m_hashGroups; // contact id -> names of its groups
};
} // namespace cloud
