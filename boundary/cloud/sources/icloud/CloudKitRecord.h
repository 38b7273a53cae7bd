#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

namespace cloud
{
/**
 * One CloudKit record as the web service sends it: its name, type, change tag, creation and
 * change times, the deleted flag, its zone, and its fields, each {"type", "value"}.
 *
 * A field may be absent, or present with a null value (Apple clears a field that way): the
 * two are told apart (hasField(), isNull()). The accessors never fail loudly: a field that is
 * absent, null, of another type or with a value that does not fit its type gives an empty
 * value and *pOk false. The record's JSON is kept whole (json()), so that nothing Apple sent
 * is lost, whatever this class makes of it; fields it cannot make sense of are named in
 * problems().
 */
class CloudKitRecord
{
public:
    enum class FieldType {
        Unknown, // absent, or a type this class does not know (kept in json())
        String,
        StringList,
        Int64,
        Double,
        Timestamp,      // milliseconds since 1970-01-01 UTC
        EncryptedBytes, // base64
        Reference,      // {"recordName", "action"}
        ReferenceList,
        AssetId // {"downloadURL", "size", "fileChecksum", "referenceChecksum", "wrappingKey"}
    };

    struct Asset {
        QString strDownloadUrl;
        qint64 nSize = -1; // -1 when not given
        QString strFileChecksum;
        QString strReferenceChecksum;
        QString strWrappingKey;
    };

    /** Reads @p json; false, with why in @p pWhy, when it is not a record (no recordName,
     *  fields that are not an object, ...). A field of an unknown type or with a value that
     *  does not fit is no reason to refuse the record: it is named in problems(). */
    static bool read(const QJsonObject &json, CloudKitRecord *pRecord, QString *pWhy);
    /** The type a field's "type" text names; Unknown for any other. */
    static FieldType typeOf(const QString &strType);

    QString recordName() const { return m_strRecordName; }
    QString recordType() const { return m_strRecordType; } // empty for a tombstone
    QString recordChangeTag() const { return m_strChangeTag; }
    /** Creation and last change; invalid when not given. */
    QDateTime created() const { return m_dateCreated; }
    QDateTime modified() const { return m_dateModified; }
    bool isDeleted() const { return m_bDeleted; }
    QJsonObject zoneId() const { return m_jsonZoneId; }
    QString zoneName() const { return m_jsonZoneId.value(QLatin1String("zoneName")).toString(); }
    /** The record as it came. */
    QJsonObject json() const { return m_json; }
    /** The fields whose type or value this class cannot read, each with why. */
    QStringList problems() const { return m_listProblems; }

    QStringList fieldNames() const { return m_jsonFields.keys(); }
    /** Whether the field is present, null value or not. */
    bool hasField(const QString &strName) const { return m_jsonFields.contains(strName); }
    /** Whether the field is present with a null value. */
    bool isNull(const QString &strName) const;
    /** The field's type; Unknown when absent. */
    FieldType fieldType(const QString &strName) const;
    /** The field's raw value; undefined when absent. */
    QJsonValue rawValue(const QString &strName) const;

    QString string(const QString &strName, bool *pOk = nullptr) const;
    QStringList stringList(const QString &strName, bool *pOk = nullptr) const;
    qint64 int64(const QString &strName, bool *pOk = nullptr) const;
    double real(const QString &strName, bool *pOk = nullptr) const;
    QDateTime timestamp(const QString &strName, bool *pOk = nullptr) const; // UTC
    QByteArray bytes(const QString &strName, bool *pOk = nullptr) const;    // decoded
    QString reference(const QString &strName, bool *pOk = nullptr) const;   // recordName
    QStringList referenceList(const QString &strName, bool *pOk = nullptr) const;
    Asset asset(const QString &strName, bool *pOk = nullptr) const;

private:
    /** The value of a field of @p eType; undefined (and *pOk false) otherwise. */
    QJsonValue valueOf(const QString &strName, FieldType eType, bool *pOk) const;

    QString m_strRecordName;
    QString m_strRecordType;
    QString m_strChangeTag;
    QDateTime m_dateCreated;
    QDateTime m_dateModified;
    bool m_bDeleted = false;
    QJsonObject m_jsonZoneId;
    QJsonObject m_jsonFields;
    QJsonObject m_json;
    QStringList m_listProblems;
};
} // namespace cloud
