#!/usr/bin/env python3
"""A deterministic iCloud Reminders zone for the stand-in (icloud_standin.py): writes the
stand-in's configuration and an "expect" file naming every reminder a recovery must deliver.

    reminders_account.py FOLDER

FOLDER receives config.json (an account and the zone Reminders of container
com.apple.reminders) and expect.json. The zone holds three lists (one deleted) and reminders
covering Apple's fields: titles and notes as topotext documents (protocol-buffer wire format,
compressed with zlib, gzip or not at all, as ENCRYPTED_BYTES or as a base64 STRING), due and
start dates with a time zone, an all-day due date, priorities, flagged, completed with and
without a completion date, a deleted reminder, one in the deleted list, subtasks two levels
deep (the first without a List field of its own), one whose parent the zone does not hold,
one naming a list the zone does not hold, hashtags (as STRING and as bytes), an earlier version of a reminder replaced later
in the change order, an unreadable title and notes, and an alarm with its trigger, a recurrence
rule and an attachment (records the recovery keeps whole in their reminder's text), one of
them belonging to no reminder.

expect.json: {"account": {...}, "lists": [titles in delivery order], "reminders": [{"id",
"list", "title", "notes", "due" (ISO 8601 UTC or null), "allDay", "completed",
"completedDate", "priority", "flagged", "deleted", "parent", "tags"}] in delivery order,
"unreadable": [ids whose title and notes cannot be read], "rawNotes": the
notes field of those, as it is, "related": {reminder id: [names of its alarm, trigger,
recurrence and attachment records]}}. Standard library only.
"""

import base64
import gzip
import json
import os
import sys
import zlib

ACCOUNT = {"accountName": "reminders@example.com", "password": "to do 2024",
           "salt": base64.b64encode(b"remind-salt-16-b").decode(), "iterations": 1000,
           "protocol": "s2k", "hsa2": False}
CONTAINER = "com.apple.reminders"
ZONE = "Reminders"
BASE_MS = 1704110400000  # 2024-01-01 12:00 UTC
HOUR_MS = 3600000
# A notes field that is no base64 at all.
RAW_NOTES = "%% not base64, not a document %%"


def varint(number):
    out = bytearray()
    while True:
        byte = number & 0x7F
        number >>= 7
        if number:
            out.append(byte | 0x80)
        else:
            out.append(byte)
            return bytes(out)


def tag(field, wire):
    return varint((field << 3) | wire)


def length_delimited(field, data):
    return tag(field, 2) + varint(len(data)) + data


def uint(field, number):
    return tag(field, 0) + varint(number)


def document(text, compression="zlib"):
    """A versioned document (Document{1 serializationVersion, 2 Version{1, 2, 3 data}})
    whose version's data is a topotext String (2 string, 3 substrings), compressed."""
    utf16 = len(text.encode("utf-16-le")) // 2
    substring = length_delimited(1, uint(1, 1) + uint(2, 0)) + uint(2, utf16)
    string = length_delimited(2, text.encode("utf-8")) + length_delimited(3, substring)
    version = uint(1, 0) + uint(2, 0) + length_delimited(3, string)
    data = uint(1, 0) + length_delimited(2, version)
    if compression == "zlib":
        return zlib.compress(data)
    if compression == "gzip":
        return gzip.compress(data, mtime=0)
    return data


def b64(data):
    return base64.b64encode(data).decode("ascii")


def iso(ms):
    if ms is None:
        return None
    import datetime
    return datetime.datetime.fromtimestamp(ms / 1000, datetime.timezone.utc).strftime(
        "%Y-%m-%dT%H:%M:%SZ")


class Zone:
    def __init__(self):
        self.records = []
        self.expected = {}
        self.unreadable = []

    def hashtag(self, name, tag, reminder, as_bytes=False):
        value = {"type": "ENCRYPTED_BYTES", "value": b64(tag.encode("utf-8"))} if as_bytes \
            else {"type": "STRING", "value": tag}
        self.records.append({"recordName": name, "recordType": "Hashtag", "fields": {
            "Name": value,
            "Reminder": {"type": "REFERENCE", "value": {"recordName": reminder,
                                                        "action": "NONE"}}}})
        self.expected[reminder]["tags"] = sorted(self.expected[reminder]["tags"] + [tag])

    def list(self, name, title, deleted=False):
        fields = {"Name": {"type": "STRING", "value": title}}
        if deleted:
            fields["Deleted"] = {"type": "INT64", "value": 1}
        self.records.append({"recordName": name, "recordType": "List", "fields": fields,
                             "created": {"timestamp": BASE_MS}})

    def reminder(self, name, title, list_name=None, notes=None, due=None, start=None,
                 time_zone=None, all_day=False, completed=False, completed_at=None,
                 priority=0, flagged=False, deleted=False, parent=None, created=0,
                 compression="zlib", as_string=False, title_bytes=None, notes_raw=None,
                 delivered_list=None):
        fields = {}
        kind = "STRING" if as_string else "ENCRYPTED_BYTES"
        fields["TitleDocument"] = {"type": kind, "value": b64(
            title_bytes if title_bytes is not None else document(title, compression))}
        if notes is not None:
            fields["NotesDocument"] = {"type": kind, "value": b64(document(notes, compression))}
        if notes_raw is not None:
            fields["NotesDocument"] = {"type": "STRING", "value": notes_raw}
        if list_name:
            fields["List"] = {"type": "REFERENCE",
                              "value": {"recordName": list_name, "action": "VALIDATE"}}
        if parent:
            fields["ParentReminder"] = {"type": "REFERENCE",
                                        "value": {"recordName": parent, "action": "NONE"}}
        if due is not None:
            fields["DueDate"] = {"type": "TIMESTAMP", "value": due}
        if start is not None:
            fields["StartDate"] = {"type": "TIMESTAMP", "value": start}
        if time_zone:
            fields["TimeZone"] = {"type": "STRING", "value": time_zone}
        fields["AllDay"] = {"type": "INT64", "value": 1 if all_day else 0}
        fields["Completed"] = {"type": "INT64", "value": 1 if completed else 0}
        if completed_at is not None:
            fields["CompletionDate"] = {"type": "TIMESTAMP", "value": completed_at}
        fields["Priority"] = {"type": "INT64", "value": priority}
        fields["Flagged"] = {"type": "INT64", "value": 1 if flagged else 0}
        fields["Deleted"] = {"type": "INT64", "value": 1 if deleted else 0}
        fields["CreationDate"] = {"type": "TIMESTAMP", "value": BASE_MS + created * HOUR_MS}
        self.records.append({"recordName": name, "recordType": "Reminder", "fields": fields,
                             "created": {"timestamp": BASE_MS + created * HOUR_MS},
                             "modified": {"timestamp": BASE_MS + created * HOUR_MS}})
        self.expected[name] = {
            "id": name, "list": delivered_list, "title": title if title_bytes is None else "",
            "notes": notes or "", "due": iso(due), "allDay": all_day,
            "completed": completed or completed_at is not None,
            "completedDate": iso(completed_at), "priority": priority, "flagged": flagged,
            "deleted": deleted, "parent": parent or "", "tags": []}
        if title_bytes is not None:
            self.unreadable.append(name)


def build(folder):
    os.makedirs(folder, exist_ok=True)
    zone = Zone()
    zone.list("List/GROCERIES", "Groceries")
    zone.list("List/WORK", "Work")
    zone.list("List/OLD", "Old projects", deleted=True)
    # An earlier version, replaced later in the change order.
    zone.reminder("Reminder/BREAD", "Bread (old title)", "List/GROCERIES", created=2,
                  delivered_list="Groceries")
    zone.reminder("Reminder/MILK", "Milk", "List/GROCERIES", notes="2 litres\norganic",
                  due=BASE_MS + 21 * HOUR_MS, start=BASE_MS + 20 * HOUR_MS,
                  time_zone="Europe/Paris", priority=1, flagged=True, created=1,
                  delivered_list="Groceries")
    # A subtask without a List of its own, and its own subtask naming another list.
    zone.reminder("Reminder/MILK-DATE", "Check the date", None, parent="Reminder/MILK",
                  created=5, compression="gzip", delivered_list="Groceries")
    zone.reminder("Reminder/MILK-DATE-LABEL", "Read the label", "List/WORK",
                  parent="Reminder/MILK-DATE", created=6, compression="none",
                  delivered_list="Groceries")
    zone.reminder("Reminder/BREAD", "Bread", "List/GROCERIES", completed=True,
                  completed_at=BASE_MS + 30 * HOUR_MS, priority=5, created=2,
                  as_string=True, delivered_list="Groceries")
    zone.reminder("Reminder/SLIDES", "Pr\u00e9sentation \U0001F4CA", "List/WORK",
                  notes="Slides f\u00fcr Montag\n\u2022 Zahlen", due=BASE_MS + 48 * HOUR_MS,
                  all_day=True, priority=9, created=3, delivered_list="Work")
    zone.reminder("Reminder/REPORT", "Old report", "List/WORK", deleted=True, created=4,
                  delivered_list="Work")
    zone.reminder("Reminder/DONE", "Done without a date", "List/WORK", completed=True,
                  created=7, delivered_list="Work")
    zone.reminder("Reminder/ORPHAN-SUB", "Parent gone", "List/WORK",
                  parent="Reminder/NOT-THERE", created=8, delivered_list="Work")
    zone.reminder("Reminder/GARBLED", "", "List/WORK", created=9,
                  title_bytes=b"\x78\x9c not a document", notes_raw=RAW_NOTES,
                  delivered_list="Work")
    zone.reminder("Reminder/FORGOTTEN", "Forgotten", "List/OLD", created=10,
                  delivered_list="Old projects")
    zone.reminder("Reminder/STRAY", "Stray", "List/GONE", created=11,
                  delivered_list="Reminders without a list")
    zone.hashtag("Hashtag/H1", "weekly", "Reminder/MILK")
    zone.hashtag("Hashtag/H2", "dairy", "Reminder/MILK", as_bytes=True)
    zone.hashtag("Hashtag/H3", "b\u00fcro", "Reminder/SLIDES")
    def ref(name):
        return {"type": "REFERENCE", "value": {"recordName": name, "action": "NONE"}}
    zone.records += [
        {"recordName": "Alarm/A1", "recordType": "Alarm",
         "fields": {"Reminder": ref("Reminder/MILK"),
                    "AlarmUID": {"type": "STRING", "value": "A1-UID"},
                    "TriggerID": {"type": "STRING", "value": "T1"}}},
        {"recordName": "AlarmTrigger/T1", "recordType": "AlarmTrigger",
         "fields": {"Alarm": ref("Alarm/A1"), "Type": {"type": "STRING", "value": "Date"}}},
        {"recordName": "RecurrenceRule/RR1", "recordType": "RecurrenceRule",
         "fields": {"Reminder": ref("Reminder/MILK"),
                    "Frequency": {"type": "INT64", "value": 2},
                    "Interval": {"type": "INT64", "value": 1}}},
        {"recordName": "Attachment/AT1", "recordType": "Attachment",
         "fields": {"Reminder": ref("Reminder/SLIDES"),
                    "Type": {"type": "STRING", "value": "URL"},
                    "URL": {"type": "STRING", "value": "https://example.com/slides"}}},
        # Belongs to no reminder the zone holds.
        {"recordName": "RecurrenceRule/RR-STRAY", "recordType": "RecurrenceRule",
         "fields": {"Reminder": ref("Reminder/NOT-THERE")}},
    ]
    related = {"Reminder/MILK": ["Alarm/A1", "AlarmTrigger/T1", "RecurrenceRule/RR1"],
               "Reminder/SLIDES": ["Attachment/AT1"]}
    # Delivered as a reminder in the deleted list.
    zone.expected["Reminder/FORGOTTEN"]["deleted"] = True

    order = ["Reminder/MILK", "Reminder/MILK-DATE", "Reminder/MILK-DATE-LABEL",
             "Reminder/BREAD", "Reminder/FORGOTTEN", "Reminder/SLIDES", "Reminder/REPORT",
             "Reminder/DONE", "Reminder/ORPHAN-SUB", "Reminder/GARBLED", "Reminder/STRAY"]
    lists = ["Groceries", "Old projects", "Work", "Reminders without a list"]
    reminders = sorted((zone.expected[name] for name in order),
                       key=lambda r: (lists.index(r["list"]), order.index(r["id"])))
    config = {"accounts": [ACCOUNT], "zones": [
        {"container": CONTAINER, "zoneName": ZONE, "records": zone.records}]}
    expect = {"account": {"appleId": ACCOUNT["accountName"], "password": ACCOUNT["password"]},
              "lists": lists, "reminders": reminders, "unreadable": zone.unreadable,
              "rawNotes": RAW_NOTES, "related": related}
    with open(os.path.join(folder, "config.json"), "w", encoding="utf-8") as file:
        json.dump(config, file, indent=1, sort_keys=True)
    with open(os.path.join(folder, "expect.json"), "w", encoding="utf-8") as file:
        json.dump(expect, file, indent=1, sort_keys=True, ensure_ascii=False)
    return config, expect


def encode(text):
    """A document of @p text, base64, for a test that changes the zone at run time."""
    return b64(document(text))


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "--document":
        print(encode(sys.argv[2]))
    elif len(sys.argv) == 2:
        build(sys.argv[1])
    else:
        sys.exit(__doc__)
