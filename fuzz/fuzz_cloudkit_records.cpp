// CloudKit's answers and records: whatever the bytes, a reader ends with records or a named
// error, every record it gives has its name, every entry it cannot give is named, and the
// accessors answer any field with any type without failing.
#include "FuzzSupport.h"

#include "AppleJson.h"
#include "CloudKitAnswer.h"
#include "CloudKitRecord.h"

#include <QJsonDocument>

using namespace cloud;

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::setUp();
    return 0;
}

namespace
{
void checkRecord(const CloudKitRecord &record)
{
    FUZZ_CHECK(!record.recordName().isEmpty());
    for (const QString &strName : record.fieldNames()) {
        bool bOk = true;
        record.string(strName, &bOk);
        record.stringList(strName, &bOk);
        record.int64(strName, &bOk);
        record.real(strName, &bOk);
        const QDateTime time = record.timestamp(strName, &bOk);
        FUZZ_CHECK(!bOk || time.isValid());
        record.bytes(strName, &bOk);
        record.reference(strName, &bOk);
        record.referenceList(strName, &bOk);
        const CloudKitRecord::Asset asset = record.asset(strName, &bOk);
        FUZZ_CHECK(!bOk || asset.nSize >= -1);
        // A field the reader has no complaint about reads as the type it says.
        if (record.fieldType(strName) == CloudKitRecord::FieldType::Int64 &&
            !record.isNull(strName) && record.problems().isEmpty()) {
            record.int64(strName, &bOk);
            FUZZ_CHECK(bOk);
        }
    }
}

void checkPage(bool bRead, const CloudKitPage &page, const CloudKitError &error)
{
    if (!bRead) {
        FUZZ_CHECK(error.isError() && !error.strText.isEmpty());
        FUZZ_CHECK(page.listRecords.isEmpty());
        return;
    }
    FUZZ_CHECK(!error.isError());
    for (const CloudKitRecord &record : page.listRecords)
        checkRecord(record);
    for (const CloudKitError &entry : page.listRecordErrors)
        FUZZ_CHECK(entry.isError() && !entry.strText.isEmpty());
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t nSize)
{
    if (nSize < 1)
        return 0;
    // The first byte chooses the reader.
    const QByteArray byteBody = fuzz::bytes(pData + 1, nSize - 1);
    CloudKitPage page;
    CloudKitError error;
    switch (pData[0] % 5) {
    case 0:
        checkPage(CloudKitAnswer::readRecords(byteBody, &page, &error), page, error);
        break;
    case 1:
        checkPage(CloudKitAnswer::readZoneChanges(byteBody, &page, &error), page, error);
        break;
    case 2: {
        QList<QJsonObject> listZones;
        const bool bRead = CloudKitAnswer::readZones(byteBody, &listZones, &error);
        FUZZ_CHECK(bRead != error.isError());
        FUZZ_CHECK(bRead || !error.strText.isEmpty());
        break;
    }
    case 3: {
        // An error body of any status is an error with a text.
        const int nStatus = 400 + (nSize % 200);
        error = CloudKitAnswer::ofStatus(nStatus, byteBody);
        FUZZ_CHECK(error.isError() && !error.strText.isEmpty() && error.nStatus == nStatus);
        break;
    }
    default: {
        // Qt's parser loses the value a repeated key replaces; the readers refuse such text.
        if (AppleJson::hasDuplicateKey(byteBody))
            break;
        CloudKitRecord record;
        QString strWhy;
        if (CloudKitRecord::read(QJsonDocument::fromJson(byteBody).object(), &record, &strWhy))
            checkRecord(record);
        else
            FUZZ_CHECK(!strWhy.isEmpty());
        break;
    }
    }
    return 0;
}
