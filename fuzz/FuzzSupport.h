#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

/** A broken promise of the code under test: abort, so that libFuzzer keeps the input. */
#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "FUZZ_CHECK failed: %s at %s:%d\n", #condition, __FILE__,         \
                         __LINE__);                                                                \
            std::abort();                                                                          \
        }                                                                                          \
    } while (false)

namespace fuzz
{
/** Damaged input makes Qt and KDE warn on nearly every run, which slows the fuzzer down and
 *  buries its report; only a fatal message is kept, and it still ends the run. */
inline void quietMessages(QtMsgType type, const QMessageLogContext &, const QString &strMessage)
{
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "qFatal: %s\n", qPrintable(strMessage));
        std::abort();
    }
}

/** Call from LLVMFuzzerInitialize(). An application object exists as in the host, so that
 *  Qt sets up its locale and plugin paths the same way; it lives to the end of the process
 *  (a QCoreApplication suffices: the image plugins need no GUI). */
inline void setUp()
{
    qInstallMessageHandler(quietMessages);
    static int s_nArgc = 1;
    static char s_szName[] = "fuzz";
    static char *s_argv[] = {s_szName, nullptr};
    static QCoreApplication *s_pApp = new QCoreApplication(s_nArgc, s_argv);
    Q_UNUSED(s_pApp)
}

/** The fuzzer's input as a byte array (a deep copy: the parsers may keep it). */
inline QByteArray bytes(const uint8_t *pData, size_t nSize)
{
    return QByteArray(reinterpret_cast<const char *>(pData), int(nSize));
}
} // namespace fuzz
