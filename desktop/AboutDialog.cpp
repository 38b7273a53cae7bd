#include "AboutDialog.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

AboutDialog::AboutDialog(QWidget *pParent) : QDialog(pParent)
{
    setObjectName(QStringLiteral("aboutDialog"));
    setWindowTitle(tr("About iCloud Recover"));
    auto *pName = new QLabel(tr("<h2>iCloud Recover</h2><p>Version %1</p>"
                                "<p>Recovers contacts, notes, reminders, calendars and photos "
                                "from an iCloud account, Apple's data export or a "
                                "CardDAV/CalDAV server.</p>")
                                 .arg(QStringLiteral(PROJECT_VERSION)),
                             this);
    pName->setWordWrap(true);
    auto *pLibrariesLabel = new QLabel(tr("The libraries this program loads:"), this);

    struct Library {
        const char *pszName;
        const char *pszUse;
        const char *pszLicence;
    };
    // What the program links or loads at run time (see the README's dependency list). The
    // names and licences are proper names: not translated.
    static const Library kLibraries[] = {
        {"Qt 5.15", QT_TR_NOOP("windows, images, network"), "LGPL-3.0"},
        {"Qt PDF (PDFium)", QT_TR_NOOP("the first page of PDF attachments"),
         "LGPL-3.0 (PDFium: BSD-3-Clause)"},
        {"KDE Frameworks KContacts, KCalendarCore", QT_TR_NOOP("vCard and iCalendar"),
         "LGPL-2.0-or-later"},
        {"libheif (libde265)", QT_TR_NOOP("HEIC/HEIF pictures"), "LGPL-3.0"},
        {"FFmpeg (libavformat, libavcodec, libswscale, libavutil)", QT_TR_NOOP("videos"),
         "LGPL-2.1-or-later"},
        {"LibRaw", QT_TR_NOOP("RAW and DNG pictures"), "LGPL-2.1 or CDDL-1.0"},
        {"libzip", QT_TR_NOOP("zip archives"), "BSD-3-Clause"},
        {"zlib", QT_TR_NOOP("archives cut short"), "zlib"},
        {"Protocol Buffers (lite)", QT_TR_NOOP("notes and reminders documents"), "BSD-3-Clause"},
        {"OpenSSL (libcrypto)", QT_TR_NOOP("the iCloud sign-in"), "Apache-2.0"},
    };
    auto *pTable = new QTableWidget(int(std::size(kLibraries)), 3, this);
    pTable->setObjectName(QStringLiteral("licenceTable"));
    pTable->setAccessibleName(tr("Libraries and their licences"));
    pTable->setHorizontalHeaderLabels({tr("Library"), tr("Used for"), tr("Licence")});
    pTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    pTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    pTable->verticalHeader()->hide();
    pTable->setTabKeyNavigation(false);
    int nRow = 0;
    for (const Library &library : kLibraries) {
        pTable->setItem(nRow, 0, new QTableWidgetItem(QString::fromUtf8(library.pszName)));
        pTable->setItem(nRow, 1, new QTableWidgetItem(tr(library.pszUse)));
        pTable->setItem(nRow, 2, new QTableWidgetItem(QString::fromUtf8(library.pszLicence)));
        ++nRow;
    }
    pTable->resizeColumnsToContents();
    pTable->horizontalHeader()->setStretchLastSection(true);

    auto *pButtons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    QPushButton *pAboutQt = pButtons->addButton(tr("About &Qt"), QDialogButtonBox::HelpRole);
    pAboutQt->setObjectName(QStringLiteral("aboutQtButton"));
    pAboutQt->setAccessibleName(tr("About Qt"));
    pButtons->button(QDialogButtonBox::Close)->setAccessibleName(tr("Close"));
    pButtons->button(QDialogButtonBox::Close)->setDefault(true);
    connect(pAboutQt, &QPushButton::clicked, this, [this] { QMessageBox::aboutQt(this); });
    connect(pButtons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *pLayout = new QVBoxLayout(this);
    pLayout->addWidget(pName);
    pLayout->addWidget(pLibrariesLabel);
    pLayout->addWidget(pTable, 1);
    pLayout->addWidget(pButtons);
    // Wide enough for the whole licence table without scrolling sideways.
    resize(900, 520);
}
