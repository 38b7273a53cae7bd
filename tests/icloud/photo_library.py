#!/usr/bin/env python3
"""A deterministic iCloud Photos library for the stand-in (icloud_standin.py): writes the
stand-in's configuration, the files its records serve, and an "expect" file naming every
file a recovery must deliver.

    photo_library.py FOLDER

FOLDER receives config.json (an account, the PrimarySync zone, a Shared Library zone),
expect.json and the files. The library holds a few dozen photos covering the edges of
Apple's records: file names as base64 STRING, as ENCRYPTED_BYTES, absent (made from the
master's record name), non-ASCII, with "/", not base64 at all; an unknown file type; a
missing download link; a RAW+JPEG pair; a Live Photo; an edited photo; hidden, favourite,
deleted (with its expunge date); a video, a burst, a screenshot, a panorama; three albums,
one of them in a folder, a deleted album, and a photo in two albums; and a Shared Library
zone with two photos.

expect.json: {"account": {...}, "files": [{"name", "zone", "albums", "mediaKind",
"hidden", "favorite", "deleted", "size", "sha256"}], "assets": N} -- "name" is the name the
listing gives the file (before an output folder makes it unique), "albums" every album
that lists it ("All Photos", the user's, "Recently Deleted"), "assets" what Apple's counts
say. Standard library only; the same folder always gets the same bytes.
"""

import base64
import hashlib
import json
import os
import struct
import sys
import zlib

# A 16x12 baseline JPEG (made once with Qt), the body of every JPEG file here.
TINY_JPEG = base64.b64decode("/9j/4AAQSkZJRgABAQEAZABkAAD/2wBDABALDA4MChAODQ4SERATGCgaGBYWGDEjJR0oOjM9PDkzODdASFxOQERXRTc4UG1RV19iZ2hnPk1xeXBkeFxlZ2P/2wBDARESEhgVGC8aGi9jQjhCY2NjY2NjY2NjY2NjY2NjY2NjY2NjY2NjY2NjY2NjY2NjY2NjY2NjY2NjY2NjY2NjY2P/wAARCAAMABADASIAAhEBAxEB/8QAHwAAAQUBAQEBAQEAAAAAAAAAAAECAwQFBgcICQoL/8QAtRAAAgEDAwIEAwUFBAQAAAF9AQIDAAQRBRIhMUEGE1FhByJxFDKBkaEII0KxwRVS0fAkM2JyggkKFhcYGRolJicoKSo0NTY3ODk6Q0RFRkdISUpTVFVWV1hZWmNkZWZnaGlqc3R1dnd4eXqDhIWGh4iJipKTlJWWl5iZmqKjpKWmp6ipqrKztLW2t7i5usLDxMXGx8jJytLT1NXW19jZ2uHi4+Tl5ufo6erx8vP09fb3+Pn6/8QAHwEAAwEBAQEBAQEBAQAAAAAAAAECAwQFBgcICQoL/8QAtREAAgECBAQDBAcFBAQAAQJ3AAECAxEEBSExBhJBUQdhcRMiMoEIFEKRobHBCSMzUvAVYnLRChYkNOEl8RcYGRomJygpKjU2Nzg5OkNERUZHSElKU1RVVldYWVpjZGVmZ2hpanN0dXZ3eHl6goOEhYaHiImKkpOUlZaXmJmaoqOkpaanqKmqsrO0tba3uLm6wsPExcbHyMnK0tPU1dbX2Nna4uPk5ebn6Onq8vP09fb3+Pn6/9oADAMBAAIRAxEAPwDDt9N6fLWnb6b0+WtW3gj44rTt4I+OKKuLkRl+Nlof/9k=")

ACCOUNT = {"accountName": "photos@example.com", "password": "lens cap 42",
           "salt": base64.b64encode(b"photo-salt-16-by").decode(), "iterations": 1000,
           "protocol": "s2k", "hsa2": False}
CONTAINER = "com.apple.photos.cloud"
SHARED_ZONE = "SharedSync-5C1E2D3A-0B4F-4E6A-9C7D-8E9F0A1B2C3D"
BASE_MS = 1672574400000  # 2023-01-01 12:00 UTC
DAY_MS = 86400000


def b64(data):
    return base64.b64encode(data).decode("ascii")


def jpeg(tag):
    """A valid JPEG whose bytes are its own: a comment segment after the start marker."""
    text = tag.encode("utf-8")
    return TINY_JPEG[:2] + b"\xff\xfe" + struct.pack(">H", len(text) + 2) + text + TINY_JPEG[2:]


def png(tag):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(
            ">I", zlib.crc32(kind + data) & 0xffffffff)
    header = struct.pack(">IIBBBBB", 2, 2, 8, 2, 0, 0, 0)
    pixels = zlib.compress(b"\x00\x10\x20\x30\x40\x50\x60" * 2)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"tEXt", b"Comment\x00" + tag.encode("utf-8")) + chunk(b"IDAT", pixels) +
            chunk(b"IEND", b""))


def isobmff(brand, tag):
    """MOV- or HEIC-like bytes: an ftyp box and a free box holding the tag."""
    ftyp = brand + b"\x00\x00\x00\x00" + brand
    body = ("%s %s" % (brand.decode(), tag)).encode("utf-8") * 8
    return (struct.pack(">I", 8 + len(ftyp)) + b"ftyp" + ftyp +
            struct.pack(">I", 8 + len(body)) + b"free" + body)


def dng(tag):
    return b"II*\x00\x08\x00\x00\x00" + ("raw " + tag).encode("utf-8") * 16


BYTES_OF = {"public.jpeg": jpeg, "public.png": png, "com.adobe.raw-image": dng,
            "public.heic": lambda t: isobmff(b"heic", t),
            "com.apple.quicktime-movie": lambda t: isobmff(b"qt  ", t)}


def field(kind, value):
    return {"type": kind, "value": value}


class Library:
    def __init__(self, folder):
        self.folder = folder
        self.zones = {}
        self.files = []
        self.master_of = {}

    def write(self, name, data):
        with open(os.path.join(self.folder, name), "wb") as file:
            file.write(data)
        return name

    def zone(self, name):
        if name not in self.zones:
            self.zones[name] = {"container": CONTAINER, "zoneName": name, "records": [],
                                "indexes": {}}
        return self.zones[name]

    def index(self, zone, index):
        return self.zone(zone)["indexes"].setdefault(index, [])

    def resource(self, fields, kind, uti, data_name, width=16, height=12, no_link=False):
        value = {"file": data_name}
        if no_link:
            value["noLink"] = True
        fields["res%sRes" % kind] = field("ASSETID", value)
        fields["res%sFileType" % kind] = field("STRING", uti)
        fields["res%sWidth" % kind] = field("INT64", width)
        fields["res%sHeight" % kind] = field("INT64", height)

    def photo(self, n, name, uti="public.jpeg", zone="PrimarySync", name_field="STRING",
              name_value=None, item_type=True, master_name=None, albums=(), hidden=False,
              favorite=False, deleted=False, live=False, alt=None, edited=False, burst=False,
              subtype=None, no_link=False, delivered=None, kinds=None):
        """One asset + master. @delivered: the names the listing gives its files."""
        master = master_name or "M%04d-%s" % (n, hashlib.sha1(str(n).encode()).hexdigest()[:20])
        asset = "A%04d-%s" % (n, hashlib.sha1(("a%d" % n).encode()).hexdigest()[:20])
        tag = "%s/%s" % (zone, asset)
        data = BYTES_OF.get(uti, lambda t: (b"unknown type " + t.encode()) * 4)(tag)
        stored = self.write("orig-%04d-%s.bin" % (n, zone[:6]), data)
        fields = {}
        if name_field == "STRING":
            fields["filenameEnc"] = field("STRING", name_value if name_value is not None
                                          else b64(name.encode("utf-8")))
        elif name_field == "ENCRYPTED_BYTES":
            fields["filenameEnc"] = field("ENCRYPTED_BYTES", b64(name.encode("utf-8")))
        if item_type:
            fields["itemType"] = field("STRING", uti)
        self.resource(fields, "Original", uti if item_type else None, stored, no_link=no_link)
        if not item_type:
            del fields["resOriginalFileType"]
        thumb = self.write("thumb-%04d-%s.jpg" % (n, zone[:6]), jpeg("thumb " + tag))
        self.resource(fields, "JPEGThumb", "public.jpeg", thumb, 16, 12)
        self.resource(fields, "JPEGMed", "public.jpeg",
                      self.write("med-%04d-%s.jpg" % (n, zone[:6]), jpeg("med " + tag)), 32, 24)
        outputs = [(delivered or name, data, (kinds or [""])[0])]
        if live:
            video = isobmff(b"qt  ", "live " + tag)
            self.resource(fields, "OriginalVidCompl", "com.apple.quicktime-movie",
                          self.write("live-%04d.bin" % n, video))
            outputs.append((os.path.splitext(name)[0] + ".MOV", video, "live-photo-video"))
        if alt:
            alt_data = dng("alt " + tag)
            self.resource(fields, "OriginalAlt", "com.adobe.raw-image",
                          self.write("alt-%04d.bin" % n, alt_data))
            outputs.append((alt, alt_data, "raw"))
        master_record = {"recordName": master, "recordType": "CPLMaster", "fields": fields}
        date = BASE_MS + n * DAY_MS
        afields = {"masterRef": field("REFERENCE", {"recordName": master, "action": "NONE"}),
                   "assetDate": field("TIMESTAMP", date),
                   "addedDate": field("TIMESTAMP", date + 3600000),
                   "isFavorite": field("INT64", 1 if favorite else 0),
                   "isHidden": field("INT64", 1 if hidden else 0)}
        if deleted:
            afields["isDeleted"] = field("INT64", 1)
            afields["dateExpunged"] = field("TIMESTAMP", BASE_MS + 400 * DAY_MS)
        if burst:
            afields["burstId"] = field("STRING", "BURST-%04d" % n)
        if subtype is not None:
            afields["assetSubtype"] = field("INT64", subtype)
        if edited:
            afields["adjustmentType"] = field("STRING", "com.apple.photo")
            edit = jpeg("edit " + tag)
            self.resource(afields, "JPEGFull", "public.jpeg", self.write("edit-%04d.bin" % n, edit))
            outputs.append((os.path.splitext(name)[0] + " (edited).JPG", edit, "edited"))
        else:
            afields["adjustmentType"] = field("STRING", None)
        asset_record = {"recordName": asset, "recordType": "CPLAsset", "fields": afields}
        self.zone(zone)["records"].extend([master_record, asset_record])
        self.master_of[asset] = master
        if deleted:
            view = "CPLAssetAndMasterDeletedByExpungedDate"
        elif hidden:
            view = "CPLAssetAndMasterHiddenByAssetDate"
        else:
            view = "CPLAssetAndMasterByAssetDateWithoutHiddenOrDeleted"
        self.index(zone, view).extend([asset, master])
        for album in albums:
            album["members"].append(asset)
        album_titles = ["Recently Deleted"] if deleted else ["All Photos"] + [
            a["title"] for a in albums]
        for out_name, out_data, kind in outputs:
            if kinds and out_name == outputs[0][0]:
                kind = kinds[0]
            self.files.append({"name": out_name, "zone": zone, "albums": album_titles,
                               "mediaKind": kind, "hidden": hidden, "favorite": favorite,
                               "deleted": deleted, "size": len(out_data),
                               "sha256": hashlib.sha256(out_data).hexdigest(),
                               "asset": asset})
        return asset

    def album(self, record_name, title, position, album_type=0, parent=None, deleted=False,
              path=None):
        fields = {"albumNameEnc": field("ENCRYPTED_BYTES", b64(title.encode("utf-8"))),
                  "albumType": field("INT64", album_type), "position": field("INT64", position),
                  "sortAscending": field("INT64", 1), "sortType": field("INT64", 0)}
        if parent:
            fields["parentId"] = field("STRING", parent)
        if deleted:
            fields["isDeleted"] = field("INT64", 1)
        self.zone("PrimarySync")["records"].append(
            {"recordName": record_name, "recordType": "CPLAlbum", "fields": fields})
        self.index("PrimarySync", "CPLAlbumByPositionLive").append(record_name)
        return {"record": record_name, "title": path or title, "members": []}

    def relations(self, album, pairs=False):
        """The album's relation records; its contents index lists them, or with @pairs the
        asset + master pairs (the two shapes the open clients read this index in)."""
        key = "CPLContainerRelationLiveByAssetDate:%s" % album["record"]
        names = []
        for asset in album["members"]:
            name = "%s-IN-%s" % (asset, album["record"])
            self.zone("PrimarySync")["records"].append(
                {"recordName": name, "recordType": "CPLContainerRelation", "fields": {
                    "containerId": field("STRING", album["record"]),
                    "itemId": field("STRING", asset), "isKeyAsset": field("INT64", 0)}})
            names.extend([asset, self.master_of[asset]] if pairs else [name])
        self.zone("PrimarySync")["indexes"][key] = names


def build(folder):
    os.makedirs(folder, exist_ok=True)
    lib = Library(folder)
    lib.album("----Root-Folder----", "", 0, album_type=3)
    trips = lib.album("ALB-TRIPS-0001", "Trips", 10, parent="----Root-Folder----")
    family = lib.album("ALB-FAMILY-002", "Family", 20, parent="----Root-Folder----")
    lib.album("FLD-ARCHIVE-03", "Archive", 30, album_type=3, parent="----Root-Folder----")
    old = lib.album("ALB-OLD-000004", "Old", 40, parent="FLD-ARCHIVE-03", path="Archive/Old")
    lib.album("ALB-GONE-00005", "Gone", 50, parent="----Root-Folder----", deleted=True)

    lib.photo(1, "IMG_0001.JPG", favorite=True, albums=[trips])
    lib.photo(2, "IMG_0002.HEIC", uti="public.heic", name_field="ENCRYPTED_BYTES", albums=[old])
    lib.photo(3, None, name_field=None, master_name="Ab+cD/eF=gH1jK2lM3nO4pQ",
              delivered="Ab_cD_eF_gH1.JPG")
    lib.photo(4, "\u00c9t\u00e9 \u00e0 Z\u00fcrich \U0001F4F7.JPG")
    lib.photo(5, "holiday/beach.JPG", delivered="holiday_beach.JPG")
    lib.photo(6, "IMG_0006.JPG", name_value="IMG_0006.JPG not base64!",
              master_name="M0006-notbase64-name", delivered="M0006_notbas.JPG")
    lib.photo(7, "IMG_0007.JPG", no_link=True)
    lib.photo(8, "DOC_0008.XYZ", uti="com.example.unknown-type")
    lib.photo(9, None, name_field=None, item_type=False, master_name="M0009-no-type-at-all",
              uti="com.example.unknown-type", delivered="M0009_no_typ")
    lib.photo(10, "IMG_0010.JPG", alt="IMG_0010.DNG")
    lib.photo(11, "IMG_0011.HEIC", uti="public.heic", live=True, albums=[trips],
              kinds=["live-photo"])
    lib.photo(12, "IMG_0012.JPG", edited=True, albums=[family])
    lib.photo(13, "IMG_0013.JPG", hidden=True, albums=[family])
    lib.photo(14, "IMG_0014.JPG", deleted=True)
    lib.photo(15, "MOV_0015.MOV", uti="com.apple.quicktime-movie", albums=[old],
              kinds=["video"])
    lib.photo(16, "IMG_0016.JPG", burst=True, kinds=["burst"])
    lib.photo(17, "IMG_0017.PNG", uti="public.png", subtype=4, kinds=["screenshot"])
    lib.photo(18, "IMG_0018.JPG", subtype=1, kinds=["panorama"])
    lib.photo(19, "IMG_0019.JPG", albums=[trips, family])
    for n in range(20, 36):
        lib.photo(n, "IMG_%04d.JPG" % n, favorite=(n % 7 == 0),
                  albums=[trips] if n % 5 == 0 else [])
    lib.photo(1, "IMG_S001.JPG", zone=SHARED_ZONE)
    lib.photo(2, "IMG_S002.HEIC", uti="public.heic", zone=SHARED_ZONE)
    lib.relations(trips)
    lib.relations(family)
    lib.relations(old, pairs=True)

    config = {"accounts": [ACCOUNT], "zones": list(lib.zones.values())}
    assets = sum(1 for z in lib.zones.values() for r in z["records"]
                 if r["recordType"] == "CPLAsset")
    expect = {"account": {"appleId": ACCOUNT["accountName"], "password": ACCOUNT["password"]},
              "assets": assets, "files": lib.files}
    with open(os.path.join(folder, "config.json"), "w", encoding="utf-8") as file:
        json.dump(config, file, indent=1, sort_keys=True)
    with open(os.path.join(folder, "expect.json"), "w", encoding="utf-8") as file:
        json.dump(expect, file, indent=1, sort_keys=True, ensure_ascii=False)
    return config, expect


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    build(sys.argv[1])
