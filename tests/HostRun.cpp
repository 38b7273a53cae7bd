/*
 * Starts the built program in a child process with its cache and state folders moved under a
 * scratch folder. It feeds the program its input and collects the exit code and output, then reads
 * the items array from a JSON list the program wrote.
 */
#include "HostRun.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

HostRun::Result HostRun::run(const QStringList &listArguments, const QByteArray &byteStdin,
                             const QString &strScratch, const QString &strWorkingFolder,
                             const QProcessEnvironment &extra)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), QDir(strScratch).filePath("xdg-cache"));
    environment.insert(QStringLiteral("XDG_STATE_HOME"), QDir(strScratch).filePath("xdg-state"));
    // Inserted last, so a variable in extra overrides the scratch folders and the system's values.
    environment.insert(extra);
    process.setProcessEnvironment(environment);
    if (!strWorkingFolder.isEmpty())
        process.setWorkingDirectory(strWorkingFolder);
    process.start(QStringLiteral(ICLOUD_RECOVER), listArguments);
    // A program that never starts gets the default result, whose exit code of -2 marks this case.
    if (!process.waitForStarted())
        return Result();
    process.write(byteStdin);
    // Ends the input, so a program that reads until end of input does not wait.
    process.closeWriteChannel();
    process.waitForFinished(120000);
    Result result;
    // A crash is reported as -1 in place of an exit code.
    result.nExit = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.strOut = QString::fromUtf8(process.readAllStandardOutput());
    result.strErr = QString::fromUtf8(process.readAllStandardError());
    return result;
}

QJsonArray HostRun::items(const QString &strOutput, const QString &strList)
{
    QFile file(QDir(strOutput).filePath(strList));
    if (!file.open(QIODevice::ReadOnly))
        return QJsonArray();
    return QJsonDocument::fromJson(file.readAll())
        .object()
        .value(QStringLiteral("items"))
        .toArray();
}
