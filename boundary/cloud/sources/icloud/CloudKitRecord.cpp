#include "CloudKitRecord.h"

#include <QJsonArray>
#include <QVariant>

#include <cmath>

namespace cloud
{
namespace
{
// Beyond this a double no longer holds every integer, and a time is no time at all.
constexpr double kLargestExactInteger = 9007199254740992.0; // 2^53

bool integerOf(const QJsonValue &value, qint64 *pValue)
{
    if (!value.isDouble())
        return false;
    const QVariant variant = value.toVariant();
    if (variant.type() == QVariant::LongLong || variant.type() == QVariant::Int) {
        *pValue = variant.toLongLong();
        return true;
    }
    const double dValue = value.toDouble();
    if (!std::isfinite(dValue) || std::floor(dValue) != dValue ||
        std::fabs(dValue) > kLargestExactInteger)
        return false;
    *pValue = static_cast<qint64>(dValue);
    return true;
}

QDateTime timeOf(qint64 nMsecs)
{
    // Apple's times are milliseconds since 1970 UTC; anything beyond ±100,000 years is
    // garbage, not a date.
    constexpr qint64 kLimit = 100000LL * 366 * 24 * 3600 * 1000;
    if (nMsecs > kLimit || nMsecs < -kLimit)
        return QDateTime();
    return QDateTime::fromMSecsSinceEpoch(nMsecs, Qt::UTC);
}

bool base64Of(const QJsonValue &value, QByteArray *pBytes)
{
    if (!value.isString())
        return false;
    const auto result = QByteArray::fromBase64Encoding(value.toString().toLatin1(),
                                                       QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return false;
    *pBytes = result.decoded;
    return true;
}

bool isReference(const QJsonValue &value)
{
    return value.isObject() && value.toObject().value(QLatin1String("recordName")).isString();
}

/** Whether @p value is of the shape @p eType carries. */
bool fits(CloudKitRecord::FieldType eType, const QJsonValue &value)
{
    using T = CloudKitRecord::FieldType;
    qint64 nInteger = 0;
    QByteArray byteData;
    switch (eType) {
    case T::String:
        return value.isString();
    case T::StringList:
    case T::ReferenceList: {
        if (!value.isArray())
            return false;
        for (const QJsonValue &item : value.toArray()) {
            if (eType == T::StringList ? !item.isString() : !isReference(item))
                return false;
        }
        return true;
    }
    case T::Int64:
        return integerOf(value, &nInteger);
    case T::Double:
        return value.isDouble();
    case T::Timestamp:
        return integerOf(value, &nInteger) && timeOf(nInteger).isValid();
    case T::EncryptedBytes:
        return base64Of(value, &byteData);
    case T::Reference:
        return isReference(value);
    case T::AssetId: {
        if (!value.isObject())
            return false;
        const QJsonObject asset = value.toObject();
        const QJsonValue url = asset.value(QLatin1String("downloadURL"));
        const QJsonValue size = asset.value(QLatin1String("size"));
        return (url.isUndefined() || url.isNull() || url.isString()) &&
               (size.isUndefined() || size.isNull() ||
                (integerOf(size, &nInteger) && nInteger >= 0));
    }
    case T::Unknown:
        break;
    }
    return false;
}

/** A {"timestamp": ms} of the record itself; invalid when absent. False when malformed. */
bool readTime(const QJsonObject &json, const char *pszKey, QDateTime *pTime)
{
    const QJsonValue value = json.value(QLatin1String(pszKey));
    if (value.isUndefined() || value.isNull())
        return true;
    qint64 nMsecs = 0;
    if (!value.isObject() ||
        !integerOf(value.toObject().value(QLatin1String("timestamp")), &nMsecs))
        return false;
    *pTime = timeOf(nMsecs);
    return pTime->isValid();
}

void setOk(bool *pOk, bool bOk)
{
    if (pOk)
        *pOk = bOk;
}
} // namespace

CloudKitRecord::FieldType CloudKitRecord::typeOf(const QString &strType)
{
    static const QList<QPair<QString, FieldType>> s_listTypes = {
        {QStringLiteral("STRING"), FieldType::String},
        {QStringLiteral("STRING_LIST"), FieldType::StringList},
        {QStringLiteral("INT64"), FieldType::Int64},
        {QStringLiteral("DOUBLE"), FieldType::Double},
        {QStringLiteral("TIMESTAMP"), FieldType::Timestamp},
        {QStringLiteral("ENCRYPTED_BYTES"), FieldType::EncryptedBytes},
        {QStringLiteral("REFERENCE"), FieldType::Reference},
        {QStringLiteral("REFERENCE_LIST"), FieldType::ReferenceList},
        {QStringLiteral("ASSETID"), FieldType::AssetId}};
    for (const auto &pair : s_listTypes) {
        if (pair.first == strType)
            return pair.second;
    }
    return FieldType::Unknown;
}

bool CloudKitRecord::read(const QJsonObject &json, CloudKitRecord *pRecord, QString *pWhy)
{
    *pRecord = CloudKitRecord();
    const QJsonValue name = json.value(QLatin1String("recordName"));
    if (!name.isString() || name.toString().isEmpty()) {
        *pWhy = QStringLiteral("a record without a recordName");
        return false;
    }
    const QString strName = name.toString();
    const QJsonValue code = json.value(QLatin1String("serverErrorCode"));
    if (!code.isUndefined()) {
        *pWhy = QStringLiteral("record %1: %2 (%3)")
                    .arg(strName, code.toString(), json.value(QLatin1String("reason")).toString());
        return false;
    }
    const QJsonValue fields = json.value(QLatin1String("fields"));
    if (!fields.isUndefined() && !fields.isNull() && !fields.isObject()) {
        *pWhy = QStringLiteral("record %1: its fields are not an object").arg(strName);
        return false;
    }
    CloudKitRecord record;
    record.m_json = json;
    record.m_strRecordName = strName;
    const QJsonValue type = json.value(QLatin1String("recordType"));
    record.m_strRecordType = type.toString();
    if (!type.isString() && !type.isNull() && !type.isUndefined())
        record.m_listProblems << QStringLiteral("recordType is not text");
    const QJsonValue tag = json.value(QLatin1String("recordChangeTag"));
    record.m_strChangeTag = tag.toString();
    if (!tag.isString() && !tag.isUndefined() && !tag.isNull())
        record.m_listProblems << QStringLiteral("recordChangeTag is not text");
    if (!readTime(json, "created", &record.m_dateCreated))
        record.m_listProblems << QStringLiteral("created is not a time");
    if (!readTime(json, "modified", &record.m_dateModified))
        record.m_listProblems << QStringLiteral("modified is not a time");
    const QJsonValue deleted = json.value(QLatin1String("deleted"));
    record.m_bDeleted = deleted.toBool(false);
    if (!deleted.isBool() && !deleted.isUndefined() && !deleted.isNull())
        record.m_listProblems << QStringLiteral("deleted is not true or false");
    const QJsonValue zone = json.value(QLatin1String("zoneID"));
    record.m_jsonZoneId = zone.toObject();
    if (!zone.isObject() && !zone.isUndefined() && !zone.isNull())
        record.m_listProblems << QStringLiteral("zoneID is not an object");
    record.m_jsonFields = fields.toObject();
    for (auto it = record.m_jsonFields.constBegin(); it != record.m_jsonFields.constEnd(); ++it) {
        if (!it.value().isObject()) {
            record.m_listProblems << QStringLiteral("field %1 is not {type, value}").arg(it.key());
            continue;
        }
        const QJsonObject field = it.value().toObject();
        const QJsonValue value = field.value(QLatin1String("value"));
        const QString strType = field.value(QLatin1String("type")).toString();
        const FieldType eType = typeOf(strType);
        if (eType == FieldType::Unknown) {
            // A null value needs no type: Apple clears a field that way.
            if (!value.isNull())
                record.m_listProblems
                    << QStringLiteral("field %1 has a type this reader does not know (%2)")
                           .arg(it.key(), strType);
        } else if (value.isUndefined()) {
            record.m_listProblems << QStringLiteral("field %1 has no value").arg(it.key());
        } else if (!value.isNull() && !fits(eType, value)) {
            record.m_listProblems
                << QStringLiteral("field %1: its value is not a %2").arg(it.key(), strType);
        }
    }
    *pRecord = record;
    return true;
}

bool CloudKitRecord::isNull(const QString &strName) const
{
    const QJsonValue field = m_jsonFields.value(strName);
    return field.isObject() && field.toObject().value(QLatin1String("value")).isNull();
}

CloudKitRecord::FieldType CloudKitRecord::fieldType(const QString &strName) const
{
    return typeOf(m_jsonFields.value(strName).toObject().value(QLatin1String("type")).toString());
}

QJsonValue CloudKitRecord::rawValue(const QString &strName) const
{
    const QJsonValue field = m_jsonFields.value(strName);
    if (!field.isObject())
        return QJsonValue(QJsonValue::Undefined);
    return field.toObject().value(QLatin1String("value"));
}

QJsonValue CloudKitRecord::valueOf(const QString &strName, FieldType eType, bool *pOk) const
{
    const QJsonValue value = rawValue(strName);
    const bool bOk = fieldType(strName) == eType && fits(eType, value);
    setOk(pOk, bOk);
    return bOk ? value : QJsonValue(QJsonValue::Undefined);
}

QString CloudKitRecord::string(const QString &strName, bool *pOk) const
{
    return valueOf(strName, FieldType::String, pOk).toString();
}

QStringList CloudKitRecord::stringList(const QString &strName, bool *pOk) const
{
    QStringList listValues;
    for (const QJsonValue &item : valueOf(strName, FieldType::StringList, pOk).toArray())
        listValues << item.toString();
    return listValues;
}

qint64 CloudKitRecord::int64(const QString &strName, bool *pOk) const
{
    qint64 nValue = 0;
    integerOf(valueOf(strName, FieldType::Int64, pOk), &nValue);
    return nValue;
}

double CloudKitRecord::real(const QString &strName, bool *pOk) const
{
    return valueOf(strName, FieldType::Double, pOk).toDouble();
}

QDateTime CloudKitRecord::timestamp(const QString &strName, bool *pOk) const
{
    qint64 nMsecs = 0;
    bool bOk = false;
    const QJsonValue value = valueOf(strName, FieldType::Timestamp, &bOk);
    setOk(pOk, bOk);
    return bOk && integerOf(value, &nMsecs) ? timeOf(nMsecs) : QDateTime();
}

QByteArray CloudKitRecord::bytes(const QString &strName, bool *pOk) const
{
    QByteArray byteData;
    base64Of(valueOf(strName, FieldType::EncryptedBytes, pOk), &byteData);
    return byteData;
}

QString CloudKitRecord::reference(const QString &strName, bool *pOk) const
{
    return valueOf(strName, FieldType::Reference, pOk)
        .toObject()
        .value(QLatin1String("recordName"))
        .toString();
}

QStringList CloudKitRecord::referenceList(const QString &strName, bool *pOk) const
{
    QStringList listNames;
    for (const QJsonValue &item : valueOf(strName, FieldType::ReferenceList, pOk).toArray())
        listNames << item.toObject().value(QLatin1String("recordName")).toString();
    return listNames;
}

CloudKitRecord::Asset CloudKitRecord::asset(const QString &strName, bool *pOk) const
{
    Asset result;
    const QJsonObject asset = valueOf(strName, FieldType::AssetId, pOk).toObject();
    result.strDownloadUrl = asset.value(QLatin1String("downloadURL")).toString();
    qint64 nSize = -1;
    if (integerOf(asset.value(QLatin1String("size")), &nSize))
        result.nSize = nSize;
    result.strFileChecksum = asset.value(QLatin1String("fileChecksum")).toString();
    result.strReferenceChecksum = asset.value(QLatin1String("referenceChecksum")).toString();
    result.strWrappingKey = asset.value(QLatin1String("wrappingKey")).toString();
    return result;
}
} // namespace cloud
