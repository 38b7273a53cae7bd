#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

namespace cloud
{
/**
 * The page Apple's sign-in shows before asking for a verification code: its boot_args
 * JSON (in <script class="boot_args">) names the account's trusted phone numbers. Apple
 * moved them in 2026, so both places are read, the older first.
 */
class ICloudBootPage
{
public:
    /** The boot_args object of @p byteHtml; false with the reason in @p pWhy when the page
     *  has none or it is no JSON object. */
    static bool parse(const QByteArray &byteHtml, QJsonObject *pArgs, QString *pWhy);
    /** The trustedPhoneNumbers entries of boot_args; empty when there are none. */
    static QJsonArray trustedPhoneNumbers(const QJsonObject &args);
    /**
     * The trusted devices in the library's form (compact JSON, keys sorted, as
     * TrustedDevice writes them): one SMS record per phone (its id as deviceId, its
     * obfuscated number as phoneNumber) and last the account's trusted Apple devices
     * (deviceId "trusteddevice"). Entries without an id are left out.
     */
    static QList<QByteArray> deviceRecords(const QJsonArray &phones);

    /** The deviceId of the trusted Apple devices' record. */
    static const QString kTrustedDeviceId;
};
} // namespace cloud
