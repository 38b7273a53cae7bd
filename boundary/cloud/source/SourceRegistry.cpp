#include "SourceRegistry.h"

#include "AccountSource.h"
#include "AccountText.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>

namespace cloud
{
namespace
{
struct Registry {
    QMutex mutex;
    QHash<QString, SourceRegistry::Factory> hashFactories;
};

// Made on first use, so that sources registering from static initialisers of other
// files find it built.
Registry &registry()
{
    static Registry s_registry;
    return s_registry;
}
} // namespace

bool SourceRegistry::add(const QString &strScheme, Factory factory)
{
    Registry &reg = registry();
    QMutexLocker locker(&reg.mutex);
    reg.hashFactories.insert(strScheme.toLower(), std::move(factory));
    return true;
}

void SourceRegistry::remove(const QString &strScheme)
{
    Registry &reg = registry();
    QMutexLocker locker(&reg.mutex);
    reg.hashFactories.remove(strScheme.toLower());
}

QString SourceRegistry::schemeOf(const QString &strParam)
{
    return AccountText::schemeOf(strParam);
}

std::unique_ptr<AccountSource> SourceRegistry::create(const QString &strParam, QString *pError)
{
    const QString strScheme = schemeOf(strParam);
    Factory factory;
    {
        Registry &reg = registry();
        QMutexLocker locker(&reg.mutex);
        factory = reg.hashFactories.value(strScheme);
    }
    std::unique_ptr<AccountSource> pSource;
    if (factory && !strParam.isEmpty())
        pSource = factory(strParam, pError);
    else if (pError)
        *pError = QStringLiteral("No account source for \"%1\".").arg(strParam);
    return pSource;
}
} // namespace cloud
