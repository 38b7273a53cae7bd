#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

/** Runs the built icloud-recover as a user would, for the end-to-end tests. */
namespace HostRun
{
struct Result {
    int nExit = -2; // -1: crashed; -2: did not start
    QString strOut;
    QString strErr;
};

/** Runs icloud-recover with @p listArguments, @p byteStdin as its input and its default
 *  cache folder under @p strScratch (never the user's); in @p strWorkingFolder when given,
 *  for relative paths; with the variables of @p extra added to its environment. */
Result run(const QStringList &listArguments, const QByteArray &byteStdin, const QString &strScratch,
           const QString &strWorkingFolder = QString(),
           const QProcessEnvironment &extra = QProcessEnvironment());

/** The "items" array of a JSON list in an output folder; empty when it cannot be read. */
QJsonArray items(const QString &strOutput, const QString &strList);
} // namespace HostRun
