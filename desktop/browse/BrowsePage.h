#pragma once

#include <QWidget>

class BrowseFilterProxy;
class ContactDetailsPane;
class ItemTableModel;
class MVBackup;
class NoteAttachmentModel;
class PhotoGridView;
class PhotoListModel;
class PhotoViewer;
class QAbstractItemView;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListView;
class QModelIndex;
class QStackedWidget;
class QTabWidget;
class QTableView;
class QTextBrowser;

/**
 * The browse page: what a run recovered, a tab per category (contacts, notes, calendar,
 * reminders, photos), each with a search field, and the photos in a grid with albums, the
 * Recently Deleted filter and a viewer for the originals. Model/view throughout: the models
 * hold pointers to the backup's items, which the backup owns.
 */
class BrowsePage : public QWidget
{
    Q_OBJECT
public:
    explicit BrowsePage(QWidget *pParent = nullptr);
    ~BrowsePage() override;

    /** Shows contacts, notes (text; attachments as far as they have files), reminders and
     *  calendar of @p backup: called when no stage writes those lists any more. Items are read
     *  through pointers: the backup outlives the page's use of it until clear(). */
    void showConverted(const MVBackup &backup);
    /** Shows everything, photos and note attachments too: called after the job ended. */
    void showAll(const MVBackup &backup);
    /** Forgets the backup (before it is destroyed). */
    void clear();
    /** Photos are still being downloaded: the photo tab says so instead of looking empty. */
    void setPhotosPending(bool bPending);

private:
    struct SearchBar {
        QLineEdit *pSearch;
        QCheckBox *pDeleted;
        QWidget *pWidget;
    };

    SearchBar makeSearchBar(BrowseFilterProxy *pProxy, const QString &strWhat,
                            const QString &strDeletedText, bool bDeletedOnly);
    static void nameCornerButton(QTableView *pTable);
    QTableView *makeTable(BrowseFilterProxy *pProxy, const QString &strName);
    QWidget *makeContactsTab();
    QWidget *makeNotesTab();
    QWidget *makeTableTab(BrowseFilterProxy *pProxy, const QString &strWhat,
                          const QString &strName);
    QWidget *makePhotosTab();

    void showSettledLists(const MVBackup &backup);
    void showPhotos(const MVBackup &backup);
    void refreshAlbums();
    void applyAlbum();
    void contactChanged(const QModelIndex &current);
    void noteChanged(const QModelIndex &current);
    void openAttachment(const QModelIndex &index);
    void openPhoto(const QModelIndex &index);

    const MVBackup *m_pBackup = nullptr;
    bool m_bAllShown = false;

    QTabWidget *m_pTabs = nullptr;
    ItemTableModel *m_pContactModel = nullptr;
    ItemTableModel *m_pNoteModel = nullptr;
    ItemTableModel *m_pCalendarModel = nullptr;
    ItemTableModel *m_pReminderModel = nullptr;
    PhotoListModel *m_pPhotoModel = nullptr;
    NoteAttachmentModel *m_pAttachmentModel = nullptr;
    BrowseFilterProxy *m_pContactProxy = nullptr;
    BrowseFilterProxy *m_pNoteProxy = nullptr;
    BrowseFilterProxy *m_pCalendarProxy = nullptr;
    BrowseFilterProxy *m_pReminderProxy = nullptr;
    BrowseFilterProxy *m_pPhotoProxy = nullptr;

    QListView *m_pContactList = nullptr;
    ContactDetailsPane *m_pContactDetails = nullptr;
    QTableView *m_pNoteTable = nullptr;
    QTextBrowser *m_pNoteText = nullptr;
    QTableView *m_pAttachmentTable = nullptr;
    QStackedWidget *m_pPhotoStack = nullptr;
    PhotoGridView *m_pPhotoGrid = nullptr;
    QLabel *m_pPhotosPendingLabel = nullptr;
    QComboBox *m_pAlbumBox = nullptr;
    QCheckBox *m_pRecentlyDeleted = nullptr;
    PhotoViewer *m_pViewer = nullptr;
};
