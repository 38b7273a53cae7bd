#include "AccountData.h"
#include "AccountSource.h"
#include "JobAccount.h"
#include "MVBackup.h"
#include "MVData.h"
#include "MVFileItem.h"
#include "SignIn.h"
#include "SourceContext.h"
#include "SourceRegistry.h"
#include "iCloudDatasbyTypesManager.h"

#include <QtTest>

using namespace cloud;

namespace
{
const QByteArray kDevice =
    R"({"areaCode":"1","deviceId":"7","deviceType":"SMS","phoneNumber":"555"})";

// A sign-in that always asks for a second step: password "open sesame", code "246810".
class TestSignIn : public SignIn
{
public:
    int auth(const QString &, const QString &strPassword) override
    {
        logOut();
        if (strPassword != QLatin1String("open sesame")) {
            m_strInfo = QStringLiteral("Your Apple ID or password was incorrect.");
            return Refused;
        }
        m_strInfo.clear();
        m_bWaiting = true;
        return 0;
    }
    bool requires2sa() const override { return m_bWaiting; }
    int failedCode() const override { return m_strInfo.isEmpty() ? 0 : PasswordIncorrect; }
    QString failedInfo() const override { return m_strInfo; }
    QList<QByteArray> trustDevices() const override { return {kDevice}; }
    int setUsedDevice(const QByteArray &device) override
    {
        m_bDevice = m_bWaiting && device == kDevice;
        return m_bDevice ? 0 : UnknownDevice;
    }
    int post2saCode(const QString &strCode) override
    {
        if (!m_bDevice || strCode != QLatin1String("246810"))
            return WrongCode;
        m_bWaiting = false;
        m_bSignedIn = true;
        return 0;
    }
    bool isSignedIn() const override { return m_bSignedIn; }
    void logOut() override { m_bWaiting = m_bDevice = m_bSignedIn = false; }

private:
    QString m_strInfo;
    bool m_bWaiting = false;
    bool m_bDevice = false;
    bool m_bSignedIn = false;
};

// A source that serves one contact, one note with an image attachment and one photo
// with a smaller rendition. Its content references are its own URLs; the download pass
// writes the content under the cookie folder.
class TestSource : public AccountSource
{
public:
    explicit TestSource(const QString &strAccount) : m_strAccount(strAccount) {}

    SignIn &signIn() override { return m_signIn; }

    void fetch(const QSet<int> &setTypes, AccountData &data, SourceContext &context) override
    {
        if (!context.begin(3))
            return;
        if (setTypes.contains(0)) {
            data.contacts = std::make_unique<ContactService>();
            auto *pContact = new contact;
            pContact->firstName = m_strAccount;
            data.contacts->append(pContact);
        }
        context.step();
        if (setTypes.contains(4)) {
            data.notes = std::make_unique<NoteService>();
            auto *pNote = new note;
            pNote->id = QStringLiteral("n1");
            pNote->title = QStringLiteral("With a picture");
            pNote->text = QStringLiteral("look: ") + QChar(0xFFFC);
            auto *pAttachment = new NoteAttachment;
            pAttachment->id = QStringLiteral("a1");
            pAttachment->contentType = QStringLiteral("public.png");
            pAttachment->fileGroupId = QStringLiteral("g1");
            auto *pGroup = new NoteFileGroup;
            NoteFile file;
            file.fileName = QStringLiteral("Attachment.png");
            file.size = 100;
            file.contentRef = QStringLiteral("test://attachments/a1");
            pGroup->files.append(file);
            pNote->attachments.append(pAttachment);
            pNote->attachmentIds.append(pAttachment->id);
            pNote->fileGroups.insert(pAttachment->fileGroupId, pGroup);
            data.notes->appendNote(pNote);
        }
        context.step();
        if (setTypes.contains(1)) {
            data.photos = std::make_unique<PhotoService>();
            auto *pPhoto = new PhotoAsset;
            pPhoto->setFileName(QStringLiteral("IMG_0001.PNG"));
            pPhoto->setContentRef(QStringLiteral("test://photos/1"));
            pPhoto->setFileSize(100);
            auto *pAlbum = new PhotoAlbum;
            pAlbum->setTitle(QStringLiteral("All Photos"));
            pAlbum->addPhoto(pPhoto);
            data.photos->appendAsset(pPhoto);
            data.photos->appendAlbum(pAlbum);
        }
        context.step();
    }

    void download(AccountData &data, SourceContext &context) override
    {
        const QDir folder(cookiePath());
        if (!context.begin(2))
            return;
        if (data.notes) {
            for (note *pNote : data.notes->notes()) {
                for (NoteFileGroup *pGroup : qAsConst(pNote->fileGroups)) {
                    NoteFile &file = pGroup->files.first();
                    file.filePath = write(folder.filePath(QStringLiteral("a1.png")), Qt::blue);
                    context.fileAvailable(file.filePath);
                }
            }
        }
        context.step();
        if (data.photos) {
            for (PhotoAsset *pPhoto : data.photos->assets()) {
                pPhoto->setOriginalFile(
                    write(folder.filePath(QStringLiteral("original_1.png")), Qt::red, 400));
                pPhoto->setThumbFile(
                    write(folder.filePath(QStringLiteral("thumb_1.png")), Qt::green, 120));
                context.fileAvailable(pPhoto->originalFile(), pPhoto->thumbFile());
            }
        }
        context.step();
        s_nFilesAvailable = context.filesAvailable();
    }

    static int s_nFilesAvailable;

private:
    static QString write(const QString &strPath, Qt::GlobalColor color, int nSide = 64)
    {
        QImage image(nSide, nSide, QImage::Format_RGB32);
        image.fill(color);
        return image.save(strPath, "PNG") ? strPath : QString();
    }

    QString m_strAccount;
    TestSignIn m_signIn;
};

int TestSource::s_nFilesAvailable = 0;
} // namespace

// A source written outside the library registers its own scheme and runs a whole job
// through the manager, two-step verification included: nothing in the library names it.
class CustomSourceTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_cookies;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_cookies.isValid());
        SourceRegistry::add(
            QStringLiteral("Test"),
            [](const QString &strParam, QString *) -> std::unique_ptr<AccountSource> {
                return std::make_unique<TestSource>(strParam.mid(5));
            });
    }
    void cleanupTestCase()
    {
        SourceRegistry::remove(QStringLiteral("test"));
        iCloudDatasbyTypesManager::release();
    }

    void schemes_data()
    {
        QTest::addColumn<QString>("param");
        QTest::addColumn<QString>("scheme");
        QTest::newRow("registered scheme") << "test:alice"
                                           << "test";
        QTest::newRow("scheme in capitals") << "TEST:alice"
                                            << "test";
        QTest::newRow("plain path") << "/home/a/export"
                                    << "";
        QTest::newRow("windows drive") << "C:\\export"
                                       << "";
        QTest::newRow("file url") << "file:///home/a/export"
                                  << "file";
        QTest::newRow("https") << "https://contacts.example.com/"
                               << "https";
    }

    void schemes()
    {
        QFETCH(QString, param);
        QFETCH(QString, scheme);
        QCOMPARE(SourceRegistry::schemeOf(param), scheme);
    }

    void unknownSchemeNamesNoSource()
    {
        QString strError;
        QVERIFY(!SourceRegistry::create(QStringLiteral("gopher:x"), &strError));
        QVERIFY(strError.contains(QLatin1String("gopher:x")));
    }

    void wholeJobThroughTheManager()
    {
        iCloudDatasbyTypesManager *pManager = iCloudDatasbyTypesManager::instance();
        pManager->setPrarm(m_cookies.path(), QStringLiteral("test:alice"));
        QCOMPARE(pManager->auth(QStringLiteral("alice@example.com"), QStringLiteral("nope")), 4);
        QCOMPARE(pManager->auth(QStringLiteral("alice@example.com"), QStringLiteral("open sesame")),
                 1);
        const QList<iCloudDatasbyTypesManager::saDevice> listDevices = pManager->saDeviceList();
        QCOMPARE(listDevices.size(), 1);
        QCOMPARE(listDevices.first().deviceId, QStringLiteral("7"));
        QVERIFY(pManager->setDeviceSaCode(QStringLiteral("246810")) != 0);
        QCOMPARE(pManager->setUseDevice(listDevices.first().rawData), 0);
        QCOMPARE(pManager->setDeviceSaCode(QStringLiteral("246810")), 0);
        QVERIFY(pManager->authed());

        MVBackup backup;
        QVERIFY(runJob(pManager, &backup, {2, 21, 27}));
        QVERIFY(!pManager->haveNetworkError());
        QVERIFY(!pManager->haveReturlError());
        QCOMPARE(pManager->progress(), 100);
        QCOMPARE(backup.getContact()->count(1), 1);
        QCOMPARE(backup.getNote()->count(1), 1);
        QCOMPARE(backup.getNoteAttachment()->count(1), 1);
        QCOMPARE(backup.getCamareRoll()->count(1), 1);
        QCOMPARE(TestSource::s_nFilesAvailable, 2);
        // The photo's thumbnail comes from the rendition the source delivered (green), not
        // from the original (red).
        const auto *pPhoto = dynamic_cast<MVFileItem *>(backup.getCamareRoll()->at(0, false));
        QVERIFY(pPhoto);
        const QImage thumbnail = pPhoto->thumbnail();
        QVERIFY(!thumbnail.isNull());
        QVERIFY(qGreen(thumbnail.pixel(thumbnail.width() / 2, thumbnail.height() / 2)) > 100);
        QVERIFY(qRed(thumbnail.pixel(thumbnail.width() / 2, thumbnail.height() / 2)) < 60);
    }
};

QTEST_MAIN(CustomSourceTest)
#include "tst_custom_source.moc"
