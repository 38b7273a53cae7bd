// The names of iCloud photo files and albums: Apple's base64 name fields decoded (typed STRING
// or ENCRYPTED_BYTES), a value that is no base64 of UTF-8 text named and replaced by the name
// made from the master's record name and file type, good names kept as they are and bad ones
// kept inside their folder, and the names of the second files of a photo (Live Photo video,
// rendered edit, the other half of a RAW+JPEG pair).
#include "CloudKitRecord.h"
#include "ICloudPhotoNames.h"

#include <QJsonObject>
#include <QtTest>

using namespace cloud;

namespace
{
CloudKitRecord master(const QString &strRecordName, const QJsonObject &fields)
{
    CloudKitRecord record;
    QString strWhy;
    const bool bOk = CloudKitRecord::read(
        QJsonObject{{QStringLiteral("recordName"), strRecordName},
                    {QStringLiteral("recordType"), QStringLiteral("CPLMaster")},
                    {QStringLiteral("fields"), fields}},
        &record, &strWhy);
    Q_ASSERT(bOk);
    Q_UNUSED(bOk)
    return record;
}

QJsonObject nameField(const QString &strType, const QJsonValue &value)
{
    return QJsonObject{
        {QStringLiteral("filenameEnc"),
         QJsonObject{{QStringLiteral("type"), strType}, {QStringLiteral("value"), value}}}};
}

QString base64Of(const QByteArray &byteText)
{
    return QString::fromLatin1(byteText.toBase64());
}
} // namespace

Q_DECLARE_METATYPE(cloud::ICloudPhotoNames::Status)

class TestICloudPhotoNames : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fileName_data();
    void fileName();
    void madeName_data();
    void madeName();
    void safeKeepsGoodNames_data();
    void safeKeepsGoodNames();
    void secondFileNames_data();
    void secondFileNames();
    void types_data();
    void types();
};

void TestICloudPhotoNames::fileName_data()
{
    QTest::addColumn<QJsonObject>("fields");
    QTest::addColumn<QString>("strUti");
    QTest::addColumn<QString>("strExpected");
    QTest::addColumn<ICloudPhotoNames::Status>("eStatus");

    const QString strUtf8Name = QStringLiteral("\u00c9t\u00e9 \u00e0 Z\u00fcrich \U0001F4F7.JPG");
    QTest::newRow("base64 in a STRING")
        << nameField(QStringLiteral("STRING"), base64Of("IMG_0207.DNG"))
        << QStringLiteral("com.adobe.raw-image") << QStringLiteral("IMG_0207.DNG")
        << ICloudPhotoNames::Decoded;
    QTest::newRow("base64 in ENCRYPTED_BYTES")
        << nameField(QStringLiteral("ENCRYPTED_BYTES"), base64Of("IMG_0001.HEIC"))
        << QStringLiteral("public.heic") << QStringLiteral("IMG_0001.HEIC")
        << ICloudPhotoNames::Decoded;
    QTest::newRow("beyond ASCII") << nameField(QStringLiteral("STRING"),
                                               base64Of(strUtf8Name.toUtf8()))
                                  << QStringLiteral("public.jpeg") << strUtf8Name
                                  << ICloudPhotoNames::Decoded;
    QTest::newRow("a slash stays inside the folder")
        << nameField(QStringLiteral("STRING"), base64Of("holiday/beach.JPG"))
        << QStringLiteral("public.jpeg") << QStringLiteral("holiday_beach.JPG")
        << ICloudPhotoNames::Decoded;
    QTest::newRow("backslash and control characters")
        << nameField(QStringLiteral("STRING"), base64Of("a\\b\tc\x01.JPG"))
        << QStringLiteral("public.jpeg") << QStringLiteral("a_b_c_.JPG")
        << ICloudPhotoNames::Decoded;
    QTest::newRow("dot dot is no name")
        << nameField(QStringLiteral("STRING"), base64Of("..")) << QStringLiteral("public.jpeg")
        << QStringLiteral("MASTERrecord.JPG") << ICloudPhotoNames::Undecodable;
    QTest::newRow("absent") << QJsonObject() << QStringLiteral("public.heic")
                            << QStringLiteral("MASTERrecord.HEIC") << ICloudPhotoNames::Absent;
    QTest::newRow("null") << nameField(QStringLiteral("STRING"), QJsonValue())
                          << QStringLiteral("public.heic") << QStringLiteral("MASTERrecord.HEIC")
                          << ICloudPhotoNames::Absent;
    QTest::newRow("plain text, not base64")
        << nameField(QStringLiteral("STRING"), QStringLiteral("IMG_0001.JPG"))
        << QStringLiteral("public.jpeg") << QStringLiteral("MASTERrecord.JPG")
        << ICloudPhotoNames::Undecodable;
    QTest::newRow("base64 of bytes that are not UTF-8")
        << nameField(QStringLiteral("STRING"), base64Of("IMG\xff\xfe.JPG"))
        << QStringLiteral("public.jpeg") << QStringLiteral("MASTERrecord.JPG")
        << ICloudPhotoNames::Undecodable;
    QTest::newRow("base64 of text with a NUL")
        << nameField(QStringLiteral("STRING"), base64Of(QByteArray("IMG\0.JPG", 8)))
        << QStringLiteral("public.jpeg") << QStringLiteral("MASTERrecord.JPG")
        << ICloudPhotoNames::Undecodable;
    QTest::newRow("base64 beyond ASCII characters")
        << nameField(QStringLiteral("STRING"), QStringLiteral("SU1H\u00e9"))
        << QStringLiteral("public.jpeg") << QStringLiteral("MASTERrecord.JPG")
        << ICloudPhotoNames::Undecodable;
    QTest::newRow("a number, not a text")
        << nameField(QStringLiteral("INT64"), 42) << QStringLiteral("public.png")
        << QStringLiteral("MASTERrecord.PNG") << ICloudPhotoNames::Undecodable;
    QTest::newRow("empty text") << nameField(QStringLiteral("STRING"), QString())
                                << QStringLiteral("public.png")
                                << QStringLiteral("MASTERrecord.PNG")
                                << ICloudPhotoNames::Undecodable;
}

void TestICloudPhotoNames::fileName()
{
    QFETCH(QJsonObject, fields);
    QFETCH(QString, strUti);
    QFETCH(QString, strExpected);
    QFETCH(ICloudPhotoNames::Status, eStatus);

    ICloudPhotoNames::Status eGot = ICloudPhotoNames::Decoded;
    QString strWhy;
    const QString strName = ICloudPhotoNames::fileName(
        master(QStringLiteral("MASTERrecordName-123"), fields), strUti, &eGot, &strWhy);
    QCOMPARE(strName, strExpected);
    QCOMPARE(eGot, eStatus);
    // An unreadable value is named; a good or absent one is no problem.
    QCOMPARE(strWhy.isEmpty(), eStatus != ICloudPhotoNames::Undecodable);
}

void TestICloudPhotoNames::madeName_data()
{
    QTest::addColumn<QString>("strRecordName");
    QTest::addColumn<QString>("strUti");
    QTest::addColumn<QString>("strExpected");

    QTest::newRow("fingerprint with base64 signs")
        << QStringLiteral("Ab+cD/eF=gH1jK2lM3nO4pQ") << QStringLiteral("public.jpeg")
        << QStringLiteral("Ab_cD_eF_gH1.JPG");
    QTest::newRow("short record name")
        << QStringLiteral("abc") << QStringLiteral("public.heic") << QStringLiteral("abc.HEIC");
    QTest::newRow("letters beyond ASCII")
        << QStringLiteral("\u00e9t\u00e9-2023") << QStringLiteral("com.apple.quicktime-movie")
        << QStringLiteral("_t__2023.MOV");
    QTest::newRow("unknown type: no extension guessed")
        << QStringLiteral("ABCDEFGHIJKLMNOP") << QStringLiteral("com.example.thing")
        << QStringLiteral("ABCDEFGHIJKL");
    QTest::newRow("no type") << QStringLiteral("ABCDEFGHIJKLMNOP") << QString()
                             << QStringLiteral("ABCDEFGHIJKL");
    QTest::newRow("empty record name")
        << QString() << QStringLiteral("public.png") << QStringLiteral("photo.PNG");
}

void TestICloudPhotoNames::madeName()
{
    QFETCH(QString, strRecordName);
    QFETCH(QString, strUti);
    QFETCH(QString, strExpected);
    QCOMPARE(ICloudPhotoNames::madeName(strRecordName, strUti), strExpected);
}

void TestICloudPhotoNames::safeKeepsGoodNames_data()
{
    QTest::addColumn<QString>("strName");
    QTest::addColumn<QString>("strExpected");

    QTest::newRow("plain") << QStringLiteral("IMG_0001.JPG") << QStringLiteral("IMG_0001.JPG");
    QTest::newRow("spaces and brackets")
        << QStringLiteral(" My photo (1) [x].jpeg ") << QStringLiteral(" My photo (1) [x].jpeg ");
    QTest::newRow("leading dots") << QStringLiteral("..hidden.jpg")
                                  << QStringLiteral("..hidden.jpg");
    QTest::newRow("dots inside") << QStringLiteral("a..b.JPG") << QStringLiteral("a..b.JPG");
    QTest::newRow("colon and star, fine on Apple's systems")
        << QStringLiteral("12:30 *.HEIC") << QStringLiteral("12:30 *.HEIC");
    QTest::newRow("very long") << QString(300, QLatin1Char('x')) << QString(300, QLatin1Char('x'));
    QTest::newRow("dot") << QStringLiteral(".") << QStringLiteral("fallback");
    QTest::newRow("dot dot") << QStringLiteral("..") << QStringLiteral("fallback");
    QTest::newRow("blank") << QStringLiteral("   ") << QStringLiteral("fallback");
    QTest::newRow("parent path") << QStringLiteral("../../etc/passwd")
                                 << QStringLiteral(".._.._etc_passwd");
    QTest::newRow("delete character") << QStringLiteral("a\x7f.JPG") << QStringLiteral("a_.JPG");
}

void TestICloudPhotoNames::safeKeepsGoodNames()
{
    QFETCH(QString, strName);
    QFETCH(QString, strExpected);
    QCOMPARE(ICloudPhotoNames::safe(strName, QStringLiteral("fallback")), strExpected);
}

void TestICloudPhotoNames::secondFileNames_data()
{
    QTest::addColumn<QString>("strKind");
    QTest::addColumn<QString>("strName");
    QTest::addColumn<QString>("strUti");
    QTest::addColumn<QString>("strExpected");

    QTest::newRow("live video of a HEIC")
        << QStringLiteral("live") << QStringLiteral("IMG_0010.HEIC") << QString()
        << QStringLiteral("IMG_0010.MOV");
    QTest::newRow("live video, no extension") << QStringLiteral("live") << QStringLiteral("ABCDEF")
                                              << QString() << QStringLiteral("ABCDEF.MOV");
    QTest::newRow("live video, dots in the name")
        << QStringLiteral("live") << QStringLiteral("a.b.c.JPG") << QString()
        << QStringLiteral("a.b.c.MOV");
    QTest::newRow("edit as JPEG") << QStringLiteral("edit") << QStringLiteral("IMG_0011.HEIC")
                                  << QStringLiteral("public.jpeg")
                                  << QStringLiteral("IMG_0011 (edited).JPG");
    QTest::newRow("edit of unknown type keeps the original's extension")
        << QStringLiteral("edit") << QStringLiteral("IMG_0011.HEIC") << QStringLiteral("x.y")
        << QStringLiteral("IMG_0011 (edited).HEIC");
    QTest::newRow("edit of a video")
        << QStringLiteral("edit") << QStringLiteral("MOV_1.MOV")
        << QStringLiteral("com.apple.quicktime-movie") << QStringLiteral("MOV_1 (edited).MOV");
    QTest::newRow("RAW half of a pair")
        << QStringLiteral("alt") << QStringLiteral("IMG_0009.JPG")
        << QStringLiteral("com.canon.cr2-raw-image") << QStringLiteral("IMG_0009.CR2");
    QTest::newRow("JPEG half of a pair")
        << QStringLiteral("alt") << QStringLiteral("IMG_0009.DNG") << QStringLiteral("public.jpeg")
        << QStringLiteral("IMG_0009.JPG");
    QTest::newRow("alt of the same type is not the original's name")
        << QStringLiteral("alt") << QStringLiteral("IMG_0009.jpg") << QStringLiteral("public.jpeg")
        << QStringLiteral("IMG_0009 (alt).JPG");
}

void TestICloudPhotoNames::secondFileNames()
{
    QFETCH(QString, strKind);
    QFETCH(QString, strName);
    QFETCH(QString, strUti);
    QFETCH(QString, strExpected);
    QString strGot;
    if (strKind == QLatin1String("live"))
        strGot = ICloudPhotoNames::livePhotoVideoName(strName);
    else if (strKind == QLatin1String("edit"))
        strGot = ICloudPhotoNames::editedName(strName, strUti);
    else
        strGot = ICloudPhotoNames::altName(strName, strUti);
    QCOMPARE(strGot, strExpected);
}

void TestICloudPhotoNames::types_data()
{
    QTest::addColumn<QString>("strUti");
    QTest::addColumn<QString>("strExtension");
    QTest::addColumn<bool>("bRaw");
    QTest::addColumn<bool>("bMovie");

    QTest::newRow("jpeg") << "public.jpeg"
                          << ".JPG" << false << false;
    QTest::newRow("heic") << "public.heic"
                          << ".HEIC" << false << false;
    QTest::newRow("heif") << "public.heif"
                          << ".HEIF" << false << false;
    QTest::newRow("png") << "public.png"
                         << ".PNG" << false << false;
    QTest::newRow("tiff") << "public.tiff"
                          << ".TIFF" << false << false;
    QTest::newRow("webp") << "org.webmproject.webp"
                          << ".WEBP" << false << false;
    QTest::newRow("quicktime") << "com.apple.quicktime-movie"
                               << ".MOV" << false << true;
    QTest::newRow("mpeg-4") << "public.mpeg-4"
                            << ".MP4" << false << true;
    QTest::newRow("dng") << "com.adobe.raw-image"
                         << ".DNG" << true << false;
    QTest::newRow("canon cr2") << "com.canon.cr2-raw-image"
                               << ".CR2" << true << false;
    QTest::newRow("canon cr3") << "com.canon.cr3-raw-image"
                               << ".CR3" << true << false;
    QTest::newRow("sony") << "com.sony.arw-raw-image"
                          << ".ARW" << true << false;
    QTest::newRow("fuji") << "com.fuji.raw-image"
                          << ".RAF" << true << false;
    QTest::newRow("nikon") << "com.nikon.raw-image"
                           << ".NEF" << true << false;
    QTest::newRow("panasonic") << "com.panasonic.rw2-raw-image"
                               << ".RW2" << true << false;
    QTest::newRow("olympus") << "com.olympus.raw-image"
                             << ".ORF" << true << false;
    QTest::newRow("pentax") << "com.pentax.raw-image"
                            << ".PEF" << true << false;
    QTest::newRow("upper case UTI") << "PUBLIC.JPEG"
                                    << ".JPG" << false << false;
    QTest::newRow("unknown") << "com.example.thing"
                             << "" << false << false;
    QTest::newRow("none") << ""
                          << "" << false << false;
}

void TestICloudPhotoNames::types()
{
    QFETCH(QString, strUti);
    QFETCH(QString, strExtension);
    QFETCH(bool, bRaw);
    QFETCH(bool, bMovie);
    QCOMPARE(ICloudPhotoNames::extensionFor(strUti), strExtension);
    QCOMPARE(ICloudPhotoNames::isRawType(strUti), bRaw);
    QCOMPARE(ICloudPhotoNames::isMovieType(strUti), bMovie);
}

QTEST_GUILESS_MAIN(TestICloudPhotoNames)
#include "tst_icloud_photo_names.moc"
