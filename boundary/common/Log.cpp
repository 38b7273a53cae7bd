/*
 * Keeps one optional log file behind a process-wide mutex. Each Log() call goes to Qt's "icloud"
 * category and, when a file is set, also goes to that file as a time-stamped line. setLogFile()
 * may be called at any time, and each call replaces the file.
 */
#include "Log.h"

#include <QDateTime>
#include <QFile>
#include <QLoggingCategory>
#include <QMutex>
#include <QMutexLocker>
#include <QString>

#include <cstdarg>
#include <memory>

// MessageCapture treats "icloud" as this system's own category, so lines logged here are never
// captured.
Q_LOGGING_CATEGORY(lcIcloud, "icloud")

namespace
{
QMutex g_logMutex;
std::unique_ptr<QFile> g_pLogFile;
} // namespace

bool setLogFile(const QString &strPath)
{
    QMutexLocker locker(&g_logMutex);
    // The old file is closed first, so a failed open leaves no file rather than the previous one.
    g_pLogFile.reset();
    if (strPath.isEmpty())
        return true;
    auto pFile = std::make_unique<QFile>(strPath);
    if (!pFile->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        return false;
    g_pLogFile = std::move(pFile);
    return true;
}

void LogToFile(const char *category, const QString &strText)
{
    QMutexLocker locker(&g_logMutex);
    if (!g_pLogFile)
        return;
    const QString strLine = QStringLiteral("%1 [%2] %3\n")
                                .arg(QDateTime::currentDateTime().toString(Qt::ISODateWithMs),
                                     QString::fromUtf8(category), strText);
    g_pLogFile->write(strLine.toUtf8());
    g_pLogFile->flush();
}

void Log(const char *category, int level, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    const QString strText = QString::vasprintf(format, args);
    va_end(args);

    QMutexLocker locker(&g_logMutex);
    // The lock covers both outputs, so lines from several threads keep the same order in Qt's log
    // and in the file.
    qCInfo(lcIcloud, "[%s] %d %s", category, level, qUtf8Printable(strText));
    if (g_pLogFile) {
        const QString strLine =
            QStringLiteral("%1 [%2] %3 %4\n")
                .arg(QDateTime::currentDateTime().toString(Qt::ISODateWithMs),
                     QString::fromUtf8(category), QString::number(level), strText);
        g_pLogFile->write(strLine.toUtf8());
        g_pLogFile->flush();
    }
}
