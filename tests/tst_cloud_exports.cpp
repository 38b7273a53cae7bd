#include <QLibrary>
#include <QtTest>

// The cloud library shows its users the facade: what the manager reads (CloudData,
// DataProgress, records, services) and what a host needs to add a source of its own. Its
// readers, sources and sign-in helpers stay inside.
class CloudExportsTest : public QObject
{
    Q_OBJECT

    QLibrary m_library{QStringLiteral(ICLOUDCLOUD_FILE)};

private Q_SLOTS:
    void initTestCase() { QVERIFY2(m_library.load(), qPrintable(m_library.errorString())); }

    void symbols_data()
    {
        QTest::addColumn<QByteArray>("symbol");
        QTest::addColumn<bool>("visible");
        // Itanium-mangled names of a few members of each class.
        QTest::newRow("CloudData()") << QByteArray("_ZN9CloudDataC1Ev") << true;
        QTest::newRow("DataProgress progressEvent()")
            << QByteArray("_ZN12DataProgress13progressEventEi") << true;
        QTest::newRow("source registry add()")
            << QByteArray("_ZN5cloud14SourceRegistry3addERK7QStringSt8functionIFSt10unique_ptrINS_"
                          "13AccountSourceESt14default_deleteIS6_EES3_PS1_EE")
            << true;
        QTest::newRow("source registry create()")
            << QByteArray("_ZN5cloud14SourceRegistry6createERK7QStringPS1_") << true;
        QTest::newRow("account source vtable") << QByteArray("_ZTVN5cloud13AccountSourceE") << true;
        QTest::newRow("sign-in vtable") << QByteArray("_ZTVN5cloud6SignInE") << true;
        // The two calls the command-line host makes outside the facade.
        QTest::newRow("secret hash make()")
            << QByteArray("_ZN5cloud10SecretHash4makeERK7QStringi") << true;
        QTest::newRow("folder source shapeOf()")
            << QByteArray("_ZN5cloud12FolderSource7shapeOfERK7QString") << true;

        QTest::newRow("vCard reader read()")
            << QByteArray("_ZN5cloud11VCardReader4readERK10QByteArrayP7QStringP11QStringList")
            << false;
        QTest::newRow("iCalendar reader read()")
            << QByteArray("_ZN5cloud15ICalendarReader4readERK10QByteArrayRK7QStringPS4_"
                          "P11QStringList")
            << false;
        QTest::newRow("CSV reader parse()")
            << QByteArray("_ZN5cloud9CsvReader5parseERK10QByteArray") << false;
        QTest::newRow("notes reader decodeText()")
            << QByteArray("_ZN5cloud11NotesReader10decodeTextERK10QByteArrayPb") << false;
        QTest::newRow("secret hash check()")
            << QByteArray("_ZN5cloud10SecretHash5checkERK7QStringPS1_") << false;
        QTest::newRow("account settings fromJson()")
            << QByteArray("_ZN5cloud15AccountSettings8fromJsonERK10QByteArrayPS0_P7QString")
            << false;
        QTest::newRow("local sign-in auth()")
            << QByteArray("_ZN5cloud11LocalSignIn4authERK7QStringS3_") << false;
        QTest::newRow("folder source fetch()")
            << QByteArray("_ZN5cloud12FolderSource5fetchERK4QSetIiER11AccountDataRNS_"
                          "13SourceContextE")
            << false;
        QTest::newRow("memory source constructor")
            << QByteArray("_ZN5cloud12MemorySourceC1ESt10shared_ptrINS_13MemoryAccountEE") << false;
        QTest::newRow("DAV multistatus parse()")
            << QByteArray("_ZN5cloud14DavMultiStatus5parseERK10QByteArrayPS0_P7QString") << false;
        QTest::newRow("rendition pool constructor")
            << QByteArray("_ZN5cloud13RenditionPoolC1ERKNS_14RenditionCacheEi") << false;
    }

    void symbols()
    {
        QFETCH(QByteArray, symbol);
        QFETCH(bool, visible);
        QCOMPARE(m_library.resolve(symbol.constData()) != nullptr, visible);
    }
};

QTEST_GUILESS_MAIN(CloudExportsTest)
#include "tst_cloud_exports.moc"
