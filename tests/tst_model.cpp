/*
 * Tests the recovery data model. MVBackup holds six distinct lists, and MVData counts and indexes
 * its items either all together or skipping those marked deleted, reading the marks at the time of
 * the call. Items keep per-column values and sort values. MVContactPrivate builds a name and joins
 * property values, and note items own their pieces. Thumbnails and note previews are kept as
 * compressed bytes that decode back to images close to the original.
 */
#include "MVBackup.h"
#include "MVCalendarItem.h"
#include "MVContactData.h"
#include "MVContactItem.h"
#include "MVContactPrivate.h"
#include "MVContactProperty.h"
#include "MVFileItem.h"
#include "MVNoteItem.h"
#include "MVReminderItem.h"

#include <QPainter>
#include <QtTest>

// The recovery data model: lists, columns, deleted marks, owned pieces and compact
// thumbnails.
class ModelTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void backupListsExistAndDiffer()
    {
        MVBackup backup;
        const QList<MVData *> listLists{backup.getContact(),        backup.getNote(),
                                        backup.getReminder(),       backup.getCalendar(),
                                        backup.getNoteAttachment(), backup.getCamareRoll()};
        for (MVData *pList : listLists)
            QVERIFY(pList);
        // Putting the pointers in a set proves all six are distinct objects.
        QCOMPARE(QSet<MVData *>(listLists.begin(), listLists.end()).size(), 6);
        QVERIFY(dynamic_cast<MVContactData *>(backup.getContact()));
    }

    void countAndAtFollowDeletedMarks()
    {
        MVData list;
        for (int i = 0; i < 5; ++i) {
            MVReminderItem *pItem = MVReminderItem::createItem();
            pItem->setValue(QString::number(i), 0);
            if (i == 1 || i == 3)
                pItem->setDeleted(true, 1);
            list.append(pItem);
        }
        // A null entry is stored but not counted by count(1), which counts the five real items.
        list.append(nullptr);
        QCOMPARE(list.count(1), 5);
        // count(0) skips the deleted items 1 and 3, and count(2) counts only those two.
        QCOMPARE(list.count(0), 3);
        QCOMPARE(list.count(2), 2);
        QCOMPARE(list.at(3, false)->value(0), QStringLiteral("3"));
        // at(i, true) indexes only the items not deleted, here 0, 2 and 4, so index 1 is item "2"
        // and index 3 is out of range.
        QCOMPARE(list.at(1, true)->value(0), QStringLiteral("2"));
        QCOMPARE(list.at(2, true)->value(0), QStringLiteral("4"));
        QVERIFY(!list.at(3, true));
        // Index 5 holds the appended null, so the call returns null as it does for -1.
        QVERIFY(!list.at(5, false));
        QVERIFY(!list.at(-1, false));

        // A mark changed after the item was appended is seen by the list.
        list.at(0, false)->setDeleted(true, 1);
        QCOMPARE(list.count(0), 2);
        QCOMPARE(list.at(0, true)->value(0), QStringLiteral("2"));
        // Item "1" is marked not deleted, so the items not deleted are 1, 2 and 4 and the first of
        // them is "1".
        list.at(1, false)->setDeleted(false, 0);
        QCOMPARE(list.at(0, true)->value(0), QStringLiteral("1"));
        QCOMPARE(list.at(1, false)->deletedReason(), 0);
    }

    void columnsKnowSetFromUnset()
    {
        MVCalendarItem *pItem = MVCalendarItem::createItem();
        // An empty string still marks the column as set, so hasValue(1) is true while column 0,
        // never written, is not.
        QVERIFY(pItem->setValue(QString(), 1));
        QVERIFY(pItem->setValue(QStringLiteral("x"), 10));
        // Valid columns run from 0 to kMaxColumns - 1; anything outside is refused.
        QVERIFY(!pItem->setValue(QStringLiteral("y"), MVAbstractItem::kMaxColumns));
        QVERIFY(!pItem->setValue(QStringLiteral("y"), -1));
        QVERIFY(pItem->hasValue(1));
        QVERIFY(!pItem->hasValue(0));
        QVERIFY(!pItem->hasValue(5));
        // columnCount is the highest column set plus one: column 10 gives 11.
        QCOMPARE(pItem->columnCount(), 11);
        QVERIFY(pItem->setSortValue(QDateTime(QDate(2020, 1, 2), QTime(3, 4)), 3));
        QVERIFY(pItem->setSortValue(0, 5));
        QVERIFY(pItem->setSortValue(7, 5));
        // Setting column 5 twice lists it once.
        QCOMPARE(pItem->sortColumns(), (QList<int>{3, 5}));
        QCOMPARE(pItem->sortValue(5).toInt(), 7);
        QVERIFY(!pItem->sortValue(0).isValid());
        delete pItem;
    }

    void contactDetails()
    {
        MVContactPrivate detail;
        QCOMPARE(detail.contactName(), QString());
        detail.m_strOrganization = QStringLiteral("ACME");
        QCOMPARE(detail.contactName(), QStringLiteral("ACME"));
        detail.m_strFirstName = QStringLiteral("Ada");
        detail.m_strLastName = QStringLiteral("Lovelace");
        detail.m_strPrefix = QStringLiteral(" ");
        // The prefix of only a space adds nothing, and first plus last name takes the place of the
        // organization.
        QCOMPARE(detail.contactName(), QStringLiteral("Ada Lovelace"));

        auto addProperty = [&](int nType, const QString &strValue) {
            auto *pProperty = new MVContactProperty;
            // The property is added before its type and value are set, so the detail sees later
            // changes to the same object.
            detail.addProperty(pProperty);
            pProperty->setPropType(nType);
            pProperty->setPropValue(strValue);
            return pProperty;
        };
        addProperty(3, QStringLiteral("+1 555"));
        addProperty(4, QStringLiteral("a@b.c"));
        addProperty(3, QStringLiteral("+1 666"));
        MVContactProperty *pAddress = addProperty(5, QString());
        pAddress->setPropKeyValue(QStringLiteral("Country"), QStringLiteral("UK"));
        pAddress->setPropKeyValue(QStringLiteral("State"), QString());
        pAddress->setPropKeyValue(QStringLiteral("City"), QStringLiteral("London"));
        // Values of the same type are joined with "; " in the order they were added.
        QCOMPARE(detail.readProperty(3), QStringLiteral("+1 555; +1 666"));
        QCOMPARE(detail.readProperty(4), QStringLiteral("a@b.c"));
        QCOMPARE(detail.readProperty(22), QString());
        // Address parts are joined with ", " and the empty State is skipped, though propKeyValues
        // still holds all three keys.
        QCOMPARE(detail.readProperty(5), QStringLiteral("UK, London"));
        QCOMPARE(pAddress->propKeyValues().size(), 3);
    }

    void notePiecesAreOwned()
    {
        MVNoteItem *pItem = MVNoteItem::createItem();
        auto *pFirst = new MVNoteItem::NotePiece;
        auto *pSecond = new MVNoteItem::NotePiece;
        pItem->setNotePieces({pFirst, pSecond});
        // Setting a list that keeps one piece frees only the other (ASan sees a double free
        // or a leak otherwise).
        pItem->setNotePieces({pSecond});
        QCOMPARE(pItem->notePieces().size(), 1);
        pItem->notePieces().first()->content = QStringLiteral("changed in place");
        // notePieces() returns the same piece objects, not copies, so a change through the list
        // shows in pSecond.
        QCOMPARE(pSecond->content, QStringLiteral("changed in place"));
        delete pItem;
    }

    void thumbnailIsKeptCompressed_data()
    {
        QTest::addColumn<bool>("alpha");
        QTest::newRow("opaque photo") << false;
        QTest::newRow("with transparency") << true;
    }

    void thumbnailIsKeptCompressed()
    {
        QFETCH(bool, alpha);
        QImage *pImage = new QImage(100, 100, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        pImage->fill(alpha ? Qt::transparent : QColor(200, 40, 40));
        QPainter(pImage).fillRect(25, 25, 50, 50, QColor(10, 120, 220));
        const QImage original = pImage->copy();
        MVFileItem *pItem = MVFileItem::createItem(1);
        // The test never deletes pImage after handing it over.
        pItem->setThumbnail(pImage);
        QVERIFY(pItem->hasThumbnail());
        // The stored bytes must be under a quarter of the 40,000 raw bytes of a 100 by 100 image
        // at 4 bytes a pixel.
        QVERIFY(pItem->thumbnailData().size() < 100 * 100 * 4 / 4);
        const QImage decoded = pItem->thumbnail();
        QCOMPARE(decoded.size(), QSize(100, 100));
        QCOMPARE(decoded.hasAlphaChannel(), alpha);
        const QColor centre = decoded.pixelColor(50, 50);
        // Compression is lossy, so each channel only needs to be within 8 of the painted colour.
        QVERIFY(qAbs(centre.blue() - 220) < 8 && qAbs(centre.red() - 10) < 8);
        if (alpha)
            QCOMPARE(decoded.pixelColor(2, 2).alpha(), 0);
        else
            QVERIFY(qAbs(decoded.pixelColor(2, 2).red() - 200) < 8);
        // Checks the test image itself, so a failure above points to the item and not to the
        // drawing.
        QCOMPARE(original.pixelColor(50, 50), QColor(10, 120, 220));

        // Passing null clears the thumbnail, so hasThumbnail() is false and thumbnail() returns a
        // null image.
        pItem->setThumbnail(nullptr);
        QVERIFY(!pItem->hasThumbnail());
        QVERIFY(pItem->thumbnail().isNull());
        delete pItem;
    }

    // A note's preview reads and writes as a QImage but is held compressed: a large preview
    // costs a fraction of its pixels.
    void notePreviewIsKeptCompressed()
    {
        QImage preview(800, 600, QImage::Format_RGB32);
        preview.fill(QColor(30, 90, 160));
        QPainter(&preview).fillRect(0, 0, 400, 300, QColor(240, 200, 20));
        MVNoteItem::NotePiece piece;
        QVERIFY(piece.thumbnail.isNull());
        piece.thumbnail = preview;
        QVERIFY(!piece.thumbnail.isNull());
        QCOMPARE(piece.thumbnail.size(), QSize(800, 600));
        QCOMPARE(QByteArray(piece.thumbnail.format()), QByteArray("JPEG"));
        // 800*600*4 = 1,920,000 raw bytes, so the JPEG data must stay under 96,000.
        QVERIFY(piece.thumbnail.data().size() < preview.sizeInBytes() / 20);
        const QImage decoded = piece.thumbnail;
        QCOMPARE(decoded.size(), QSize(800, 600));
        QVERIFY(qAbs(decoded.pixelColor(100, 100).red() - 240) < 8);
        QVERIFY(qAbs(decoded.pixelColor(700, 500).blue() - 160) < 8);
        piece.thumbnail = QImage();
        QVERIFY(piece.thumbnail.isNull());
        // Cleared by assigning a null image, the field converts back to a null QImage.
        QVERIFY(QImage(piece.thumbnail).isNull());
    }
};

QTEST_GUILESS_MAIN(ModelTest)
#include "tst_model.moc"
