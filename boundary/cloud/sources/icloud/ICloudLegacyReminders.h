#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <memory>

class ReminderService;

namespace cloud
{
class AppleHttp;
class ICloudWebJson;
class SourceContext;
struct ICloudSession;

/**
 * The reminders an account still keeps the old way (lists never upgraded), read from the
 * web service's rd/startup (the "reminders" host the login names, else the calendar one): its
 * collections are the lists, its reminders each a reminder with a VTODO of every key Apple gives
 * (UID = Apple's guid, unknown keys as X-ICLOUD-<KEY>).
 *
 * Meant to run after ICloudReminders has filled the same service: a list joins the one of
 * the same title already there, and a reminder already delivered from CloudKit is not
 * delivered again. Already delivered means: the same id (Apple's guid, with or without
 * CloudKit's "Reminder/" prefix), or else the same list title, title and due date, each
 * delivered reminder standing for at most one old-style one, so that two old-style
 * reminders alike in those three are never both taken for one upgraded reminder.
 *
 * iCloud's upgrade placeholders ("Where are my reminders?") are left out and named once.
 */
class ICloudLegacyReminders
{
public:
    /** @p http and @p session must outlive the object. */
    ICloudLegacyReminders(AppleHttp &http, const ICloudSession &session);
    ~ICloudLegacyReminders();

    /** Appends the old-style reminders that @p service does not hold yet. Failures through
     *  @p context (an ended session by name); false when rd/startup could not be read or
     *  the work was stopped. An account whose login names no calendar service holds none:
     *  true, nothing added. Leaves the context's progress alone (the CloudKit reading owns
     *  it). */
    bool fetch(ReminderService &service, SourceContext &context);
    /** How many old-style reminders there are, placeholders left out, and those already
     *  in @p pDelivered (when given) left out too. False, with why in @p pWhy, when it
     *  cannot tell. */
    bool count(qint64 *pCount, QString *pWhy, const ReminderService *pDelivered = nullptr);

    /** How many reminders the last fetch added, and how many it left out as already there. */
    int added() const { return m_nAdded; }
    int duplicates() const { return m_nDuplicates; }

private:
    enum Read { Ok, NoService, Failed };

    ICloudLegacyReminders(const ICloudLegacyReminders &) = delete;
    ICloudLegacyReminders &operator=(const ICloudLegacyReminders &) = delete;

    Read startup(QJsonObject *pAnswer, QString *pWhy, bool *pStopped);
    /** Adds to @p service (null: only counts) what it lacks; returns how many. */
    int merge(const QJsonObject &answer, ReminderService *pService,
              const ReminderService &delivered, SourceContext *pContext);

    std::unique_ptr<ICloudWebJson> m_pWeb;
    int m_nAdded = 0;
    int m_nDuplicates = 0;
};
} // namespace cloud
