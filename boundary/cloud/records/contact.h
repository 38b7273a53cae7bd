#pragma once

#include "ContactAddress.h"
#include "ContactIM.h"

#include <QByteArray>
#include <QDate>
#include <QMap>
#include <QString>
#include <QStringList>

/**
 * One contact as the account holds it. Maps go from the label ("home", "work", "mobile",
 * ...) to the values under it. The address, account, date and related-name maps may hold
 * several entries under one label.
 *
 * The nine texts (text 1 to text 9) and what the data model makes of them:
 *   text 1 firstName, 2 lastName, 3 middleName, 4 prefix, 5 suffix → name parts;
 *   text 6 nickName → nickname; text 7 organization → organisation (and column 1);
 *   text 8 jobTitle → job title; text 9 note → note.
 */
class contact
{
public:
    QString id;
    QString firstName;    // text 1
    QString lastName;     // text 2
    QString middleName;   // text 3
    QString prefix;       // text 4
    QString suffix;       // text 5
    QString nickName;     // text 6
    QString organization; // text 7
    QString jobTitle;     // text 8
    QString note;         // text 9
    QMap<QString, QStringList> phones;
    QMap<QString, QStringList> emails;
    QMap<QString, QStringList> urls;
    QMap<QString, QString> singleEmails;  // first text map: one address per label
    QMap<QString, QString> relatedEmails; // second text map: addresses of related accounts
    QMultiMap<QString, ContactAddress> addresses;
    QMultiMap<QString, ContactIM> instantMessages;
    QMultiMap<QString, QDate> dates; // anniversaries and other labelled dates
    QMultiMap<QString, QString> relatedNames;
    QString department;
    QDate birthday;          // a birthday without a year has the year 1604, as Apple stores it
    QByteArray originalText; // the card as the account holds it (vCard 3.0 or 4.0, CRLF)

    // A group card (Apple's X-ADDRESSBOOKSERVER-KIND:group, or vCard 4 KIND:group) is no
    // contact: its name is in the name fields, the UIDs of its members in members.
    bool isGroup = false;
    QStringList members;
    QStringList groups; // the names of the groups that list this contact

    QByteArray photo; // the picture's bytes: inline in the card, or fetched from photoUri
    QString photoUri; // a picture the card gives as a link (PHOTO;VALUE=uri:...)
};
