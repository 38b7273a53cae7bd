#include "MessageCapture.h"

#include <QMutex>
#include <QMutexLocker>

#include <atomic>
#include <cstdio>

namespace common
{
namespace
{
thread_local MessageCapture *t_pCapture = nullptr;
// Set while a capture's handler runs on this thread.
thread_local bool t_bInHandler = false;
QMutex g_mutex;
int g_nCaptures = 0;
std::atomic<QtMessageHandler> g_pfnPrevious{nullptr};

bool isOwnCategory(const char *pszCategory)
{
    return pszCategory &&
           (qstrcmp(pszCategory, "icloud") == 0 || qstrncmp(pszCategory, "icloud.", 7) == 0);
}
} // namespace

struct CaptureHooks {
    static void handle(QtMsgType eType, const QMessageLogContext &context,
                       const QString &strMessage)
    {
        MessageCapture *pCapture = t_pCapture;
        if (pCapture && eType != QtFatalMsg && !isOwnCategory(context.category)) {
            // The handler reports under an own category; it must not be captured again.
            t_pCapture = nullptr;
            t_bInHandler = true;
            pCapture->m_handler(MessageCapture::shortReason(strMessage));
            t_bInHandler = false;
            t_pCapture = pCapture;
            return;
        }
        pass(eType, context, strMessage);
    }
    static void pass(QtMsgType eType, const QMessageLogContext &context, const QString &strMessage)
    {
        const QtMessageHandler pfnPrevious = g_pfnPrevious;
        if (pfnPrevious)
            pfnPrevious(eType, context, strMessage);
        else
            std::fprintf(stderr, "%s\n",
                         qUtf8Printable(qFormatLogMessage(eType, context, strMessage)));
    }
};

MessageCapture::MessageCapture(Handler handler)
    : m_handler(std::move(handler)), m_pOuter(t_pCapture)
{
    {
        QMutexLocker locker(&g_mutex);
        if (g_nCaptures++ == 0)
            g_pfnPrevious = qInstallMessageHandler(&CaptureHooks::handle);
    }
    t_pCapture = this;
}

MessageCapture::~MessageCapture()
{
    t_pCapture = m_pOuter;
    QMutexLocker locker(&g_mutex);
    if (--g_nCaptures == 0) {
        const QtMessageHandler pfnCurrent = qInstallMessageHandler(g_pfnPrevious);
        // Someone installed a handler of their own meanwhile: theirs stays.
        if (pfnCurrent != &CaptureHooks::handle)
            qInstallMessageHandler(pfnCurrent);
    }
}

void MessageCapture::warn(const char *pszCategory, const QString &strText)
{
    if (!t_bInHandler) {
        QMessageLogger(nullptr, 0, nullptr, pszCategory).warning("%s", qUtf8Printable(strText));
        return;
    }
    // Qt prints a message made inside a message handler straight to the terminal, past
    // every handler: this one goes to the handler that was there before the captures.
    const QMessageLogContext context(nullptr, 0, nullptr, pszCategory);
    CaptureHooks::pass(QtWarningMsg, context, strText);
}

QString MessageCapture::shortReason(const QString &strMessage)
{
    QString strReason = strMessage.section(QLatin1Char('\n'), 0, 0);
    for (const QString &strCut : {QStringLiteral("string="), QStringLiteral("\"")}) {
        const int nAt = strReason.indexOf(strCut);
        if (nAt >= 0)
            strReason.truncate(nAt);
    }
    strReason = strReason.trimmed();
    while (strReason.endsWith(QLatin1Char('.')) || strReason.endsWith(QLatin1Char(':')))
        strReason.chop(1);
    constexpr int kMaxLength = 100;
    if (strReason.size() > kMaxLength)
        strReason = strReason.left(kMaxLength - 3) + QStringLiteral("...");
    return strReason.isEmpty() ? QStringLiteral("unreadable data") : strReason;
}
} // namespace common
