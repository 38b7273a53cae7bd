#pragma once

#include "cloud_export.h"

#include <QString>

#include <functional>
#include <memory>

namespace cloud
{
class AccountSource;

/**
 * The account sources by the scheme of the parameter text that names them ("memory:",
 * "file:", "https:"); a text without a scheme (a plain path, also "C:\..." on Windows)
 * goes to the source registered for the empty scheme. Each source registers itself, so
 * CloudData names none of them. Thread-safe.
 */
class CLOUD_EXPORT SourceRegistry
{
public:
    /** Makes the source for the whole parameter text; null with a message in @p pError
     *  when the text names no account the source can open. */
    using Factory =
        std::function<std::unique_ptr<AccountSource>(const QString &strParam, QString *pError)>;

    /** Registers @p factory for @p strScheme (without the colon, any case; "" for plain
     *  paths), replacing an earlier one. Returns true, so that it can initialise a static. */
    static bool add(const QString &strScheme, Factory factory);
    static void remove(const QString &strScheme);

    /** The source @p strParam names; null with a message in @p pError when none does. */
    static std::unique_ptr<AccountSource> create(const QString &strParam, QString *pError);

    /** The scheme of @p strParam in lower case, as AccountText::schemeOf() tells it: ""
     *  for a path (also one on disk whose name holds a colon). */
    static QString schemeOf(const QString &strParam);
};
} // namespace cloud
