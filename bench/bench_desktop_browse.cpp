// The browse page under load: 10,000 photos (small real JPEG thumbnails, each its own) and
// 100,000 contacts, shown in a real window. Prints the time from showAll() to the first
// painted photo grid and to the first painted contact list (target < 1 s each), the peak
// resident memory while the photo grid scrolls from top to bottom (target < 300 MB) and the
// longest gap between the ticks of a 5 ms timer on the GUI thread meanwhile (target
// <= 50 ms). Memory figures come from /proc/self/status, so they are Linux-only.

#include "BrowsePage.h"
#include "ItemColumns.h"
#include "MVBackup.h"
#include "MVContactItem.h"
#include "MVContactPrivate.h"
#include "MVContactProperty.h"
#include "MVData.h"
#include "MVFileItem.h"
#include "PhotoListModel.h"
#include "ThumbnailLoader.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLinearGradient>
#include <QPainter>
#include <QScrollBar>
#include <QSortFilterProxyModel>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace
{
constexpr int kPhotos = 10000;
constexpr int kContacts = 100000;

qint64 statusKb(const char *pszKey)
{
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return -1;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.startsWith(pszKey))
            return line.mid(line.indexOf(':') + 1).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Writing 5 to clear_refs resets the peak resident size to the current one.
void resetPeak()
{
    QFile file(QStringLiteral("/proc/self/clear_refs"));
    if (file.open(QIODevice::WriteOnly))
        file.write("5");
}

/** A thumbnail as the update stage makes them (100 pixels on the short side), a gradient
 *  in a colour of its own. */
QImage thumbnail(int nIndex)
{
    QImage image(133, 100, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 133, 100);
    gradient.setColorAt(0, QColor::fromHsv((nIndex * 37) % 360, 200, 230));
    gradient.setColorAt(1, QColor::fromHsv((nIndex * 37 + 120) % 360, 160, 90));
    painter.fillRect(image.rect(), gradient);
    painter.setPen(Qt::white);
    painter.drawText(image.rect(), Qt::AlignCenter, QString::number(nIndex));
    return image;
}

std::unique_ptr<MVBackup> makeBackup()
{
    auto pBackup = std::make_unique<MVBackup>();
    for (int i = 0; i < kContacts; ++i) {
        MVContactItem *pItem = MVContactItem::createItem();
        auto *pDetail = new MVContactPrivate;
        pDetail->m_strFirstName = QStringLiteral("First%1").arg(i);
        pDetail->m_strLastName = QStringLiteral("Last%1").arg(i % 977);
        auto *pPhone = new MVContactProperty;
        pPhone->setPropType(MVContactProperty::Phone);
        pPhone->setPropValue(QStringLiteral("+49 170 %1").arg(i));
        pDetail->addProperty(pPhone);
        auto *pEmail = new MVContactProperty;
        pEmail->setPropType(MVContactProperty::Email);
        pEmail->setPropValue(QStringLiteral("first%1@example.org").arg(i));
        pDetail->addProperty(pEmail);
        pItem->setValue(pDetail->contactName(), ItemColumns::Contact::Name);
        pItem->setValue(pPhone->propValue(), ItemColumns::Contact::Phones);
        pItem->setValue(pEmail->propValue(), ItemColumns::Contact::Emails);
        pItem->setDetailContent(pDetail);
        pItem->setDeleted(i % 50 == 0, i % 50 == 0 ? 1 : 0);
        pBackup->getContact()->append(pItem);
    }
    for (int i = 0; i < kPhotos; ++i) {
        MVFileItem *pItem = MVFileItem::createItem(1);
        const QString strName = QStringLiteral("IMG_%1.JPG").arg(i, 5, 10, QLatin1Char('0'));
        pItem->setValue(strName, ItemColumns::File::Name);
        pItem->setFilePath(QStringLiteral("/recovered/Photos/") + strName);
        pItem->setThumbnail(new QImage(thumbnail(i)));
        pItem->detailInfoToUpdate().albumTitle = QStringLiteral("Album %1").arg(i % 20);
        pItem->detailInfoToUpdate().createTime = QStringLiteral("01-02-2024 10:00");
        pItem->setDeleted(i % 40 == 0, i % 40 == 0 ? 1 : 0);
        pBackup->getCamareRoll()->append(pItem);
    }
    return pBackup;
}

/** Notes the first paint of a widget. */
class PaintWatch : public QObject
{
public:
    bool m_bPainted = false;

protected:
    bool eventFilter(QObject *pObject, QEvent *pEvent) override
    {
        if (pEvent->type() == QEvent::Paint)
            m_bPainted = true;
        return QObject::eventFilter(pObject, pEvent);
    }
};

/** Milliseconds from showAll() until @p pView has painted (the paint included). */
double timeToFirstPaint(BrowsePage &page, const MVBackup &backup, QAbstractItemView *pView)
{
    PaintWatch watch;
    pView->viewport()->installEventFilter(&watch);
    QElapsedTimer timer;
    timer.start();
    page.showAll(backup);
    while (!watch.m_bPainted && timer.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const double dMs = timer.nsecsElapsed() / 1e6;
    pView->viewport()->removeEventFilter(&watch);
    return dMs;
}
} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QElapsedTimer timerBuild;
    timerBuild.start();
    const auto pBackup = makeBackup();
    std::printf("backup: %d photos, %d contacts built in %.1f s, RSS %.1f MiB\n", kPhotos,
                kContacts, timerBuild.elapsed() / 1000.0, statusKb("VmRSS:") / 1024.0);

    BrowsePage page;
    page.resize(1200, 800);
    page.show();
    if (!QTest::qWaitForWindowExposed(&page)) {
        std::fprintf(stderr, "the window was not shown (no display?)\n");
        return 1;
    }
    QTest::qWait(200);
    std::printf("window shown, nothing in it: RSS %.1f MiB\n", statusKb("VmRSS:") / 1024.0);
    auto *pTabs = page.findChild<QTabWidget *>(QStringLiteral("browseTabs"));
    auto *pGrid = page.findChild<QAbstractItemView *>(QStringLiteral("photoGrid"));
    auto *pContacts = page.findChild<QAbstractItemView *>(QStringLiteral("contactList"));
    auto *pPhotos = qobject_cast<PhotoListModel *>(
        qobject_cast<QSortFilterProxyModel *>(pGrid->model())->sourceModel());

    pTabs->setCurrentIndex(pTabs->indexOf(pGrid->parentWidget()->parentWidget()));
    QCoreApplication::processEvents();
    const double dPhotosMs = timeToFirstPaint(page, *pBackup, pGrid);
    std::printf("showAll -> first painted photo grid: %.1f ms (target < 1000), RSS %.1f MiB\n",
                dPhotosMs, statusKb("VmRSS:") / 1024.0);

    page.clear();
    pTabs->setCurrentIndex(0);
    QCoreApplication::processEvents();
    const double dContactsMs = timeToFirstPaint(page, *pBackup, pContacts);
    std::printf("showAll -> first painted contact list: %.1f ms (target < 1000), %d rows\n",
                dContactsMs, pContacts->model()->rowCount());

    // The photo grid, scrolled from top to bottom a third of a screen every 16 ms (a quick
    // wheel), while a 5 ms timer on the GUI thread records the longest gap between its ticks.
    pTabs->setCurrentIndex(pTabs->indexOf(pGrid->parentWidget()->parentWidget()));
    QTest::qWait(500);
    resetPeak();
    const qint64 nRssBefore = statusKb("VmRSS:");
    int nDecoded = 0;
    QObject::connect(pPhotos->loader(), &ThumbnailLoader::decoded, [&nDecoded]() { ++nDecoded; });
    QElapsedTimer timerTick;
    qint64 nLongestGapNs = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(5);
    QObject::connect(&tick, &QTimer::timeout, [&]() {
        nLongestGapNs = std::max(nLongestGapNs, timerTick.nsecsElapsed());
        timerTick.restart();
    });
    QScrollBar *pBar = pGrid->verticalScrollBar();
    const int nStep = std::max(1, pBar->pageStep() / 3);
    QElapsedTimer timerScroll;
    QEventLoop loop;
    QTimer scroll;
    scroll.setInterval(16);
    int nSteps = 0;
    QObject::connect(&scroll, &QTimer::timeout, [&]() {
        if (pBar->value() >= pBar->maximum()) {
            scroll.stop();
            // Let the last screen's thumbnails arrive.
            QTimer::singleShot(300, &loop, &QEventLoop::quit);
            return;
        }
        pBar->setValue(pBar->value() + nStep);
        ++nSteps;
    });
    timerTick.start();
    tick.start();
    timerScroll.start();
    scroll.start();
    loop.exec();
    tick.stop();
    const double dScrollS = timerScroll.elapsed() / 1000.0;
    std::printf("scrolled %d px in %d steps over %.1f s, %d thumbnails decoded\n", pBar->maximum(),
                nSteps, dScrollS, nDecoded);
    std::printf("RSS before the scroll %.1f MiB, peak during it %.1f MiB (target < 300)\n",
                nRssBefore / 1024.0, statusKb("VmHWM:") / 1024.0);
    std::printf("longest GUI thread stall: %.1f ms (target <= 50)\n", nLongestGapNs / 1e6);
    page.clear();
    return 0;
}
