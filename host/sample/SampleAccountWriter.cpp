/*
 * Puts a sample account on disk below one folder. writeFile is the single path every file takes:
 * it joins a relative path to the folder and makes the parent folders. writeSettings stores
 * account.json. writeContent runs the contact, calendar, note and photo writers in that order,
 * stopping at the first false. Pictures are generated, not read: image paints and encodes one, and
 * jpegWithOrientation splices an EXIF segment into such a JPEG.
 */
#include "SampleAccountWriter.h"

#include "SecretHash.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLinearGradient>
#include <QPainter>
#include <QtEndian>

SampleAccountWriter::SampleAccountWriter(const QString &strFolder) : m_strFolder(strFolder) {}

bool SampleAccountWriter::writeFile(const QString &strRelative, const QByteArray &byteData)
{
    const QString strPath = QDir(m_strFolder).filePath(strRelative);
    // mkpath succeeds when the folder already exists; a failure to make it, to open the file or to
    // write every byte returns false, and Truncate replaces an earlier file's content.
    if (!QDir().mkpath(QFileInfo(strPath).absolutePath()))
        return false;
    QFile file(strPath);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(byteData) == byteData.size();
}

bool SampleAccountWriter::writeSettings(const QString &strAppleId, const QString &strPassword,
                                        const QString &strCode, int nIterations,
                                        int nLockAfterFailures)
{
    QJsonObject root;
    root.insert(QStringLiteral("appleId"), strAppleId);
    // Only the output of cloud::SecretHash::make with the caller's iteration count goes into the
    // JSON for the password and the code, not the strings given.
    root.insert(QStringLiteral("password"), cloud::SecretHash::make(strPassword, nIterations));
    // An empty code leaves out the whole twoStep object, trusted devices included.
    if (!strCode.isEmpty()) {
        QJsonArray devices;
        devices.append(QJsonObject{{QStringLiteral("areaCode"), QStringLiteral("86")},
                                   {QStringLiteral("deviceId"), QStringLiteral("1")},
                                   {QStringLiteral("deviceType"), QStringLiteral("SMS")},
                                   {QStringLiteral("phoneNumber"), QStringLiteral("138****0000")}});
        devices.append(
            QJsonObject{{QStringLiteral("areaCode"), QStringLiteral("1")},
                        {QStringLiteral("deviceId"), QStringLiteral("2")},
                        {QStringLiteral("deviceType"), QStringLiteral("SMS")},
                        {QStringLiteral("phoneNumber"), QStringLiteral("(***) ***-0042")}});
        root.insert(
            QStringLiteral("twoStep"),
            QJsonObject{{QStringLiteral("trustedDevices"), devices},
                        {QStringLiteral("code"), cloud::SecretHash::make(strCode, nIterations)}});
    }
    root.insert(QStringLiteral("lockAfterFailures"), nLockAfterFailures);
    return writeFile(QStringLiteral("account.json"), QJsonDocument(root).toJson());
}

QByteArray SampleAccountWriter::image(const QSize &size, const QColor &color, const char *pszFormat)
{
    // Format_RGB32 starts uninitialised, but the gradient fill below covers every pixel.
    QImage picture(size, QImage::Format_RGB32);
    QPainter painter(&picture);
    QLinearGradient gradient(0, 0, size.width(), size.height());
    gradient.setColorAt(0, color.lighter(160));
    gradient.setColorAt(1, color.darker(160));
    painter.fillRect(picture.rect(), gradient);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::white);
    painter.setPen(Qt::NoPen);
    // A mark in the top-left corner shows which way up the picture is.
    painter.drawEllipse(
        QRect(size.width() / 10, size.height() / 10, size.width() / 4, size.height() / 4));
    // For 480×320 the circle's box is 120×80 at (48, 32), and the darker square's box is 160×106
    // at (240, 160), as integer division drops remainders.
    painter.setBrush(color.darker(250));
    painter.drawRect(
        QRect(size.width() / 2, size.height() / 2, size.width() / 3, size.height() / 3));
    // The painter is ended before encoding so the drawing is complete in the image.
    painter.end();
    QByteArray byteData;
    QBuffer buffer(&byteData);
    buffer.open(QIODevice::WriteOnly);
    // Quality 85 is passed whatever the format.
    picture.save(&buffer, pszFormat, 85);
    return byteData;
}

QByteArray SampleAccountWriter::jpegWithOrientation(const QSize &size, const QColor &color,
                                                    int nOrientation)
{
    const QByteArray byteJpeg = image(size, color, "JPEG");
    // A minimal little-endian TIFF block with one IFD entry: Orientation (0x0112), SHORT.
    QByteArray byteTiff("II*\0\x08\0\0\0", 8);
    const char entry[] = {1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0, char(nOrientation),
                          0, 0, 0,    0,    0, 0, 0};
    byteTiff.append(entry, sizeof(entry));
    const QByteArray bytePayload = QByteArray("Exif\0\0", 6) + byteTiff;
    QByteArray byteSegment("\xFF\xE1", 2);
    // JPEG segment lengths are big-endian and count their own two bytes but not the marker: the 8
    // TIFF header bytes plus the 18-byte entry make 26, the Exif prefix brings this to 32, and the
    // stored length is 34.
    const quint16 nLength = qToBigEndian<quint16>(quint16(bytePayload.size() + 2));
    byteSegment.append(reinterpret_cast<const char *>(&nLength), 2);
    byteSegment.append(bytePayload);
    // The segment goes right after the JPEG's two-byte start marker, ahead of the encoder's own
    // segments.
    return byteJpeg.left(2) + byteSegment + byteJpeg.mid(2);
}

bool SampleAccountWriter::writeContent()
{
    // Categories are written in this order and && stops at the first failure, so the later
    // categories are missing after an earlier one fails.
    return writeContacts() && writeCalendars() && writeNotes() && writePhotos();
}
