#pragma once

class MVBackup;
class QWidget;

// The browse page as the window knows it: made and told through these functions, so that the
// window does not depend on the browse views' classes.

/** Makes the browse page. */
QWidget *makeBrowsePage(QWidget *pParent);
/** Contacts, notes, reminders and calendar of @p backup may be shown (photos still come). */
void browseShowConverted(QWidget *pPage, const MVBackup &backup);
/** Everything of @p backup may be shown. */
void browseShowAll(QWidget *pPage, const MVBackup &backup);
/** Forgets the backup shown: it is about to be destroyed. */
void browseClear(QWidget *pPage);
/** Whether the photos are still being downloaded. */
void browsePhotosPending(QWidget *pPage, bool bPending);
