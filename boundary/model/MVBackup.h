#pragma once

#include "model_export.h"

#include <memory>

class MVData;
class MVContactData;

/**
 * One recovered backup: a list per category. The lists live as long as the backup;
 * the getters never return null.
 */
class MODEL_EXPORT MVBackup
{
public:
    MVBackup();
    ~MVBackup();

    /** The contact list; an MVContactData. */
    MVData *getContact() const;
    MVData *getNote() const;
    MVData *getReminder() const;
    MVData *getCalendar() const;
    MVData *getNoteAttachment() const;
    MVData *getCamareRoll() const;

private:
    MVBackup(const MVBackup &) = delete;
    MVBackup &operator=(const MVBackup &) = delete;

    std::unique_ptr<MVContactData> m_pContacts;
    std::unique_ptr<MVData> m_pNotes;
    std::unique_ptr<MVData> m_pReminders;
    std::unique_ptr<MVData> m_pCalendar;
    std::unique_ptr<MVData> m_pNoteAttachments;
    std::unique_ptr<MVData> m_pCameraRoll;
};
