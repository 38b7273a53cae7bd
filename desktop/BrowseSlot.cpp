#include "BrowseSlot.h"

#include <QCoreApplication>
#include <QLabel>

QWidget *makeBrowsePage(QWidget *pParent)
{
    auto *pLabel = new QLabel(
        QCoreApplication::translate("BrowseSlot", "Browsing comes with the browse views"), pParent);
    pLabel->setAlignment(Qt::AlignCenter);
    pLabel->setAccessibleName(pLabel->text());
    return pLabel;
}

void browseShowConverted(QWidget *, const MVBackup &) {}

void browseShowAll(QWidget *, const MVBackup &) {}

void browseClear(QWidget *) {}

void browsePhotosPending(QWidget *, bool) {}
