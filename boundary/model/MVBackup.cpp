#include "MVBackup.h"

#include "MVContactData.h"
#include "MVData.h"

MVBackup::MVBackup()
    : m_pContacts(std::make_unique<MVContactData>()), m_pNotes(std::make_unique<MVData>()),
      m_pReminders(std::make_unique<MVData>()), m_pCalendar(std::make_unique<MVData>()),
      m_pNoteAttachments(std::make_unique<MVData>()), m_pCameraRoll(std::make_unique<MVData>())
{
}

MVBackup::~MVBackup() = default;

MVData *MVBackup::getContact() const
{
    return m_pContacts.get();
}
MVData *MVBackup::getNote() const
{
    return m_pNotes.get();
}
MVData *MVBackup::getReminder() const
{
    return m_pReminders.get();
}
MVData *MVBackup::getCalendar() const
{
    return m_pCalendar.get();
}
MVData *MVBackup::getNoteAttachment() const
{
    return m_pNoteAttachments.get();
}
MVData *MVBackup::getCamareRoll() const
{
    return m_pCameraRoll.get();
}
