#pragma once

#include "StageThread.h"

/**
 * The conversion stage: turns the fetched contacts, notes, reminders and calendar events
 * into items of the backup's lists, in that fixed order, reporting 0 to 100 through the
 * manager (contacts to 30, notes to 60, reminders to 80, calendar to 100). Returns early
 * once a report answers false. One object serves one conversion.
 *
 * Each converter reports after every record of its category; a null record in a service's
 * list gives no item but still counts toward that converter's progress.
 */
class icloudTypeDataSwitchThread : public StageThread
{
    Q_OBJECT

public:
    explicit icloudTypeDataSwitchThread(QObject *parent);
    ~icloudTypeDataSwitchThread() override;

    /** Called before start(); the thread keeps its own copy of the category set. */
    void setSwitchData(CloudData *pCloudData, MVBackup *pBackup, QSet<int> setTypes);

protected:
    void run() override;

private:
    void switchContacts();
    void switchNotes();
    void switchReminders();
    void switchCalendar();
};
