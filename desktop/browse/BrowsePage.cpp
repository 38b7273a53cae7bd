/*
 * Builds the browse page's five tabs, each a view over a BrowseFilterProxy in front of its own
 * model, and fills the models from a backup in two steps. showConverted() loads contacts, notes,
 * calendar and reminders and leaves photos empty; showAll() then adds photos and note attachments,
 * reloading the lists only when given a different backup. clear() hands every model null and hides
 * the viewer, and has to come before the backup goes away, since the models read its items through
 * pointers. Selection in contacts and notes fills the details pane and the note text; activation
 * opens attachments and photos.
 */
#include "BrowsePage.h"

#include "BrowseFilterProxy.h"
#include "BrowseRoles.h"
#include "ContactDetailsPane.h"
#include "ItemColumns.h"
#include "ItemTableModel.h"
#include "MVBackup.h"
#include "MVContactItem.h"
#include "MVData.h"
#include "MVFileItem.h"
#include "MVNoteItem.h"
#include "NoteAttachmentModel.h"
#include "PhotoGridView.h"
#include "PhotoListModel.h"
#include "PhotoViewer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QSplitter>
#include <QStackedWidget>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QTextBrowser>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

BrowsePage::BrowsePage(QWidget *pParent) : QWidget(pParent), m_pTabs(new QTabWidget(this))
{
    setAccessibleName(tr("Browse the recovered data"));
    // Columns are given as pairs of header text and ItemColumns key; the four table models differ
    // only in that list.
    m_pContactModel =
        new ItemTableModel({{tr("Name"), ItemColumns::Contact::Name}}, tr("Deleted"), this);
    m_pNoteModel = new ItemTableModel({{tr("Title"), ItemColumns::Note::Title},
                                       {tr("Folder"), ItemColumns::Note::Folder},
                                       {tr("Modified"), ItemColumns::Note::Date}},
                                      tr("Deleted"), this);
    m_pCalendarModel = new ItemTableModel({{tr("Title"), ItemColumns::Event::Title},
                                           {tr("Start"), ItemColumns::Event::Start},
                                           {tr("End"), ItemColumns::Event::End},
                                           {tr("Location"), ItemColumns::Event::Location},
                                           {tr("Calendar"), ItemColumns::Event::Calendar},
                                           {tr("Description"), ItemColumns::Event::Description}},
                                          tr("Deleted"), this);
    m_pReminderModel = new ItemTableModel({{tr("Title"), ItemColumns::Reminder::Title},
                                           {tr("List"), ItemColumns::Reminder::List},
                                           {tr("State"), ItemColumns::Reminder::State},
                                           {tr("Date"), ItemColumns::Reminder::Date},
                                           {tr("Tags"), ItemColumns::Reminder::Tags},
                                           {tr("Notes"), ItemColumns::Reminder::Notes}},
                                          tr("Deleted"), this);
    // Photos use a list model of their own for the grid, not an ItemTableModel.
    m_pPhotoModel = new PhotoListModel(QSize(128, 128), this);
    m_pAttachmentModel = new NoteAttachmentModel(this);

    // Each proxy is parented to the page, so it lives as long as the views that show it.
    const auto makeProxy = [this](QAbstractItemModel *pSource) {
        auto *pProxy = new BrowseFilterProxy(this);
        pProxy->setSourceModel(pSource);
        return pProxy;
    };
    m_pContactProxy = makeProxy(m_pContactModel);
    m_pNoteProxy = makeProxy(m_pNoteModel);
    m_pCalendarProxy = makeProxy(m_pCalendarModel);
    m_pReminderProxy = makeProxy(m_pReminderModel);
    m_pPhotoProxy = makeProxy(m_pPhotoModel);
    // Only the photo proxy turns the album filter on, starting at All Photos, so a photo listed in
    // several albums shows once.
    m_pPhotoProxy->setAlbum(true, QString());

    QStyle *pStyle = style();
    m_pTabs->setObjectName(QStringLiteral("browseTabs"));
    m_pTabs->setAccessibleName(tr("Categories"));
    // QIcon::fromTheme falls back to the style's standard icon where the desktop theme lacks the
    // named one.
    m_pTabs->addTab(makeContactsTab(),
                    QIcon::fromTheme(QStringLiteral("x-office-address-book"),
                                     pStyle->standardIcon(QStyle::SP_DirHomeIcon)),
                    tr("Contacts"));
    m_pTabs->addTab(makeNotesTab(),
                    QIcon::fromTheme(QStringLiteral("text-x-generic"),
                                     pStyle->standardIcon(QStyle::SP_FileIcon)),
                    tr("Notes"));
    m_pTabs->addTab(makeTableTab(m_pCalendarProxy, tr("events"), QStringLiteral("calendar")),
                    QIcon::fromTheme(QStringLiteral("x-office-calendar"),
                                     pStyle->standardIcon(QStyle::SP_FileDialogDetailedView)),
                    tr("Calendar"));
    m_pTabs->addTab(makeTableTab(m_pReminderProxy, tr("reminders"), QStringLiteral("reminders")),
                    QIcon::fromTheme(QStringLiteral("view-task"),
                                     pStyle->standardIcon(QStyle::SP_DialogApplyButton)),
                    tr("Reminders"));
    m_pTabs->addTab(makePhotosTab(),
                    QIcon::fromTheme(QStringLiteral("image-x-generic"),
                                     pStyle->standardIcon(QStyle::SP_DirIcon)),
                    tr("Photos"));
    auto *pLayout = new QVBoxLayout(this);
    pLayout->setContentsMargins(0, 0, 0, 0);
    pLayout->addWidget(m_pTabs);
}

BrowsePage::~BrowsePage() = default;

void BrowsePage::nameCornerButton(QTableView *pTable)
{
    // Qt's own "select all" button in the table's corner: named for screen readers.
    for (QAbstractButton *pButton : pTable->findChildren<QAbstractButton *>())
        pButton->setAccessibleName(tr("Select all"));
}

// The search field and checkbox become children of pWidget through its layout; pWidget itself has
// no parent until the caller adds it to a tab's layout.
BrowsePage::SearchBar BrowsePage::makeSearchBar(BrowseFilterProxy *pProxy, const QString &strWhat,
                                                const QString &strDeletedText, bool bDeletedOnly)
{
    SearchBar bar{new QLineEdit, new QCheckBox(strDeletedText), new QWidget};
    bar.pSearch->setPlaceholderText(tr("Search %1").arg(strWhat));
    bar.pSearch->setAccessibleName(tr("Search %1").arg(strWhat));
    bar.pSearch->setClearButtonEnabled(true);
    // The clear button is Qt's own: named here, so that a screen reader can say it.
    for (QToolButton *pButton : bar.pSearch->findChildren<QToolButton *>())
        pButton->setAccessibleName(tr("Clear the search"));
    bar.pSearch->setObjectName(QStringLiteral("search"));
    // Every keystroke refilters; the text is matched literally through setFilterFixedString, not
    // as a pattern.
    connect(bar.pSearch, &QLineEdit::textChanged, pProxy, &BrowseFilterProxy::setSearchText);
    bar.pDeleted->setObjectName(QStringLiteral("deletedFilter"));
    bar.pDeleted->setAccessibleName(strDeletedText);
    // Deleted items are what the user most often comes for: shown unless asked otherwise;
    // the photos' Recently Deleted box shows them alone.
    bar.pDeleted->setChecked(!bDeletedOnly);
    // Ordinary tabs: checked shows everything, unchecked hides deleted items. Photos: checked
    // shows deleted photos alone, unchecked shows everything. The box is checked before this
    // connect, so no signal reaches the proxy; that holds because both starting states map to
    // AnyItem, the proxy's default.
    connect(bar.pDeleted, &QCheckBox::toggled, pProxy, [pProxy, bDeletedOnly](bool bChecked) {
        if (bDeletedOnly)
            pProxy->setDeletedFilter(bChecked ? BrowseFilterProxy::DeletedOnly
                                              : BrowseFilterProxy::AnyItem);
        else
            pProxy->setDeletedFilter(bChecked ? BrowseFilterProxy::AnyItem
                                              : BrowseFilterProxy::NotDeletedOnly);
    });
    auto *pLayout = new QHBoxLayout(bar.pWidget);
    pLayout->setContentsMargins(0, 0, 0, 0);
    pLayout->addWidget(bar.pSearch, 1);
    pLayout->addWidget(bar.pDeleted);
    return bar;
}

QTableView *BrowsePage::makeTable(BrowseFilterProxy *pProxy, const QString &strName)
{
    auto *pTable = new QTableView;
    pTable->setObjectName(strName);
    pTable->setModel(pProxy);
    pTable->setSortingEnabled(true);
    // Column -1 keeps the model's own row order until the user clicks a header.
    pTable->sortByColumn(-1, Qt::AscendingOrder);
    pTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    pTable->setSelectionMode(QAbstractItemView::ExtendedSelection);
    pTable->setWordWrap(false);
    pTable->setAlternatingRowColors(true);
    pTable->verticalHeader()->setVisible(false);
    nameCornerButton(pTable);
    // A fixed row height: rows are never measured one by one.
    pTable->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Row height is the font height plus 8 pixels, e.g. 16 + 8 = 24 for a 16-pixel font.
    pTable->verticalHeader()->setDefaultSectionSize(pTable->fontMetrics().height() + 8);
    pTable->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    pTable->horizontalHeader()->setDefaultSectionSize(160);
    pTable->horizontalHeader()->setStretchLastSection(true);
    // Tab moves the focus out of the table instead of from cell to cell.
    pTable->setTabKeyNavigation(false);
    return pTable;
}

QWidget *BrowsePage::makeContactsTab()
{
    auto *pTab = new QWidget;
    pTab->setAccessibleName(tr("Contacts"));
    const SearchBar bar = makeSearchBar(m_pContactProxy, tr("contacts"), tr("Show deleted"), false);
    m_pContactList = new QListView;
    m_pContactList->setObjectName(QStringLiteral("contactList"));
    m_pContactList->setAccessibleName(tr("Contacts"));
    m_pContactList->setModel(m_pContactProxy);
    // Uniform item sizes and a single layout pass keep a long contact list quick to lay out.
    m_pContactList->setUniformItemSizes(true);
    m_pContactList->setLayoutMode(QListView::SinglePass);
    m_pContactDetails = new ContactDetailsPane;
    m_pContactDetails->setObjectName(QStringLiteral("contactDetails"));
    // A view's selection model exists only after setModel, so this connect has to follow it.
    connect(m_pContactList->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &BrowsePage::contactChanged);
    auto *pSplitter = new QSplitter(Qt::Horizontal);
    pSplitter->addWidget(m_pContactList);
    pSplitter->addWidget(m_pContactDetails);
    // Extra width goes to the details pane rather than the list.
    pSplitter->setStretchFactor(1, 2);
    auto *pLayout = new QVBoxLayout(pTab);
    pLayout->addWidget(bar.pWidget);
    pLayout->addWidget(pSplitter, 1);
    return pTab;
}

QWidget *BrowsePage::makeNotesTab()
{
    auto *pTab = new QWidget;
    pTab->setAccessibleName(tr("Notes"));
    const SearchBar bar = makeSearchBar(m_pNoteProxy, tr("notes"), tr("Show deleted"), false);
    m_pNoteTable = makeTable(m_pNoteProxy, QStringLiteral("noteTable"));
    m_pNoteTable->setAccessibleName(tr("Notes"));
    // As for the contact list, this connect needs the model set first.
    connect(m_pNoteTable->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &BrowsePage::noteChanged);
    m_pNoteText = new QTextBrowser;
    m_pNoteText->setObjectName(QStringLiteral("noteText"));
    m_pNoteText->setAccessibleName(tr("Note text"));
    m_pAttachmentTable = new QTableView;
    m_pAttachmentTable->setObjectName(QStringLiteral("attachmentTable"));
    m_pAttachmentTable->setAccessibleName(tr("Attachments of the note"));
    m_pAttachmentTable->setModel(m_pAttachmentModel);
    m_pAttachmentTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_pAttachmentTable->verticalHeader()->setVisible(false);
    nameCornerButton(m_pAttachmentTable);
    m_pAttachmentTable->horizontalHeader()->setStretchLastSection(true);
    m_pAttachmentTable->setTabKeyNavigation(false);
    m_pAttachmentTable->setToolTip(tr("Double-click or press Enter to open the file"));
    // activated fires on double-click or Enter, which the tooltip names.
    connect(m_pAttachmentTable, &QAbstractItemView::activated, this, &BrowsePage::openAttachment);
    auto *pRight = new QSplitter(Qt::Vertical);
    pRight->addWidget(m_pNoteText);
    pRight->addWidget(m_pAttachmentTable);
    pRight->setStretchFactor(0, 3);
    auto *pSplitter = new QSplitter(Qt::Horizontal);
    pSplitter->addWidget(m_pNoteTable);
    pSplitter->addWidget(pRight);
    auto *pLayout = new QVBoxLayout(pTab);
    pLayout->addWidget(bar.pWidget);
    pLayout->addWidget(pSplitter, 1);
    return pTab;
}

QWidget *BrowsePage::makeTableTab(BrowseFilterProxy *pProxy, const QString &strWhat,
                                  const QString &strName)
{
    auto *pTab = new QWidget;
    pTab->setAccessibleName(strWhat);
    const SearchBar bar = makeSearchBar(pProxy, strWhat, tr("Show deleted"), false);
    QTableView *pTable = makeTable(pProxy, strName + QStringLiteral("Table"));
    pTable->setAccessibleName(strWhat);
    auto *pLayout = new QVBoxLayout(pTab);
    pLayout->addWidget(bar.pWidget);
    pLayout->addWidget(pTable, 1);
    return pTab;
}

QWidget *BrowsePage::makePhotosTab()
{
    auto *pTab = new QWidget;
    pTab->setAccessibleName(tr("Photos"));
    // Photos pass bDeletedOnly: the box reads Recently Deleted and narrows the grid to deleted
    // photos instead of hiding them.
    const SearchBar bar = makeSearchBar(m_pPhotoProxy, tr("photos"), tr("Recently Deleted"), true);
    m_pRecentlyDeleted = bar.pDeleted;
    m_pAlbumBox = new QComboBox;
    m_pAlbumBox->setObjectName(QStringLiteral("albumBox"));
    m_pAlbumBox->setAccessibleName(tr("Album"));
    m_pAlbumBox->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // QOverload picks the int overload of currentIndexChanged.
    connect(m_pAlbumBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &BrowsePage::applyAlbum);
    // Filled now while the photo model is still empty, so the box holds only All Photos.
    refreshAlbums();
    // This is the QHBoxLayout built in makeSearchBar; inserting at 1 puts the album box between
    // the search field and the checkbox.
    auto *pBarLayout = qobject_cast<QHBoxLayout *>(bar.pWidget->layout());
    pBarLayout->insertWidget(1, m_pAlbumBox);

    m_pPhotoGrid = new PhotoGridView;
    m_pPhotoGrid->setObjectName(QStringLiteral("photoGrid"));
    m_pPhotoGrid->setAccessibleName(tr("Photos"));
    m_pPhotoGrid->setModel(m_pPhotoProxy);
    m_pPhotoGrid->setToolTip(tr("Double-click or press Enter to open the photo"));
    // The grid tells the photo model which rows are on screen each time they change.
    connect(m_pPhotoGrid, &PhotoGridView::visibleRowsChanged, m_pPhotoModel,
            &PhotoListModel::retainRequests);
    connect(m_pPhotoGrid, &QAbstractItemView::activated, this, &BrowsePage::openPhoto);
    m_pPhotosPendingLabel =
        new QLabel(tr("The photos are still being downloaded. They show here when the "
                      "download has ended."));
    m_pPhotosPendingLabel->setObjectName(QStringLiteral("photosPending"));
    m_pPhotosPendingLabel->setAlignment(Qt::AlignCenter);
    m_pPhotosPendingLabel->setWordWrap(true);
    m_pPhotosPendingLabel->setAccessibleName(tr("Photos status"));
    // The grid is added first, so it shows until setPhotosPending switches to the label.
    m_pPhotoStack = new QStackedWidget;
    m_pPhotoStack->setObjectName(QStringLiteral("photoStack"));
    m_pPhotoStack->addWidget(m_pPhotoGrid);
    m_pPhotoStack->addWidget(m_pPhotosPendingLabel);
    auto *pLayout = new QVBoxLayout(pTab);
    pLayout->addWidget(bar.pWidget);
    pLayout->addWidget(m_pPhotoStack, 1);
    // The focus follows the controls as they stand: search, album, Recently Deleted, grid.
    setTabOrder(bar.pSearch, m_pAlbumBox);
    setTabOrder(m_pAlbumBox, m_pRecentlyDeleted);
    setTabOrder(m_pRecentlyDeleted, m_pPhotoGrid);
    return pTab;
}

void BrowsePage::showConverted(const MVBackup &backup)
{
    // The backup's address is kept so that showAll can tell whether the lists must be loaded
    // again.
    m_pBackup = &backup;
    // While this is false, noteChanged passes false to the attachment model.
    m_bAllShown = false;
    showSettledLists(backup);
}

void BrowsePage::showAll(const MVBackup &backup)
{
    // The lists shown after the conversion did not change since: they stay as they are, with
    // the user's selection; only what the rest of the job added is read now.
    if (m_pBackup != &backup)
        showSettledLists(backup);
    // Set after the comparison, so a showAll with no showConverted before it still loads every
    // list.
    m_pBackup = &backup;
    m_bAllShown = true;
    // Rereads the current note so its attachments load again with m_bAllShown true; with no
    // selection the note is null and the text is cleared.
    noteChanged(m_pNoteTable->currentIndex());
    showPhotos(backup);
    // The photos are in: the grid replaces the pending label.
    setPhotosPending(false);
}

void BrowsePage::clear()
{
    // Forgotten first, so nothing after this reads the old backup.
    m_pBackup = nullptr;
    m_bAllShown = false;
    // The viewer is made only on the first openPhoto, so it may not exist yet.
    if (m_pViewer)
        m_pViewer->hide();
    m_pContactModel->reset(nullptr);
    m_pNoteModel->reset(nullptr);
    m_pCalendarModel->reset(nullptr);
    m_pReminderModel->reset(nullptr);
    m_pAttachmentModel->reset(nullptr, false);
    m_pPhotoModel->reset(nullptr);
    m_pContactDetails->showContact(nullptr);
    m_pNoteText->clear();
    refreshAlbums();
}

void BrowsePage::setPhotosPending(bool bPending)
{
    // The cast gives both branches the type QWidget *, since the label and the grid differ in
    // type.
    m_pPhotoStack->setCurrentWidget(bPending ? static_cast<QWidget *>(m_pPhotosPendingLabel)
                                             : m_pPhotoGrid);
}

void BrowsePage::showSettledLists(const MVBackup &backup)
{
    // Each model gets the backup's list for its category.
    m_pContactModel->reset(backup.getContact());
    m_pNoteModel->reset(backup.getNote());
    m_pCalendarModel->reset(backup.getCalendar());
    m_pReminderModel->reset(backup.getReminder());
    // A reset drops the selection, so the attachments, the contact pane and the note text are
    // emptied to match.
    m_pAttachmentModel->reset(nullptr, false);
    m_pContactDetails->showContact(nullptr);
    m_pNoteText->clear();
    // Photos come with showAll(): until then the list is still being filled.
    m_pPhotoModel->reset(nullptr);
    refreshAlbums();
}

void BrowsePage::showPhotos(const MVBackup &backup)
{
    m_pPhotoModel->reset(backup.getCamareRoll());
    refreshAlbums();
}

void BrowsePage::refreshAlbums()
{
    // Index 0 is All Photos; only a real album is remembered, by its text, so it can be chosen
    // again after the box is refilled.
    const QString strCurrent =
        m_pAlbumBox->currentIndex() > 0 ? m_pAlbumBox->currentText() : QString();
    // Signals are blocked while the box is rebuilt, so applyAlbum runs once at the end and not for
    // every item added.
    const QSignalBlocker blocker(m_pAlbumBox);
    m_pAlbumBox->clear();
    m_pAlbumBox->addItem(tr("All Photos"));
    const QStringList listAlbums = m_pPhotoModel->albums();
    for (const QString &strAlbum : listAlbums)
        m_pAlbumBox->addItem(strAlbum, strAlbum);
    // With Travel chosen and gone after a reset, findData gives -1 and the box falls back to All
    // Photos at 0.
    const int nIndex = strCurrent.isEmpty() ? 0 : m_pAlbumBox->findData(strCurrent);
    m_pAlbumBox->setCurrentIndex(nIndex < 0 ? 0 : nIndex);
    applyAlbum();
}

void BrowsePage::applyAlbum()
{
    const int nIndex = m_pAlbumBox->currentIndex();
    // Index 0, or -1 for an empty box, means all photos; any other index filters to that album's
    // name.
    m_pPhotoProxy->setAlbum(nIndex <= 0,
                            nIndex <= 0 ? QString() : m_pAlbumBox->itemData(nIndex).toString());
}

void BrowsePage::contactChanged(const QModelIndex &current)
{
    // Sorting and filtering change row numbers, so the proxy index is mapped to the source first.
    // The dynamic_cast gives null for an item that is not a contact, and the pane then shows
    // nothing.
    const QModelIndex source = m_pContactProxy->mapToSource(current);
    m_pContactDetails->showContact(
        dynamic_cast<const MVContactItem *>(m_pContactModel->itemAt(source.row())));
}

void BrowsePage::noteChanged(const QModelIndex &current)
{
    const QModelIndex source = m_pNoteProxy->mapToSource(current);
    const auto *pNote = dynamic_cast<const MVNoteItem *>(m_pNoteModel->itemAt(source.row()));
    // Attachments are reset even for a null note, which empties them when nothing is selected.
    m_pAttachmentModel->reset(pNote, m_bAllShown);
    if (!pNote) {
        m_pNoteText->clear();
        return;
    }
    QStringList listTexts;
    for (const MVNoteItem::NotePiece *pPiece : pNote->notePieces()) {
        // Only pieces of type 0 are used; null pieces and other types are skipped.
        if (!pPiece || pPiece->type != 0)
            continue;
        // A piece's text is preferred, its content used when the text is empty.
        listTexts << (pPiece->text.isEmpty() ? pPiece->content : pPiece->text);
    }
    // Pieces are joined with nothing between them: "Hello " and "world" give "Hello world".
    QString strText = listTexts.join(QString());
    // A note read without a body still has its summary.
    if (strText.isEmpty())
        strText = pNote->value(ItemColumns::Note::Summary);
    m_pNoteText->setPlainText(strText);
}

void BrowsePage::openAttachment(const QModelIndex &index)
{
    // An empty path means the attachment has no file; activating it then does nothing.
    const QString strPath = m_pAttachmentModel->filePathAt(index.row());
    if (!strPath.isEmpty())
        QDesktopServices::openUrl(QUrl::fromLocalFile(strPath));
}

void BrowsePage::openPhoto(const QModelIndex &index)
{
    // Mapped through the proxy, as in contactChanged.
    const QModelIndex source = m_pPhotoProxy->mapToSource(index);
    const MVFileItem *pItem = m_pPhotoModel->itemAt(source.row());
    if (!pItem)
        return;
    // One viewer serves the page, made on first use with the page as its parent and reused after
    // that.
    if (!m_pViewer)
        m_pViewer = new PhotoViewer(this);
    m_pViewer->showPhoto(pItem->filePath(), pItem->thumbnail());
    m_pViewer->show();
    // Raising and activating bring a viewer that is already open to the front for the new photo.
    m_pViewer->raise();
    m_pViewer->activateWindow();
}
