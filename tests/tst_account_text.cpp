/*
 * Checks that AccountText sorts account texts into folder, zip, missing, server, scheme or empty,
 * with their scheme and local path, and that SourceRegistry and FolderSource reach the same
 * answer. initTestCase builds the folders and zip file on disk in a temporary folder and makes it
 * the current folder, so the relative rows resolve against it. cleanupTestCase puts the starting
 * folder back. The data rows drive kinds, and folderWithColonOpensAsFolder checks that the
 * registry really opens such a text as a folder.
 */
#include "AccountSource.h"
#include "AccountText.h"
#include "FolderSource.h"
#include "SourceRegistry.h"

#include <QtTest>

using namespace cloud;

// Needed so that AccountText::Kind can be a QTest data column and be fetched with QFETCH.
Q_DECLARE_METATYPE(cloud::AccountText::Kind)

// What an account text names, told the same way by every part that asks.
class AccountTextTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_strStartFolder;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        const QDir dir(m_dir.path());
        // Names that look like a scheme but are there on disk, relative to the current folder.
        QVERIFY(dir.mkpath(QStringLiteral("2023:backup")));
        QVERIFY(dir.mkpath(QStringLiteral("backup:old")));
        QVERIFY(dir.mkpath(QStringLiteral("export")));
        QFile zip(dir.filePath(QStringLiteral("account.zip")));
        QVERIFY(zip.open(QIODevice::WriteOnly));
        // Four bytes are all the rows expecting Zip get to go on.
        QVERIFY(zip.write("PK\x05\x06", 4) == 4);
        zip.close();
        // Saved before changing the current folder, so that cleanupTestCase can restore it for the
        // tests that run after this one.
        m_strStartFolder = QDir::currentPath();
        QVERIFY(QDir::setCurrent(m_dir.path()));
    }

    void cleanupTestCase() { QDir::setCurrent(m_strStartFolder); }

    void kinds_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<AccountText::Kind>("kind");
        QTest::addColumn<QString>("scheme");
        // The local path, relative to the test's folder; "" when the text names none.
        QTest::addColumn<QString>("path");
        // File-URL rows expect paths built on the canonical form of the temporary folder, so
        // pathOf must give that same form.
        const QString strRoot = QDir(m_dir.path()).canonicalPath();
        const QString strFileRoot = QUrl::fromLocalFile(strRoot).toString();

        QTest::newRow("folder with digits and a colon")
            << "2023:backup" << AccountText::Folder << ""
            << "2023:backup";
        QTest::newRow("folder named like a scheme") << "backup:old" << AccountText::Folder << ""
                                                    << "backup:old";
        QTest::newRow("folder") << "export" << AccountText::Folder << ""
                                << "export";
        QTest::newRow("folder, trailing slash") << "export/" << AccountText::Folder << ""
                                                << "export";
        QTest::newRow("zip") << "account.zip" << AccountText::Zip << ""
                             << "account.zip";
        QTest::newRow("missing path") << "nowhere" << AccountText::Missing << ""
                                      << "nowhere";
        // Unlike "2023:backup", this one is never created, so it is Missing with no scheme rather
        // than being read as a scheme "2024".
        QTest::newRow("missing path with digits and a colon")
            << "2024:backup" << AccountText::Missing << ""
            << "2024:backup";
        // A drive letter is not taken as a one-letter scheme: the text counts as Missing with an
        // empty scheme.
        QTest::newRow("windows drive") << "C:\\export" << AccountText::Missing << ""
                                       << "C:\\export";
        QTest::newRow("file url of a folder")
            << strFileRoot + "/export" << AccountText::Folder << "file" << strRoot + "/export";
        QTest::newRow("file url of a zip") << strFileRoot + "/account.zip" << AccountText::Zip
                                           << "file" << strRoot + "/account.zip";
        QTest::newRow("file url of a folder with a colon")
            << strFileRoot + "/2023:backup" << AccountText::Folder << "file"
            << strRoot + "/2023:backup";
        QTest::newRow("file url, missing")
            << strFileRoot + "/nowhere" << AccountText::Missing << "file" << strRoot + "/nowhere";
        QTest::newRow("https") << "https://contacts.icloud.com" << AccountText::Server << "https"
                               << "";
        QTest::newRow("http with a port")
            << "http://127.0.0.1:5232/" << AccountText::Server << "http"
            << "";
        QTest::newRow("memory") << "memory:x" << AccountText::Scheme << "memory"
                                << "";
        // The scheme comes back in lower case whatever case the text uses.
        QTest::newRow("scheme in capitals") << "MEMORY:x" << AccountText::Scheme << "memory"
                                            << "";
        QTest::newRow("icloud, nothing after") << "icloud:" << AccountText::Scheme << "icloud"
                                               << "";
        QTest::newRow("icloud in China mainland") << "icloud:cn" << AccountText::Scheme << "icloud"
                                                  << "";
        QTest::newRow("empty") << "" << AccountText::Empty << ""
                               << "";
    }

    void kinds()
    {
        QFETCH(QString, text);
        QFETCH(AccountText::Kind, kind);
        QFETCH(QString, scheme);
        QFETCH(QString, path);
        QCOMPARE(AccountText::kindOf(text), kind);
        QCOMPARE(AccountText::schemeOf(text), scheme);
        // cleanPath on the expected value drops the trailing slash, so the "export/" row expects
        // "export".
        QCOMPARE(AccountText::pathOf(text), QDir::cleanPath(path));
        // The registry and the folder source decide the same way.
        QCOMPARE(SourceRegistry::schemeOf(text), scheme);
        // The two must match even where pathOf is empty, as in the server and scheme rows.
        QCOMPARE(FolderSource::folderOf(text), AccountText::pathOf(text));
    }

    void folderWithColonOpensAsFolder()
    {
        QString strError;
        // The text contains a colon, yet it must open as a folder. On failure strError is filled,
        // and QVERIFY2 prints it.
        const std::unique_ptr<AccountSource> pSource =
            SourceRegistry::create(QStringLiteral("2023:backup"), &strError);
        QVERIFY2(pSource, qPrintable(strError));
        const auto *pFolder = dynamic_cast<const FolderSource *>(pSource.get());
        QVERIFY(pFolder);
        QCOMPARE(pFolder->folder(), QStringLiteral("2023:backup"));
    }
};

// The tests need no GUI, so only a core application is created.
QTEST_GUILESS_MAIN(AccountTextTest)
#include "tst_account_text.moc"
