#include "ICloudPhotoNames.h"

#include "CloudKitRecord.h"

#include <QByteArray>
#include <QHash>
#include <QTextCodec>

namespace cloud
{
namespace
{
/** File types Apple names in itemType and res<Kind>FileType, and their usual extension. */
const QHash<QString, QString> &extensions()
{
    static const QHash<QString, QString> s_hash{
        {QStringLiteral("public.jpeg"), QStringLiteral(".JPG")},
        {QStringLiteral("public.heic"), QStringLiteral(".HEIC")},
        {QStringLiteral("public.heif"), QStringLiteral(".HEIF")},
        {QStringLiteral("public.png"), QStringLiteral(".PNG")},
        {QStringLiteral("public.tiff"), QStringLiteral(".TIFF")},
        {QStringLiteral("com.compuserve.gif"), QStringLiteral(".GIF")},
        {QStringLiteral("org.webmproject.webp"), QStringLiteral(".WEBP")},
        {QStringLiteral("com.apple.quicktime-movie"), QStringLiteral(".MOV")},
        {QStringLiteral("public.mpeg-4"), QStringLiteral(".MP4")},
        {QStringLiteral("com.apple.m4v-video"), QStringLiteral(".M4V")},
        {QStringLiteral("com.adobe.raw-image"), QStringLiteral(".DNG")},
        {QStringLiteral("com.canon.crw-raw-image"), QStringLiteral(".CRW")},
        {QStringLiteral("com.canon.cr2-raw-image"), QStringLiteral(".CR2")},
        {QStringLiteral("com.canon.cr3-raw-image"), QStringLiteral(".CR3")},
        {QStringLiteral("com.sony.arw-raw-image"), QStringLiteral(".ARW")},
        {QStringLiteral("com.sony.raw-image"), QStringLiteral(".SRF")},
        {QStringLiteral("com.fuji.raw-image"), QStringLiteral(".RAF")},
        {QStringLiteral("com.panasonic.rw2-raw-image"), QStringLiteral(".RW2")},
        {QStringLiteral("com.panasonic.raw-image"), QStringLiteral(".RAW")},
        {QStringLiteral("com.nikon.raw-image"), QStringLiteral(".NEF")},
        {QStringLiteral("com.nikon.nrw-raw-image"), QStringLiteral(".NRW")},
        {QStringLiteral("com.pentax.raw-image"), QStringLiteral(".PEF")},
        {QStringLiteral("com.olympus.raw-image"), QStringLiteral(".ORF")},
        {QStringLiteral("com.olympus.or-raw-image"), QStringLiteral(".ORF")},
        {QStringLiteral("com.leica.rwl-raw-image"), QStringLiteral(".RWL")},
        {QStringLiteral("com.hasselblad.3fr-raw-image"), QStringLiteral(".3FR")},
    };
    return s_hash;
}

bool isControl(QChar ch)
{
    const ushort nCode = ch.unicode();
    return nCode < 0x20 || nCode == 0x7f || (nCode >= 0x80 && nCode < 0xa0);
}
} // namespace

bool ICloudPhotoNames::decodeBase64Text(const QString &strValue, QString *pText)
{
    const QString strTrimmed = strValue.trimmed();
    for (const QChar ch : strTrimmed) {
        if (ch.unicode() > 0x7f)
            return false; // base64 is ASCII; anything else would be lost in the conversion
    }
    const QByteArray byteValue = strTrimmed.toLatin1();
    if (byteValue.isEmpty())
        return false;
    const auto result =
        QByteArray::fromBase64Encoding(byteValue, QByteArray::AbortOnBase64DecodingErrors);
    if (!result || result.decoded.isEmpty() || result.decoded.contains('\0'))
        return false;
    QTextCodec *pCodec = QTextCodec::codecForName("UTF-8");
    QTextCodec::ConverterState state(QTextCodec::ConvertInvalidToNull);
    const QString strText =
        pCodec->toUnicode(result.decoded.constData(), result.decoded.size(), &state);
    if (state.invalidChars > 0 || state.remainingChars > 0)
        return false;
    *pText = strText;
    return true;
}

QString ICloudPhotoNames::decodeField(const CloudKitRecord &record, const QString &strField,
                                      Status *pStatus, QString *pWhy)
{
    if (!record.hasField(strField) || record.isNull(strField)) {
        *pStatus = Absent;
        return QString();
    }
    // Apple sends the same base64 typed either way; ENCRYPTED_BYTES is base64 by its type.
    QString strValue;
    const CloudKitRecord::FieldType eType = record.fieldType(strField);
    const QJsonValue value = record.rawValue(strField);
    if ((eType == CloudKitRecord::FieldType::String ||
         eType == CloudKitRecord::FieldType::EncryptedBytes) &&
        value.isString())
        strValue = value.toString();
    QString strText;
    if (strValue.isEmpty() || !decodeBase64Text(strValue, &strText)) {
        *pStatus = Undecodable;
        if (pWhy)
            *pWhy = strValue.isEmpty()
                        ? QStringLiteral("%1 is not a text").arg(strField)
                        : QStringLiteral("%1 is not base64 of UTF-8 text").arg(strField);
        return QString();
    }
    *pStatus = Decoded;
    return strText;
}

QString ICloudPhotoNames::fileName(const CloudKitRecord &master, const QString &strUti,
                                   Status *pStatus, QString *pWhy)
{
    const QString strMade = madeName(master.recordName(), strUti);
    const QString strName = decodeField(master, QStringLiteral("filenameEnc"), pStatus, pWhy);
    if (*pStatus != Decoded)
        return strMade;
    const QString strSafe = safe(strName, QString());
    if (strSafe.isEmpty()) {
        *pStatus = Undecodable;
        if (pWhy)
            *pWhy = QStringLiteral("filenameEnc holds no usable name");
        return strMade;
    }
    return strSafe;
}

QString ICloudPhotoNames::madeName(const QString &strMasterRecordName, const QString &strUti)
{
    QString strBase = strMasterRecordName.left(12);
    for (QChar &ch : strBase) {
        if (!ch.isLetterOrNumber() || ch.unicode() > 0x7f)
            ch = QLatin1Char('_');
    }
    if (strBase.isEmpty())
        strBase = QStringLiteral("photo");
    return strBase + extensionFor(strUti);
}

QString ICloudPhotoNames::extensionFor(const QString &strUti)
{
    return extensions().value(strUti.trimmed().toLower());
}

bool ICloudPhotoNames::isRawType(const QString &strUti)
{
    const QString strType = strUti.trimmed().toLower();
    return strType == QLatin1String("com.adobe.raw-image") ||
           strType.endsWith(QLatin1String("raw-image"));
}

bool ICloudPhotoNames::isMovieType(const QString &strUti)
{
    const QString strType = strUti.trimmed().toLower();
    return strType == QLatin1String("com.apple.quicktime-movie") ||
           strType == QLatin1String("public.mpeg-4") ||
           strType == QLatin1String("com.apple.m4v-video") ||
           strType == QLatin1String("public.movie") || strType == QLatin1String("public.avi");
}

QString ICloudPhotoNames::safe(const QString &strName, const QString &strFallback)
{
    QString strSafe = strName;
    for (QChar &ch : strSafe) {
        if (ch == QLatin1Char('/') || ch == QLatin1Char('\\') || isControl(ch))
            ch = QLatin1Char('_');
    }
    if (strSafe.trimmed().isEmpty() || strSafe == QLatin1String(".") ||
        strSafe == QLatin1String(".."))
        return strFallback;
    return strSafe;
}

QString ICloudPhotoNames::baseName(const QString &strName)
{
    const int nDot = strName.lastIndexOf(QLatin1Char('.'));
    return nDot > 0 ? strName.left(nDot) : strName;
}

QString ICloudPhotoNames::livePhotoVideoName(const QString &strStillName)
{
    return baseName(strStillName) + QStringLiteral(".MOV");
}

QString ICloudPhotoNames::editedName(const QString &strOriginalName, const QString &strEditUti)
{
    QString strExtension = extensionFor(strEditUti);
    if (strExtension.isEmpty()) {
        const int nDot = strOriginalName.lastIndexOf(QLatin1Char('.'));
        strExtension = nDot > 0 ? strOriginalName.mid(nDot) : QString();
    }
    return baseName(strOriginalName) + QStringLiteral(" (edited)") + strExtension;
}

QString ICloudPhotoNames::altName(const QString &strOriginalName, const QString &strAltUti)
{
    const QString strExtension = extensionFor(strAltUti);
    const QString strName = baseName(strOriginalName) + strExtension;
    if (strName.compare(strOriginalName, Qt::CaseInsensitive) != 0)
        return strName;
    return baseName(strOriginalName) + QStringLiteral(" (alt)") + strExtension;
}
} // namespace cloud
