#pragma once

namespace cloud
{
/**
 * What an account holds, counted from its raw data without parsing it, so that a host can
 * set what was recovered against it and every loss shows. -1: not counted (a type not
 * asked for, or one the source cannot count); kNotServed: the source does not serve the type
 * at all (photos over CardDAV), which is no loss.
 */
struct RecordCount {
    static constexpr long long kNotServed = -2;

    long long nContacts = -1;        // cards
    long long nEvents = -1;          // calendar events
    long long nReminders = -1;       // to-dos
    long long nNotes = -1;           // notes
    long long nNoteAttachments = -1; // attachment marks in the notes' texts
    long long nPhotoFiles = -1;      // photo and video files, each once
    long long nAlbumEntries = -1;    // photos listed by albums, one per album entry
};
} // namespace cloud
