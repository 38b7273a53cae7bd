#include "MVBackup.h"
#include "OutputFile.h"
#include "RecoverySummary.h"
#include "ReportRows.h"
#include "SignInMessages.h"

#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>

// The engine's texts reach a window in the user's language: each goes through the translation
// installed in the application, under the context a translator finds it in, and is the
// English text when none is installed.
class EngineTextsTest : public QObject
{
    Q_OBJECT

public:
    enum Text { SignInRefused, SummaryHeader, ReportTitle, FolderError };
    Q_ENUM(Text)

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void texts_data()
    {
        QTest::addColumn<Text>("text");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("translated");
        // A class with the translation functions of its own.
        QTest::newRow("sign-in message")
            << SignInRefused << QStringLiteral("The Apple ID or password is incorrect.")
            << QStringLiteral("Apple-ID oder Passwort ist falsch.");
        // Translated column headers keep the summary's table in line.
        QTest::newRow("summary header")
            << SummaryHeader << QStringLiteral("category                 in account\n")
            << QStringLiteral("Kategorie                  im Konto\n");
        // Marked in a table, translated where it is used.
        QTest::newRow("report view title")
            << ReportTitle << QStringLiteral("Contacts") << QStringLiteral("Kontakte");
        // A free function, translated under its file's class.
        const QString strFolder = m_dir.filePath(QStringLiteral("blocker/sub"));
        QTest::newRow("output error")
            << FolderError << QStringLiteral("Cannot make the folder %1").arg(strFolder)
            << QStringLiteral("Der Ordner %1 kann nicht angelegt werden").arg(strFolder);
    }

    void texts()
    {
        QFETCH(Text, text);
        QFETCH(QString, english);
        QFETCH(QString, translated);
        QCOMPARE(textOf(text), english);
        QTranslator translator;
        QVERIFY(translator.load(QStringLiteral(ENGINE_TEXTS_QM)));
        QVERIFY(QCoreApplication::installTranslator(&translator));
        const QString strTranslated = textOf(text);
        QCoreApplication::removeTranslator(&translator);
        QCOMPARE(strTranslated, translated);
        // Back to English once the translation is gone.
        QCOMPARE(textOf(text), english);
    }

private:
    QString textOf(Text eText) const
    {
        switch (eText) {
        case SignInRefused:
            return SignInMessages::authResult(4);
        case SummaryHeader:
            return RecoverySummary().countText(false);
        case ReportTitle: {
            const MVBackup backup;
            return ReportRows(ReportRows::Contacts, backup, {}).title();
        }
        case FolderError: {
            // A folder cannot be made under a file.
            QFile blocker(m_dir.filePath(QStringLiteral("blocker")));
            if (!blocker.exists() && !blocker.open(QIODevice::WriteOnly))
                return QStringLiteral("cannot make the test's file");
            blocker.close();
            QString strError;
            if (OutputFile::write(m_dir.filePath(QStringLiteral("blocker/sub/file.txt")), "text",
                                  &strError))
                return QStringLiteral("written under a file");
            return strError;
        }
        }
        return QString();
    }

    QTemporaryDir m_dir;
};

QTEST_GUILESS_MAIN(EngineTextsTest)
#include "tst_engine_texts.moc"
