#!/usr/bin/env python3
"""One iCloud account with every category for the stand-in (icloud_standin.py), for the window
host's tests: the photo library of photo_library.py and the contacts, calendars, reminders and
notes of pim_account.py under one Apple ID, with two-factor authentication and two trusted
phone numbers.

    desktop_account.py FOLDER

FOLDER receives config.json, expect.json and the photo library's files (the stand-in reads an
asset from the configuration's folder); pim_account.py's own output goes to FOLDER/pim.
expect.json: {"account": {"appleId", "password", "code", "phones": [obfuscated numbers]},
"counts": {"contacts", "notes", "reminders", "calendar", "photos"}, "listed": {the same
but notes}, "files": [photo_library's files, with their sha256]}. "counts" is what a recovery
delivers ("photos" the library's files); "listed" what Apple's counts say before it.
Standard library only.
"""

import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import photo_library  # noqa: E402
import pim_account  # noqa: E402

PHOTOS_CONTAINER = "com.apple.photos.cloud"


def phone(number_id, last_two):
    dots = "\u2022\u2022\u2022"
    return {"id": number_id,
            "numberWithDialCode": "+1 (%s) %s-\u2022\u2022%s" % (dots, dots, last_two),
            "pushMode": "sms",
            "obfuscatedNumber": "(%s) %s-\u2022\u2022%s" % (dots, dots, last_two),
            "lastTwoDigits": last_two}


def build(folder):
    os.makedirs(folder, exist_ok=True)
    photo_config, photo_expect = photo_library.build(folder)
    pim_config, pim_expect = pim_account.build(os.path.join(folder, "pim"))

    account = dict(pim_config["accounts"][0])
    account.update({"hsa2": True, "code": "246810",
                    "trustedPhoneNumbers": [phone(1, "17"), phone(2, "42")]})
    # The pim account's empty photo library gives way to the generated one.
    zones = [zone for zone in pim_config["zones"]
             if zone.get("container") != PHOTOS_CONTAINER] + photo_config["zones"]
    config = {"accounts": [account], "zones": zones, "webpim": pim_config["webpim"]}

    counts = dict(pim_expect["counts"])
    counts["photos"] = len(photo_expect["files"])
    # What Apple's counts say before a recovery: no count of notes at all; every old-style
    # reminder, the one CloudKit holds too among them (only the listing tells them apart);
    # photos, not their files.
    listed = {"contacts": counts["contacts"], "calendar": counts["calendar"],
              "reminders": counts["reminders"] + 1, "photos": photo_expect["assets"]}
    expect = {"account": {"appleId": account["accountName"], "password": account["password"],
                          "code": account["code"],
                          "phones": [n["obfuscatedNumber"]
                                     for n in account["trustedPhoneNumbers"]]},
              "counts": counts, "listed": listed, "files": photo_expect["files"]}
    with open(os.path.join(folder, "config.json"), "w", encoding="utf-8") as file:
        json.dump(config, file, indent=1, sort_keys=True)
    with open(os.path.join(folder, "expect.json"), "w", encoding="utf-8") as file:
        json.dump(expect, file, indent=1, sort_keys=True, ensure_ascii=False)
    return config, expect


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    build(sys.argv[1])
