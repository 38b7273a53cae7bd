#include "WarningDigest.h"

#include <QMutexLocker>

QString WarningDigest::kindOf(const QString &strWarning)
{
    const int nAt = strWarning.lastIndexOf(QLatin1String(": "));
    return nAt > 0 ? strWarning.mid(nAt + 2) : strWarning;
}

void WarningDigest::add(const QString &strWarning)
{
    const QString strKind = kindOf(strWarning);
    QMutexLocker locker(&m_mutex);
    ++m_nTotal;
    auto it = m_hashKinds.find(strKind);
    if (it == m_hashKinds.end()) {
        m_listOrder.append(strKind);
        it = m_hashKinds.insert(strKind, Kind{strWarning, 0, true});
    }
    ++it->nCount;
    it->bAllSame = it->bAllSame && it->strFirst == strWarning;
}

QStringList WarningDigest::take()
{
    QMutexLocker locker(&m_mutex);
    QStringList listLines;
    for (const QString &strKind : qAsConst(m_listOrder)) {
        const Kind &kind = m_hashKinds.value(strKind);
        if (kind.nCount == 1)
            listLines.append(kind.strFirst);
        else if (kind.bAllSame)
            listLines.append(tr("%1 (%2 times)").arg(kind.strFirst).arg(kind.nCount));
        else
            listLines.append(
                tr("%1 (and %2 more like it)").arg(kind.strFirst).arg(kind.nCount - 1));
    }
    m_listOrder.clear();
    m_hashKinds.clear();
    return listLines;
}

int WarningDigest::count() const
{
    QMutexLocker locker(&m_mutex);
    return m_nTotal;
}
