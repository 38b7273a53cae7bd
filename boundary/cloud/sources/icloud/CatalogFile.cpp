#include "CatalogFile.h"

#include "AppleJson.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

namespace cloud
{
namespace
{
const QString kEnd = QStringLiteral("end");

QByteArray lineOf(const QJsonObject &json)
{
    return QJsonDocument(json).toJson(QJsonDocument::Compact) + '\n';
}
} // namespace

CatalogFile::CatalogFile(const QString &strFile) : m_file(strFile) {}

bool CatalogFile::open(const QJsonObject &header, QString *pWhy)
{
    const QString strFolder = QFileInfo(m_file.fileName()).absolutePath();
    if (!QDir().mkpath(strFolder)) {
        *pWhy = tr("cannot make the folder %1").arg(strFolder);
        return false;
    }
    QFile::setPermissions(strFolder,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (!m_file.open(QIODevice::WriteOnly)) {
        *pWhy = tr("cannot write %1: %2").arg(m_file.fileName(), m_file.errorString());
        return false;
    }
    // What the account holds is its owner's alone, from the first byte on.
    m_file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    m_file.write(lineOf(header));
    return true;
}

void CatalogFile::write(const QString &strKind, const QJsonValue &value)
{
    // One line an entry, so that neither writing nor reading holds the catalog twice.
    m_file.write(lineOf(QJsonObject{{strKind, value}}));
}

bool CatalogFile::commit(QString *pWhy)
{
    write(kEnd, true);
    if (!m_file.commit()) {
        *pWhy = tr("cannot write %1: %2").arg(m_file.fileName(), m_file.errorString());
        return false;
    }
    return true;
}

bool CatalogFile::read(const QString &strFile, const HeaderReader &fnHeader,
                       const EntryReader &fnEntry)
{
    QFile file(strFile);
    if (!file.open(QIODevice::ReadOnly) || !fnHeader(AppleJson::object(file.readLine())))
        return false;
    while (!file.atEnd()) {
        const QJsonObject entry = QJsonDocument::fromJson(file.readLine()).object();
        if (entry.size() != 1)
            continue;
        const QString strKind = entry.constBegin().key();
        if (strKind == kEnd)
            return entry.constBegin().value().toBool();
        if (!fnEntry(strKind, entry.constBegin().value()))
            return false;
    }
    // A catalog cut short is no catalog: the listing starts over.
    return false;
}
} // namespace cloud
