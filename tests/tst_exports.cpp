#include <QLibrary>
#include <QtTest>

// The shared library shows the host the manager and nothing else of its own.
class ExportsTest : public QObject
{
    Q_OBJECT

    QLibrary m_library{QStringLiteral(ICLOUDTYPEDATAS_FILE)};

private Q_SLOTS:
    void initTestCase() { QVERIFY2(m_library.load(), qPrintable(m_library.errorString())); }

    void symbols_data()
    {
        QTest::addColumn<QByteArray>("symbol");
        QTest::addColumn<bool>("visible");
        // Itanium-mangled names of a few members of each class.
        QTest::newRow("manager instance()")
            << QByteArray("_ZN25iCloudDatasbyTypesManager8instanceEv") << true;
        QTest::newRow("manager auth()")
            << QByteArray("_ZN25iCloudDatasbyTypesManager4authERK7QStringS2_") << true;
        QTest::newRow("manager startParseriCloud()")
            << QByteArray("_ZN25iCloudDatasbyTypesManager17startParseriCloudEv") << true;
        QTest::newRow("manager meta-object")
            << QByteArray("_ZN25iCloudDatasbyTypesManager16staticMetaObjectE") << true;
        QTest::newRow("manager signal dataLoadFinished()")
            << QByteArray("_ZN25iCloudDatasbyTypesManager16dataLoadFinishedEv") << true;
        QTest::newRow("loading thread run()")
            << QByteArray("_ZN24ICloudTypeDataLoadThread3runEv") << false;
        QTest::newRow("loading thread meta-object")
            << QByteArray("_ZN24ICloudTypeDataLoadThread16staticMetaObjectE") << false;
        QTest::newRow("conversion thread run()")
            << QByteArray("_ZN26icloudTypeDataSwitchThread3runEv") << false;
        QTest::newRow("update thread run()")
            << QByteArray("_ZN26icloudTypeDataUpdateThread3runEv") << false;
        QTest::newRow("progress sink setTotal()")
            << QByteArray("_ZN18iCloudDataProgress8setTotalEx") << false;
        QTest::newRow("thumbnail maker") << QByteArray("_Z13makeThumbnailRK7QString") << false;
    }

    void symbols()
    {
        QFETCH(QByteArray, symbol);
        QFETCH(bool, visible);
        QCOMPARE(m_library.resolve(symbol.constData()) != nullptr, visible);
    }
};

QTEST_GUILESS_MAIN(ExportsTest)
#include "tst_exports.moc"
