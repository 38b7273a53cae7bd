#pragma once

#include <QByteArray>
#include <QtTest>

/**
 * Whether a test whose prerequisite is missing here (a real server, a browser, a kernel or
 * file system feature) may skip. A developer without them runs the rest; the test command
 * and CI set ICLOUD_TESTS_REQUIRE_ALL=1, so that there a missing prerequisite fails instead
 * of passing unseen.
 */
namespace RequireAll
{
inline bool isRequired()
{
    return qEnvironmentVariableIntValue("ICLOUD_TESTS_REQUIRE_ALL") != 0;
}

inline QByteArray failure(const QByteArray &byteReason)
{
    return byteReason + " (ICLOUD_TESTS_REQUIRE_ALL is set: this test may not skip)";
}
} // namespace RequireAll

/** Skips the test with @p reason (a const char *), or fails it with the same reason when
 *  ICLOUD_TESTS_REQUIRE_ALL is set. Returns from the calling function either way. */
#define REQUIRE_OR_SKIP(reason)                                                                    \
    do {                                                                                           \
        const QByteArray byteRequireReason(reason);                                                \
        if (RequireAll::isRequired())                                                              \
            QFAIL(RequireAll::failure(byteRequireReason).constData());                             \
        QSKIP(byteRequireReason.constData());                                                      \
    } while (false)
