#pragma once

#include "common_export.h"

#include <QString>

#include <functional>

namespace common
{
/**
 * Keeps the libraries' own messages about a file off the terminal and the log, where they
 * would appear without the file they concern and sometimes with the file's whole content.
 *
 * While an instance lives, every Qt message emitted on the thread that made it, other than
 * those of this system's own categories ("icloud", "icloud.*"), is not printed but handed,
 * cut to a short reason (shortReason()), to the handler given; the handler names the file
 * and reports it. Messages of other threads, and all messages once the instance is gone,
 * go where they went before. Instances may live on several threads at once; on one thread
 * the newest one receives.
 */
class COMMON_EXPORT MessageCapture
{
public:
    using Handler = std::function<void(const QString &strReason)>;

    explicit MessageCapture(Handler handler);
    ~MessageCapture();

    /** Emits @p strText as a warning under @p pszCategory (one of this system's own), also
     *  from within a handler, where a Qt message would bypass every message handler. */
    static void warn(const char *pszCategory, const QString &strText);

    /** The first line of @p strMessage up to any quoted text or "string=" (where libraries
     *  print the data they were given), at most 100 characters. */
    static QString shortReason(const QString &strMessage);

private:
    MessageCapture(const MessageCapture &) = delete;
    MessageCapture &operator=(const MessageCapture &) = delete;

    friend struct CaptureHooks;
    Handler m_handler;
    MessageCapture *m_pOuter;
};
} // namespace common
