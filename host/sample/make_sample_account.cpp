// Writes the bundled sample account. The password and the verification code are read from
// files (they are documented test credentials) and stored in account.json only as hashes.
#include "SampleAccountWriter.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdio>

namespace
{
// Returns the first line trimmed, or an empty string when the file cannot be opened; an option
// that was not given yields an empty file name, whose open fails, so it ends up empty too.
QString firstLine(const QString &strFile)
{
    QFile file(strFile);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readLine()).trimmed();
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Writes the sample account folder."));
    parser.addHelpOption();
    const QCommandLineOption passwordOption(QStringLiteral("password-file"),
                                            QStringLiteral("File holding the password."),
                                            QStringLiteral("file"));
    const QCommandLineOption codeOption(QStringLiteral("code-file"),
                                        QStringLiteral("File holding the verification code."),
                                        QStringLiteral("file"));
    const QCommandLineOption appleIdOption(QStringLiteral("apple-id"), QStringLiteral("Apple ID."),
                                           QStringLiteral("id"),
                                           QStringLiteral("sample@example.com"));
    parser.addOptions({passwordOption, codeOption, appleIdOption});
    parser.addPositionalArgument(QStringLiteral("folder"),
                                 QStringLiteral("The account folder to write."));
    // process handles --help and rejects unknown options itself, ending the program before the
    // checks below.
    parser.process(app);
    const QStringList listArguments = parser.positionalArguments();
    const QString strPassword = firstLine(parser.value(passwordOption));
    const QString strCode = firstLine(parser.value(codeOption));
    // Exactly one folder and a non-empty password and code are required; the apple-id option falls
    // back to its default.
    if (listArguments.size() != 1 || strPassword.isEmpty() || strCode.isEmpty()) {
        std::fprintf(stderr,
                     "usage: make-sample-account --password-file F --code-file F <folder>\n");
        return 1;
    }
    const QString strFolder = listArguments.first();
    // An existing folder is emptied first so no file from an earlier run remains; a missing folder
    // is made later by writeFile.
    if (QDir(strFolder).exists() && !QDir(strFolder).removeRecursively()) {
        std::fprintf(stderr, "cannot clear %s\n", qUtf8Printable(strFolder));
        return 1;
    }
    SampleAccountWriter writer(strFolder);
    // 100000 is the hash iteration count; content is written only after account.json succeeds, and
    // either failure exits with 1.
    if (!writer.writeSettings(parser.value(appleIdOption), strPassword, strCode, 100000) ||
        !writer.writeContent()) {
        std::fprintf(stderr, "cannot write %s\n", qUtf8Printable(strFolder));
        return 1;
    }
    return 0;
}
