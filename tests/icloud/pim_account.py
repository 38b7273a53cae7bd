#!/usr/bin/env python3
"""An iCloud account with every category but photos for the stand-in (icloud_standin.py), to
recover end to end through icloud-recover: the Reminders zone of reminders_account.py, a Notes
zone (notes in two folders, one in Recently Deleted, a locked one, bodies compressed as gzip,
zlib and not at all), an empty photo library, contacts (one in a group) and calendar events
on the web services, and old-style reminders on the calendar service (one new, one CloudKit
holds too, a placeholder).

    pim_account.py FOLDER

FOLDER receives config.json and expect.json: {"account": {...}, "counts": {"contacts",
"notes", "reminders", "calendar"}, "notes": [{"title", "text", "deleted"}], "contacts":
[first names], "groups": {first name: [group names]}, "events": [titles], "reminders":
[titles]}. Standard library only.
"""

import base64
import gzip
import json
import os
import sys
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import reminders_account  # noqa: E402
from reminders_account import length_delimited, uint  # noqa: E402


def note_body(text, compression):
    """NoteStoreProto{2 Document{2 version, 3 Note{2 note_text, 5 attribute runs}}}."""
    utf16 = len(text.encode("utf-16-le")) // 2
    note = uint(1, 0) + length_delimited(2, text.encode("utf-8")) + \
        length_delimited(5, uint(1, utf16))
    data = length_delimited(2, uint(2, 0) + length_delimited(3, note))
    if compression == "gzip":
        return gzip.compress(data, mtime=0)
    if compression == "zlib":
        return zlib.compress(data)
    return data


def b64(data):
    return base64.b64encode(data).decode("ascii")


def encrypted(data):
    return {"type": "ENCRYPTED_BYTES", "value": b64(data)}


def ref(name):
    return {"type": "REFERENCE", "value": {"recordName": name, "action": "NONE"}}


def record(name, kind, fields):
    return {"recordName": name, "recordType": kind, "fields": fields,
            "created": {"timestamp": 1700000000000}, "modified": {"timestamp": 1700000500000}}


def date_array(year, month, day, hour, minute):
    return [int("%04d%02d%02d" % (year, month, day)), year, month, day, hour, minute,
            hour * 60 + minute]


# The old-style reminders on the calendar service: one only there, one CloudKit holds too
# (the same id), and iCloud's placeholder in a list it upgraded.
LEGACY_NEW = ["Call the plumber"]


def legacy_reminders():
    return {
        "Collections": [{"guid": "L-HOUSE", "title": "Household", "ctag": "c-1"},
                        {"guid": "L-WORK", "title": "Work", "ctag": "c-2"},
                        {"guid": "L-UP", "title": "Upgraded", "ctag": "c-3"}],
        "Reminders": [
            {"guid": "R-PLUMBER", "pGuid": "L-HOUSE", "title": LEGACY_NEW[0],
             "description": "before Friday", "dueDate": date_array(2024, 5, 6, 8, 0),
             "priority": 1},
            {"guid": "slides", "pGuid": "L-WORK", "title": "Slides (before upgrade)"},
            {"guid": "P-1", "pGuid": "L-UP", "title": "Where are my reminders?",
             "description": "The creator of this list has upgraded these reminders."}]}


def build(folder):
    config, reminders = reminders_account.build(os.path.join(folder, "reminders"))
    notes = [("note-1", "Shopping", "DefaultFolder-CloudKit", "Eggs\nFlour \u00e9t\u00e9 \U0001F370",
              "gzip", False),
             ("note-2", "Plans", "folder-work", "Q3: ship it", "zlib", False),
             ("note-3", "Old draft", "TrashFolder-CloudKit", "gone but wanted", "none", True)]
    records = [record("DefaultFolder-CloudKit", "Folder",
                      {"TitleEncrypted": encrypted(b"Notes")}),
               record("TrashFolder-CloudKit", "Folder",
                      {"TitleEncrypted": encrypted(b"Recently Deleted")}),
               record("folder-work", "Folder", {"TitleEncrypted": encrypted(b"Work")})]
    for name, title, folder_name, text, compression, _ in notes:
        records.append(record(name, "Note", {
            "TitleEncrypted": encrypted(title.encode("utf-8")),
            "TextDataEncrypted": encrypted(note_body(text, compression)),
            "Folder": ref(folder_name),
            "Deleted": {"type": "INT64", "value": 0},
            "CreationDate": {"type": "TIMESTAMP", "value": 1690000000000},
            "ModificationDate": {"type": "TIMESTAMP", "value": 1695000000000}}))
    # A locked note: its text cannot be read, it is kept and named.
    records.append(record("note-locked", "PasswordProtectedNote", {
        "TitleEncrypted": encrypted(b"Bank codes"), "Folder": ref("DefaultFolder-CloudKit")}))

    contacts = [{"contactId": "C-ANNA", "firstName": "Anna", "lastName": "Berg",
                 "phones": [{"label": "MOBILE", "field": "+49 170 1234567"}]},
                {"contactId": "C-BEN", "firstName": "Ben", "lastName": "Okafor",
                 "emailAddresses": [{"label": "HOME", "field": "ben@example.com"}]},
                {"contactId": "C-CHLOE", "firstName": "Chlo\u00e9", "companyName": "Atelier"}]
    events = [{"guid": "E-1", "pGuid": "home", "title": "Dentist", "tz": "Europe/Berlin",
               "allDay": False, "startDate": date_array(2024, 3, 4, 9, 30),
               "endDate": date_array(2024, 3, 4, 10, 0)},
              {"guid": "E-2", "pGuid": "home", "title": "Summer trip", "tz": "UTC",
               "allDay": True, "startDate": date_array(2024, 7, 1, 0, 0),
               "endDate": date_array(2024, 7, 8, 0, 0)}]
    config["zones"] += [
        {"container": "com.apple.notes", "zoneName": "Notes", "records": records},
        {"container": "com.apple.photos.cloud", "zoneName": "PrimarySync", "records": []}]
    config["webpim"] = {
        "contacts": contacts,
        "groups": [{"groupId": "G1", "name": "Climbing", "contactIds": ["C-BEN"]}],
        "collections": [{"guid": "home", "title": "Home"}],
        "events": events,
        "legacyReminders": legacy_reminders()}
    expect = {
        "account": reminders["account"],
        "counts": {"contacts": len(contacts), "notes": len(notes) + 1,
                   "reminders": len(reminders["reminders"]) + len(LEGACY_NEW),
                   "calendar": len(events)},
        "notes": [{"title": n[1], "text": n[3], "deleted": n[5]} for n in notes],
        "contacts": [c["firstName"] for c in contacts],
        "groups": {"Ben": ["Climbing"]},
        "events": [e["title"] for e in events],
        "reminders": [r["title"] for r in reminders["reminders"] if r["title"]] + LEGACY_NEW}
    with open(os.path.join(folder, "config.json"), "w", encoding="utf-8") as file:
        json.dump(config, file, indent=1, sort_keys=True)
    with open(os.path.join(folder, "expect.json"), "w", encoding="utf-8") as file:
        json.dump(expect, file, indent=1, sort_keys=True, ensure_ascii=False)
    return config, expect


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    build(sys.argv[1])
