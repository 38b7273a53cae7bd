// Zip archives of an account: whatever their bytes, every listed file lies inside the
// account's tree and reading it ends.
#include "FuzzSupport.h"

#include "AccountFiles.h"

#include <QDir>
#include <QFile>

using namespace cloud;

namespace
{
QString g_strArchive;
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::setUp();
    g_strArchive = QDir::temp().filePath(
        QStringLiteral("fuzz_zip_%1.zip").arg(QCoreApplication::applicationPid()));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t nSize)
{
    {
        QFile file(g_strArchive);
        FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        FUZZ_CHECK(file.write(reinterpret_cast<const char *>(pData), qint64(nSize)) ==
                   qint64(nSize));
    }
    const AccountFiles files = AccountFiles::scan(g_strArchive);
    QStringList listFolders{files.root()};
    while (!listFolders.isEmpty()) {
        const QString strFolder = listFolders.takeFirst();
        for (const QString &strFile : files.filesIn(strFolder)) {
            FUZZ_CHECK(strFile.startsWith(files.root() + QLatin1Char('/')));
            FUZZ_CHECK(!strFile.contains(QLatin1String("/../")) &&
                       !strFile.contains(QLatin1String("/./")));
            FUZZ_CHECK(files.isArchived(strFile));
            QByteArray byteData;
            if (files.read(strFile, &byteData, nullptr, 1024 * 1024))
                FUZZ_CHECK(byteData.size() <= 1024 * 1024);
            files.readHead(strFile, 64);
        }
        listFolders += files.subfolders(strFolder);
    }
    return 0;
}
