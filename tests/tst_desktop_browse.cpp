#include "BrowseFilterProxy.h"
#include "BrowsePage.h"
#include "ContactDetailsPane.h"
#include "ItemColumns.h"
#include "MVBackup.h"
#include "MVCalendarItem.h"
#include "MVContactItem.h"
#include "MVContactPrivate.h"
#include "MVContactProperty.h"
#include "MVData.h"
#include "MVFileItem.h"
#include "MVNoteItem.h"
#include "MVReminderItem.h"
#include "NoteAttachmentModel.h"
#include "PhotoGridView.h"
#include "PhotoListModel.h"
#include "PhotoViewer.h"
#include "ThumbnailLoader.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>

#include <memory>

namespace
{
enum Tab { ContactsTab, NotesTab, CalendarTab, RemindersTab, PhotosTab };

MVContactItem *contact(const QString &strFirst, const QString &strLast, bool bDeleted)
{
    MVContactItem *pItem = MVContactItem::createItem();
    auto *pDetail = new MVContactPrivate;
    pDetail->m_strFirstName = strFirst;
    pDetail->m_strLastName = strLast;
    pItem->setValue(pDetail->contactName(), ItemColumns::Contact::Name);
    pItem->setDetailContent(pDetail);
    pItem->setDeleted(bDeleted, bDeleted ? 1 : 0);
    return pItem;
}

QImage solid(const QColor &colour, int nSide = 48)
{
    QImage image(nSide, nSide, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

MVFileItem *photo(const QString &strPath, const QString &strAlbum, bool bDeleted,
                  const QColor &colour = Qt::red)
{
    MVFileItem *pItem = MVFileItem::createItem(1);
    pItem->setValue(QFileInfo(strPath).fileName(), ItemColumns::File::Name);
    pItem->setFilePath(strPath);
    pItem->setThumbnail(new QImage(solid(colour)));
    pItem->detailInfoToUpdate().albumTitle = strAlbum;
    pItem->setDeleted(bDeleted, bDeleted ? 1 : 0);
    return pItem;
}

/** A small account: three contacts (one deleted), two notes (one with an attachment whose
 *  file the later stage names), two events, two reminders, and photos in two albums. */
std::unique_ptr<MVBackup> makeBackup()
{
    auto pBackup = std::make_unique<MVBackup>();

    MVContactItem *pAnna = contact(QStringLiteral("Anna"), QStringLiteral("Berg"), false);
    auto *pDetail = const_cast<MVContactPrivate *>(pAnna->detailContent());
    pDetail->m_strNote = QStringLiteral("Met at the fair");
    pDetail->m_strBirthday = QStringLiteral("1980-04-02");
    const auto addProperty = [pDetail](int nType, const QString &strLabel,
                                       const QString &strValue) {
        auto *pProperty = new MVContactProperty;
        pProperty->setPropType(nType);
        pProperty->setPropLabel(strLabel);
        pProperty->setPropValue(strValue);
        pDetail->addProperty(pProperty);
    };
    addProperty(MVContactProperty::Phone, QStringLiteral("mobile"), QStringLiteral("+49 170 1"));
    addProperty(MVContactProperty::Email, QStringLiteral("work"), QStringLiteral("anna@x.example"));
    addProperty(MVContactProperty::Group, QString(), QStringLiteral("Climbing"));
    auto *pAddress = new MVContactProperty;
    pAddress->setPropType(MVContactProperty::Address);
    pAddress->setPropKeyValue(QStringLiteral("street"), QStringLiteral("Hauptstr. 5"));
    pAddress->setPropKeyValue(QStringLiteral("city"), QStringLiteral("Kiel"));
    pDetail->addProperty(pAddress);
    pBackup->getContact()->append(pAnna);
    pBackup->getContact()->append(contact(QStringLiteral("Bert"), QStringLiteral("Cole"), false));
    pBackup->getContact()->append(contact(QStringLiteral("Carla"), QStringLiteral("Berger"), true));

    const auto note = [](const QString &strTitle, const QString &strText, bool bDeleted) {
        MVNoteItem *pNote = MVNoteItem::createItem();
        pNote->setValue(strTitle, ItemColumns::Note::Title);
        pNote->setValue(QStringLiteral("Notes"), ItemColumns::Note::Folder);
        pNote->setValue(QStringLiteral("2024-01-02 10:00"), ItemColumns::Note::Date);
        auto *pText = new MVNoteItem::NotePiece;
        pText->text = strText;
        pNote->setNotePieces({pText});
        pNote->setDeleted(bDeleted, bDeleted ? 1 : 0);
        return pNote;
    };
    MVNoteItem *pShopping = note(QStringLiteral("Shopping"), QStringLiteral("Milk, bread"), false);
    auto *pText = new MVNoteItem::NotePiece;
    pText->text = QStringLiteral("Milk, bread");
    auto *pAttachment = new MVNoteItem::NotePiece;
    pAttachment->type = 1;
    pAttachment->displayName = QStringLiteral("receipt.pdf");
    pAttachment->contentType = QStringLiteral("com.adobe.pdf");
    pAttachment->filePath = QStringLiteral("/recovered/receipt.pdf");
    pShopping->setNotePieces({pText, pAttachment});
    pBackup->getNote()->append(pShopping);
    pBackup->getNote()->append(note(QStringLiteral("Old plans"), QStringLiteral("Gone"), true));

    // Start texts that sort the other way round from their dates.
    const auto event = [](const QString &strTitle, const QString &strStart,
                          const QDateTime &dtStart) {
        MVCalendarItem *pEvent = MVCalendarItem::createItem();
        pEvent->setValue(strTitle, ItemColumns::Event::Title);
        pEvent->setValue(strStart, ItemColumns::Event::Start);
        pEvent->setSortValue(dtStart, ItemColumns::Event::Start);
        return pEvent;
    };
    pBackup->getCalendar()->append(event(QStringLiteral("Dentist"), QStringLiteral("a: 2025"),
                                         QDateTime(QDate(2025, 3, 1), QTime(9, 0), Qt::UTC)));
    pBackup->getCalendar()->append(event(QStringLiteral("Concert"), QStringLiteral("b: 2024"),
                                         QDateTime(QDate(2024, 5, 1), QTime(20, 0), Qt::UTC)));

    for (const QString &strTitle : {QStringLiteral("Call mum"), QStringLiteral("Pay rent")}) {
        MVReminderItem *pReminder = MVReminderItem::createItem();
        pReminder->setValue(strTitle, ItemColumns::Reminder::Title);
        pReminder->setValue(QStringLiteral("Home"), ItemColumns::Reminder::List);
        pBackup->getReminder()->append(pReminder);
    }

    // IMG_1 is in two albums: one item per album, the same file.
    pBackup->getCamareRoll()->append(
        photo(QStringLiteral("/p/IMG_1.JPG"), QStringLiteral("Trip"), false, Qt::red));
    pBackup->getCamareRoll()->append(
        photo(QStringLiteral("/p/IMG_1.JPG"), QStringLiteral("Favourites"), false, Qt::red));
    pBackup->getCamareRoll()->append(
        photo(QStringLiteral("/p/IMG_2.JPG"), QStringLiteral("Trip"), false, Qt::green));
    pBackup->getCamareRoll()->append(
        photo(QStringLiteral("/p/IMG_3.JPG"), QStringLiteral("Recently Deleted"), true, Qt::blue));
    return pBackup;
}

QAbstractItemView *viewOf(BrowsePage &page, Tab tab)
{
    static const char *const apszNames[] = {"contactList", "noteTable", "calendarTable",
                                            "remindersTable", "photoGrid"};
    return page.findChild<QAbstractItemView *>(QLatin1String(apszNames[tab]));
}

QWidget *tabOf(BrowsePage &page, Tab tab)
{
    return page.findChild<QTabWidget *>(QStringLiteral("browseTabs"))->widget(tab);
}

PhotoListModel *photoModelOf(BrowsePage &page)
{
    auto *pProxy = qobject_cast<QSortFilterProxyModel *>(viewOf(page, PhotosTab)->model());
    return qobject_cast<PhotoListModel *>(pProxy->sourceModel());
}

QStringList column(const QAbstractItemModel *pModel, int nColumn)
{
    QStringList listTexts;
    for (int i = 0; i < pModel->rowCount(); ++i)
        listTexts << pModel->index(i, nColumn).data().toString();
    return listTexts;
}

/** Every model of the page, checked by Qt's model tester while the test runs. */
std::vector<std::unique_ptr<QAbstractItemModelTester>> testModels(BrowsePage &page)
{
    std::vector<std::unique_ptr<QAbstractItemModelTester>> vecTesters;
    for (Tab tab : {ContactsTab, NotesTab, CalendarTab, RemindersTab, PhotosTab}) {
        auto *pProxy = qobject_cast<QSortFilterProxyModel *>(viewOf(page, tab)->model());
        vecTesters.push_back(std::make_unique<QAbstractItemModelTester>(pProxy));
        vecTesters.push_back(std::make_unique<QAbstractItemModelTester>(pProxy->sourceModel()));
    }
    vecTesters.push_back(std::make_unique<QAbstractItemModelTester>(
        page.findChild<QTableView *>(QStringLiteral("attachmentTable"))->model()));
    return vecTesters;
}

bool near(QRgb a, const QColor &b)
{
    return qAbs(qRed(a) - b.red()) < 40 && qAbs(qGreen(a) - b.green()) < 40 &&
           qAbs(qBlue(a) - b.blue()) < 40;
}
} // namespace

class TestDesktopBrowse : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void rowsAndColumns_data();
    void rowsAndColumns();
    void contactDetailsShowEveryProperty();
    void searchFilters_data();
    void searchFilters();
    void showDeletedFilter_data();
    void showDeletedFilter();
    void tablesSortBySortValues();
    void photoAlbumsAndRecentlyDeleted();
    void noteAttachmentsNameFilesOnlyAfterTheJob();
    void thumbnailDecodedOffTheGuiThreadReachesView();
    void requestsScrolledAwayAreNotDecoded();
    void gridNamesTheRowsInSight();
    void clearLeavesNoRowAndNoJob();
    void showAllKeepsSelection();
    void photosPendingSaysSo();
    void enterOpensViewer();
    void tabKeyFollowsThePhotoControls();
    void viewerShowsOriginalUpright();
    void viewerNamesFileItCannotShow();
    void viewerReducesHugeOriginalsButNamesTheirSize();
};

void TestDesktopBrowse::rowsAndColumns_data()
{
    QTest::addColumn<int>("nTab");
    QTest::addColumn<int>("nColumn");
    QTest::addColumn<QStringList>("listTexts");
    QTest::newRow("contacts") << int(ContactsTab) << 0
                              << QStringList{"Anna Berg", "Bert Cole", "Carla Berger"};
    QTest::newRow("contacts deleted")
        << int(ContactsTab) << 1 << QStringList{QString(), QString(), "Deleted"};
    QTest::newRow("note titles") << int(NotesTab) << 0 << QStringList{"Shopping", "Old plans"};
    QTest::newRow("note folders") << int(NotesTab) << 1 << QStringList{"Notes", "Notes"};
    QTest::newRow("note modified")
        << int(NotesTab) << 2 << QStringList{"2024-01-02 10:00", "2024-01-02 10:00"};
    QTest::newRow("note deleted") << int(NotesTab) << 3 << QStringList{QString(), "Deleted"};
    QTest::newRow("events") << int(CalendarTab) << 0 << QStringList{"Dentist", "Concert"};
    QTest::newRow("event starts") << int(CalendarTab) << 1 << QStringList{"a: 2025", "b: 2024"};
    QTest::newRow("reminders") << int(RemindersTab) << 0 << QStringList{"Call mum", "Pay rent"};
    QTest::newRow("reminder lists") << int(RemindersTab) << 1 << QStringList{"Home", "Home"};
    // IMG_1 once in All Photos, though listed in two albums.
    QTest::newRow("photos") << int(PhotosTab) << 0
                            << QStringList{"IMG_1.JPG", "IMG_2.JPG", "IMG_3.JPG"};
}

void TestDesktopBrowse::rowsAndColumns()
{
    QFETCH(int, nTab);
    QFETCH(int, nColumn);
    QFETCH(QStringList, listTexts);
    const auto pBackup = makeBackup();
    BrowsePage page;
    const auto vecTesters = testModels(page);
    page.showAll(*pBackup);
    QCOMPARE(column(viewOf(page, Tab(nTab))->model(), nColumn), listTexts);
}

void TestDesktopBrowse::contactDetailsShowEveryProperty()
{
    const auto pBackup = makeBackup();
    BrowsePage page;
    const auto vecTesters = testModels(page);
    page.showConverted(*pBackup);
    QAbstractItemView *pList = viewOf(page, ContactsTab);
    pList->setCurrentIndex(pList->model()->index(0, 0));
    const QString strDetails =
        page.findChild<ContactDetailsPane *>(QStringLiteral("contactDetails"))->toPlainText();
    for (const char *pszText :
         {"Anna Berg", "Anna", "Berg", "+49 170 1", "mobile", "anna@x.example", "work", "Climbing",
          "Hauptstr. 5, Kiel", "1980-04-02", "Met at the fair"})
        QVERIFY2(strDetails.contains(QLatin1String(pszText)), pszText);
}

void TestDesktopBrowse::searchFilters_data()
{
    QTest::addColumn<int>("nTab");
    QTest::addColumn<QString>("strSearch");
    QTest::addColumn<QStringList>("listTitles");
    QTest::newRow("contacts, any case")
        << int(ContactsTab) << "BERG" << QStringList{"Anna Berg", "Carla Berger"};
    QTest::newRow("notes by folder")
        << int(NotesTab) << "notes" << QStringList{"Shopping", "Old plans"};
    QTest::newRow("notes by title") << int(NotesTab) << "shop" << QStringList{"Shopping"};
    QTest::newRow("events") << int(CalendarTab) << "dent" << QStringList{"Dentist"};
    QTest::newRow("reminders") << int(RemindersTab) << "RENT" << QStringList{"Pay rent"};
    QTest::newRow("photos") << int(PhotosTab) << "img_2" << QStringList{"IMG_2.JPG"};
    QTest::newRow("no match") << int(ContactsTab) << "zzz" << QStringList{};
}

void TestDesktopBrowse::searchFilters()
{
    QFETCH(int, nTab);
    QFETCH(QString, strSearch);
    QFETCH(QStringList, listTitles);
    const auto pBackup = makeBackup();
    BrowsePage page;
    const auto vecTesters = testModels(page);
    page.showAll(*pBackup);
    tabOf(page, Tab(nTab))->findChild<QLineEdit *>()->setText(strSearch);
    QCOMPARE(column(viewOf(page, Tab(nTab))->model(), 0), listTitles);
}

void TestDesktopBrowse::showDeletedFilter_data()
{
    QTest::addColumn<int>("nTab");
    QTest::addColumn<QStringList>("listTitles");
    QTest::newRow("contacts") << int(ContactsTab) << QStringList{"Anna Berg", "Bert Cole"};
    QTest::newRow("notes") << int(NotesTab) << QStringList{"Shopping"};
}

void TestDesktopBrowse::showDeletedFilter()
{
    QFETCH(int, nTab);
    QFETCH(QStringList, listTitles);
    const auto pBackup = makeBackup();
    BrowsePage page;
    const auto vecTesters = testModels(page);
    page.showConverted(*pBackup);
    QCheckBox *pBox = tabOf(page, Tab(nTab))->findChild<QCheckBox *>();
    QVERIFY(pBox->isChecked());
    pBox->setChecked(false);
    QCOMPARE(column(viewOf(page, Tab(nTab))->model(), 0), listTitles);
}

void TestDesktopBrowse::tablesSortBySortValues()
{
    const auto pBackup = makeBackup();
    BrowsePage page;
    const auto vecTesters = testModels(page);
    page.showConverted(*pBackup);
    auto *pTable = qobject_cast<QTableView *>(viewOf(page, CalendarTab));
    // By text "a: 2025" comes first; by the dates the 2024 concert does.
    pTable->sortByColumn(1, Qt::AscendingOrder);
    QCOMPARE(column(pTable->model(), 0), (QStringList{"Concert", "Dentist"}));
    pTable->sortByColumn(1, Qt::DescendingOrder);
    QCOMPARE(column(pTable->model(), 0), (QStringList{"Dentist", "Concert"}));
}

void TestDesktopBrowse::photoAlbumsAndRecentlyDeleted()
{
    const auto pBackup = makeBackup();
    BrowsePage page;
    const auto vecTesters = testModels(page);
    page.showAll(*pBackup);
    auto *pAlbums = page.findChild<QComboBox *>(QStringLiteral("albumBox"));
    QStringList listAlbums;
    for (int i = 0; i < pAlbums->count(); ++i)
        listAlbums << pAlbums->itemText(i);
    QCOMPARE(listAlbums, (QStringList{"All Photos", "Favourites", "Recently Deleted", "Trip"}));
    QAbstractItemModel *pModel = viewOf(page, PhotosTab)->model();

    pAlbums->setCurrentText(QStringLiteral("Trip"));
    QCOMPARE(column(pModel, 0), (QStringList{"IMG_1.JPG", "IMG_2.JPG"}));
    pAlbums->setCurrentText(QStringLiteral("Favourites"));
    QCOMPARE(column(pModel, 0), (QStringList{"IMG_1.JPG"}));

    pAlbums->setCurrentIndex(0);
    tabOf(page, PhotosTab)->findChild<QCheckBox *>()->setChecked(true);
    QCOMPARE(column(pModel, 0), (QStringList{"IMG_3.JPG"}));
    pAlbums->setCurrentText(QStringLiteral("Trip"));
    QCOMPARE(pModel->rowCount(), 0);
}

void TestDesktopBrowse::noteAttachmentsNameFilesOnlyAfterTheJob()
{
    const auto pBackup = makeBackup();
    BrowsePage page;
    const auto vecTesters = testModels(page);
    page.showConverted(*pBackup);
    QAbstractItemView *pNotes = viewOf(page, NotesTab);
    pNotes->setCurrentIndex(pNotes->model()->index(0, 0));
    QCOMPARE(page.findChild<QTextBrowser *>(QStringLiteral("noteText"))->toPlainText(),
             QStringLiteral("Milk, bread"));
    auto *pAttachments = qobject_cast<NoteAttachmentModel *>(
        page.findChild<QTableView *>(QStringLiteral("attachmentTable"))->model());
    QCOMPARE(pAttachments->rowCount(), 1);
    QCOMPARE(pAttachments->index(0, 0).data().toString(), QStringLiteral("receipt.pdf"));
    QCOMPARE(pAttachments->index(0, 1).data().toString(), QStringLiteral("com.adobe.pdf"));
    // While the job runs, the path is still being written by another thread: not read.
    QVERIFY(pAttachments->filePathAt(0).isEmpty());

    page.showAll(*pBackup);
    QCOMPARE(pAttachments->filePathAt(0), QStringLiteral("/recovered/receipt.pdf"));
}

void TestDesktopBrowse::thumbnailDecodedOffTheGuiThreadReachesView()
{
    MVData list;
    list.append(photo(QStringLiteral("/p/a.jpg"), QString(), false, Qt::blue));
    PhotoListModel model(QSize(32, 32));
    QAbstractItemModelTester tester(&model);
    model.reset(&list);
    QSignalSpy spyChanged(&model, &QAbstractItemModel::dataChanged);
    const QModelIndex index = model.index(0, 0);

    // data() does not decode: it answers with the neutral placeholder at once.
    const QImage placeholder = index.data(Qt::DecorationRole).value<QImage>();
    QVERIFY(!near(placeholder.pixel(4, 4), Qt::blue));
    QCOMPARE(model.loader()->queuedCount() + model.loader()->runningCount(), 1);

    QVERIFY(spyChanged.wait(5000));
    QCOMPARE(spyChanged.first().at(0).toModelIndex(), index);
    QCOMPARE(spyChanged.first().at(2).value<QVector<int>>(), QVector<int>{Qt::DecorationRole});
    const QImage image = index.data(Qt::DecorationRole).value<QImage>();
    QCOMPARE(image.size(), QSize(32, 32));
    QVERIFY(near(image.pixel(16, 16), Qt::blue));
}

void TestDesktopBrowse::requestsScrolledAwayAreNotDecoded()
{
    ThumbnailLoader loader(QSize(16, 16));
    QByteArray byteJpeg;
    {
        QBuffer buffer(&byteJpeg);
        buffer.open(QIODevice::WriteOnly);
        solid(Qt::red).save(&buffer, "JPEG");
    }
    QSignalSpy spyDecoded(&loader, &ThumbnailLoader::decoded);
    // Twenty rows asked for as they were painted, then the view scrolled: only 15 to 19 are
    // in sight now.
    for (int i = 0; i < 20; ++i)
        loader.request(i, byteJpeg);
    loader.retainOnly({15, 16, 17, 18, 19});
    QCOMPARE(loader.queuedCount(), 5);
    QTRY_COMPARE(spyDecoded.count(), 5);
    QSet<int> setDecoded;
    for (const QList<QVariant> &listArgs : spyDecoded)
        setDecoded.insert(listArgs.at(0).toInt());
    QCOMPARE(setDecoded, (QSet<int>{15, 16, 17, 18, 19}));
    // The last asked (the last painted) first: the two jobs that run at once take 19 and 18.
    QCOMPARE((QSet<int>{spyDecoded.at(0).at(0).toInt(), spyDecoded.at(1).at(0).toInt()}),
             (QSet<int>{18, 19}));
    QVERIFY(loader.cached(0) == nullptr);
    QCOMPARE(loader.queuedCount(), 0);
    QCOMPARE(loader.runningCount(), 0);
}

void TestDesktopBrowse::gridNamesTheRowsInSight()
{
    MVData list;
    for (int i = 0; i < 300; ++i)
        list.append(photo(QStringLiteral("/p/%1.jpg").arg(i), QString(), false));
    PhotoListModel model(QSize(128, 128));
    model.reset(&list);
    PhotoGridView view;
    view.setModel(&model);
    view.resize(400, 400);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QVERIFY(view.visibleSourceRows().contains(0));
    QVERIFY(!view.visibleSourceRows().contains(299));

    QSignalSpy spyVisible(&view, &PhotoGridView::visibleRowsChanged);
    view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
    QVERIFY(spyVisible.count() >= 1);
    const QSet<int> setVisible = spyVisible.last().at(0).value<QSet<int>>();
    QVERIFY(setVisible.contains(299));
    QVERIFY(!setVisible.contains(0));
    // Requests of rows scrolled away are dropped: nothing left queued outside the view.
    model.retainRequests(setVisible);
    QVERIFY(model.loader()->queuedCount() <= setVisible.size());
}

void TestDesktopBrowse::clearLeavesNoRowAndNoJob()
{
    auto pBackup = makeBackup();
    BrowsePage page;
    const auto vecTesters = testModels(page);
    page.showAll(*pBackup);
    PhotoListModel *pPhotos = photoModelOf(page);
    for (int i = 0; i < pPhotos->rowCount(); ++i)
        pPhotos->index(i, 0).data(Qt::DecorationRole);
    QVERIFY(pPhotos->loader()->queuedCount() > 0);
    QSignalSpy spyChanged(pPhotos, &QAbstractItemModel::dataChanged);

    page.clear();
    pBackup.reset();
    for (Tab tab : {ContactsTab, NotesTab, CalendarTab, RemindersTab, PhotosTab})
        QCOMPARE(viewOf(page, tab)->model()->rowCount(), 0);
    QCOMPARE(page.findChild<QTableView *>(QStringLiteral("attachmentTable"))->model()->rowCount(),
             0);
    QCOMPARE(pPhotos->loader()->queuedCount(), 0);
    QCOMPARE(pPhotos->loader()->runningCount(), 0);
    // A job that was running when the page was cleared reports nothing.
    pPhotos->loader()->waitForDone();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QCOMPARE(spyChanged.count(), 0);
    QCOMPARE(pPhotos->loader()->cached(0), nullptr);
}

void TestDesktopBrowse::showAllKeepsSelection()
{
    const auto pBackup = makeBackup();
    BrowsePage page;
    const auto vecTesters = testModels(page);
    page.setPhotosPending(true);
    page.showConverted(*pBackup);
    QCOMPARE(viewOf(page, PhotosTab)->model()->rowCount(), 0);
    QAbstractItemView *pContacts = viewOf(page, ContactsTab);
    QAbstractItemView *pNotes = viewOf(page, NotesTab);
    pContacts->setCurrentIndex(pContacts->model()->index(1, 0));
    pNotes->setCurrentIndex(pNotes->model()->index(0, 0));

    page.showAll(*pBackup);
    QCOMPARE(viewOf(page, PhotosTab)->model()->rowCount(), 3);
    QCOMPARE(pContacts->currentIndex().row(), 1);
    QVERIFY(pContacts->selectionModel()->isSelected(pContacts->currentIndex()));
    QVERIFY(page.findChild<ContactDetailsPane *>(QStringLiteral("contactDetails"))
                ->toPlainText()
                .contains(QLatin1String("Bert Cole")));
    QCOMPARE(pNotes->currentIndex().row(), 0);
    // The attachment of the selected note now names its file.
    auto *pAttachments = qobject_cast<NoteAttachmentModel *>(
        page.findChild<QTableView *>(QStringLiteral("attachmentTable"))->model());
    QCOMPARE(pAttachments->filePathAt(0), QStringLiteral("/recovered/receipt.pdf"));
}

void TestDesktopBrowse::photosPendingSaysSo()
{
    BrowsePage page;
    auto *pStack = page.findChild<QStackedWidget *>(QStringLiteral("photoStack"));
    page.setPhotosPending(true);
    QCOMPARE(pStack->currentWidget(), page.findChild<QLabel *>(QStringLiteral("photosPending")));
    page.setPhotosPending(false);
    QCOMPARE(pStack->currentWidget(), static_cast<QWidget *>(viewOf(page, PhotosTab)));
}

void TestDesktopBrowse::enterOpensViewer()
{
    const auto pBackup = makeBackup();
    BrowsePage page;
    page.showAll(*pBackup);
    QAbstractItemView *pGrid = viewOf(page, PhotosTab);
    pGrid->setCurrentIndex(pGrid->model()->index(1, 0));
    QVERIFY(page.findChild<PhotoViewer *>() == nullptr);
    QTest::keyClick(pGrid, Qt::Key_Return);
    auto *pViewer = page.findChild<PhotoViewer *>();
    QVERIFY(pViewer);
    QVERIFY(pViewer->isVisible());
    // Until the original is read the photo's own thumbnail shows (IMG_2 is green).
    QVERIFY(near(pViewer->image().pixel(10, 10), Qt::green));
    QVERIFY(pViewer->windowTitle().contains(QLatin1String("IMG_2.JPG")));
}

void TestDesktopBrowse::tabKeyFollowsThePhotoControls()
{
    BrowsePage page;
    auto *pTabs = page.findChild<QTabWidget *>(QStringLiteral("browseTabs"));
    pTabs->setCurrentIndex(PhotosTab);
    page.show();
    page.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&page));
    QWidget *pTab = tabOf(page, PhotosTab);
    auto *pSearch = pTab->findChild<QLineEdit *>();
    pSearch->setFocus();
    QTRY_VERIFY(pSearch->hasFocus());
    const QList<QWidget *> listExpected{pTab->findChild<QComboBox *>(QStringLiteral("albumBox")),
                                        pTab->findChild<QCheckBox *>(), viewOf(page, PhotosTab)};
    for (QWidget *pExpected : listExpected) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), pExpected);
    }
}

void TestDesktopBrowse::viewerShowsOriginalUpright()
{
    PhotoViewer viewer;
    QSignalSpy spyLoaded(&viewer, &PhotoViewer::loadFinished);
    viewer.showPhoto(QStringLiteral(TEST_DATA_DIR "/media/exif-thumb.jpg"), solid(Qt::gray));
    QVERIFY(spyLoaded.wait(10000));
    QCOMPARE(spyLoaded.first().at(0).toBool(), true);
    QVERIFY(viewer.showsOriginal());
    // Stored 600x800 with orientation 8: upright 800x600, red top-left, blue right half.
    const QImage image = viewer.image();
    QCOMPARE(image.size(), QSize(800, 600));
    QVERIFY(near(image.pixel(100, 100), Qt::red));
    QVERIFY(near(image.pixel(700, 300), Qt::blue));
}

void TestDesktopBrowse::viewerNamesFileItCannotShow()
{
    PhotoViewer viewer;
    QSignalSpy spyLoaded(&viewer, &PhotoViewer::loadFinished);
    const QString strPath = QStringLiteral(TEST_DATA_DIR "/media/portrait.mp4");
    viewer.showPhoto(strPath, solid(Qt::green));
    QVERIFY(spyLoaded.wait(10000));
    QCOMPARE(spyLoaded.first().at(0).toBool(), false);
    QVERIFY(!viewer.showsOriginal());
    QVERIFY(near(viewer.image().pixel(10, 10), Qt::green));
    bool bNamed = false;
    for (const QLabel *pLabel : viewer.findChildren<QLabel *>()) {
        if (pLabel->text().contains(QLatin1String("Cannot show this file")) &&
            pLabel->text().contains(QDir::toNativeSeparators(strPath)))
            bNamed = true;
    }
    QVERIFY(bNamed);
}

void TestDesktopBrowse::viewerReducesHugeOriginalsButNamesTheirSize()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString strPath = dir.filePath(QStringLiteral("wide.png"));
    QImage wide(6000, 300, QImage::Format_RGB32);
    wide.fill(Qt::red);
    QVERIFY(wide.save(strPath));
    PhotoViewer viewer;
    QSignalSpy spyLoaded(&viewer, &PhotoViewer::loadFinished);
    viewer.showPhoto(strPath, QImage());
    QVERIFY(spyLoaded.wait(10000));
    QVERIFY(viewer.showsOriginal());
    // Held no larger than a large screen shows; the text gives the file's own size.
    QCOMPARE(viewer.image().size(), QSize(3840, 192));
    bool bNamed = false;
    for (const QLabel *pLabel : viewer.findChildren<QLabel *>())
        bNamed = bNamed || pLabel->text().contains(QLatin1String("6000 x 300"));
    QVERIFY(bNamed);
}

QTEST_MAIN(TestDesktopBrowse)
#include "tst_desktop_browse.moc"
