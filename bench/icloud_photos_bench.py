#!/usr/bin/env python3
"""The iCloud Photos benchmark: a synthetic photo library served by the iCloud stand-in, read
once by curl (the floor: the same requests with nothing of ours around them) and once by
icloud-recover, with the ratios and the peak memory printed against their targets.

    bench/icloud_photos_bench.py [--build-dir build] [--items N] [--files M] [--parallel K]

Two libraries, each behind a stand-in of its own, so that the listing is measured at full size
and the downloads on files of realistic size without copying N files:

- the listing library: N photos (CPLAsset + CPLMaster pairs in PrimarySync of
  com.apple.photos.cloud, listed by the All Photos index in pairs), the first M with files of
  their own, the rest sharing a few; icloud-recover is timed from the end of its sign-in
  ("Signed in.", else its first "Fetching" line) to its first "Downloading" line (the fetch
  and the conversion; a dry run would only count, not list), its peak memory read then
  (VmHWM), and it is ended there;
- the download library: the same first M photos alone; icloud-recover runs whole and its
  "Downloading" stage is timed (the download pass, renditions included).

The floor signs in once (SRP through tests/icloud/standin_signin.py, then the code and
accountLogin) and sends with curl the records/query pages a pager sends (the same bodies,
200 records a page, the continuation markers the server gave), one after the other on one
connection; then GETs the M originals with K transfers at a time (curl --parallel).

Python standard library only; needs openssl and curl, and the build's icloud-recover and
make-bench-photos. Linux: the peak memory is read from /proc.
"""

import argparse
import base64
import contextlib
import hashlib
import io
import json
import os
import re
import shutil
import ssl
import subprocess
import sys
import tempfile
import threading
import time
import urllib.error
import urllib.parse
import urllib.request
import uuid

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
STANDIN_DIR = os.path.join(REPO, "tests", "icloud")

# The stand-in's sign-in client is reused as it is; no byte-code cache in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, STANDIN_DIR)
import standin_signin  # noqa: E402

ACCOUNT = "bench@example.com"
PASSWORD = "bench-photos-2026"
CODE = "424242"
CONTAINER = "com.apple.photos.cloud"
ZONE = "PrimarySync"
ALL_PHOTOS = "CPLAssetAndMasterByAssetDateWithoutHiddenOrDeleted"
# Views the listing also asks for; the synthetic library has nothing in them.
EMPTY_VIEWS = ("CPLAssetAndMasterDeletedByExpungedDate", "CPLAssetAndMasterHiddenByAssetDate",
               "CPLAlbumByPositionLive")
# The assets-only variants of the views, whose names are also the ids Photos counts by.
ALL_ASSETS = "CPLAssetByAssetDateWithoutHiddenOrDeleted"
EMPTY_ASSET_VIEWS = ("CPLAssetDeletedByExpungedDate", "CPLAssetHiddenByAssetDate")
PAGE = 200
CK_HOST = "p42-ckdatabasews.icloud.com"
CLIENT_PARAMS = {"clientBuildNumber": "2522Project44", "clientMasteringNumber": "2522B20",
                 "clientId": str(uuid.UUID(int=0x42)), "remapEnums": "true",
                 "getCurrentSyncToken": "true"}
TARGETS = {"listing": 1.5, "downloads": 1.2, "memory_mb": 500}
SIGNED_IN = "Signed in."
STAGE_LINE = re.compile(r"^(Fetching|Converting|Downloading|Updating|Writing|Done|Stopped) \d+%")

# Sizes of the real files' pictures: about 200 KB to 2 MB each as make-bench-photos draws
# them (0.29 bytes a pixel).
PICTURE_SIZES = [(1100, 825), (1280, 960), (1600, 1200), (2048, 1536), (2400, 1800),
                 (2732, 2049), (3024, 2268)]
THUMB_SIZE = (320, 240)
SHARED_FILES = 4


def say(text):
    print(text, flush=True)


def run_tool(arguments, cwd=None):
    done = subprocess.run(arguments, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    if done.returncode != 0:
        raise SystemExit("%s failed (%d): %s" % (" ".join(arguments), done.returncode,
                                                  done.stdout.decode(errors="replace")[-2000:]))
    return done.stdout


# ---- files and configuration --------------------------------------------------------------

def make_certificates(folder):
    """A CA of the run's own and a server certificate it signed for the loopback, as the
    tests' stand-in harness makes them."""
    os.makedirs(folder, exist_ok=True)

    def path(name):
        return os.path.join(folder, name)

    with open(path("server.ext"), "w") as file:
        file.write("basicConstraints=critical,CA:FALSE\n"
                   "keyUsage=critical,digitalSignature,keyEncipherment\n"
                   "extendedKeyUsage=serverAuth\n"
                   "subjectAltName=IP:127.0.0.1,IP:::1,DNS:localhost\n")
    run_tool(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout",
              path("ca-key.pem"), "-out", path("ca.pem"), "-days", "2", "-subj",
              "/CN=iCloud stand-in bench CA", "-addext", "basicConstraints=critical,CA:TRUE",
              "-addext", "keyUsage=critical,keyCertSign,cRLSign"])
    run_tool(["openssl", "req", "-newkey", "rsa:2048", "-nodes", "-keyout", path("server-key.pem"),
              "-out", path("server.csr"), "-subj", "/CN=127.0.0.1"])
    run_tool(["openssl", "x509", "-req", "-in", path("server.csr"), "-CA", path("ca.pem"),
              "-CAkey", path("ca-key.pem"), "-CAcreateserial", "-out", path("server.pem"),
              "-days", "2", "-extfile", path("server.ext")])
    return path("ca.pem"), path("server.pem"), path("server-key.pem")


def make_pictures(build_dir, folder):
    """Photo-like JPEGs of the sizes above (and the thumbnail), made by the build's
    make-bench-photos: real pictures, so that our side's renditions have real work."""
    tool = os.path.join(build_dir, "bin", "make-bench-photos")
    if not os.access(tool, os.X_OK):
        raise SystemExit("%s is missing: build the target make-bench-photos first" % tool)
    pictures = []
    for index, (width, height) in enumerate(PICTURE_SIZES + [THUMB_SIZE]):
        sub = os.path.join(folder, "%dx%d" % (width, height))
        os.makedirs(sub, exist_ok=True)
        run_tool([tool, sub, "1", str(width), str(height), str(index + 1)])
        path = os.path.join(sub, "IMG_0001.JPG")
        pictures.append({"path": path, "size": os.path.getsize(path), "width": width,
                         "height": height})
    return pictures[:-1], pictures[-1]


def cycle_within(pictures, count, bound):
    """The pictures the first photos take in turn, the largest dropped until the
    total stays within the bound (the smallest always kept)."""
    chosen = sorted(pictures, key=lambda p: p["size"])
    while len(chosen) > 1 and sum(chosen[i % len(chosen)]["size"]
                                  for i in range(count)) > bound:
        chosen.pop()
    return chosen


def b64(text):
    return base64.b64encode(text.encode("utf-8")).decode("ascii")


def master_name(index):
    # A master's name is its file's fingerprint: 28 characters of base64.
    return base64.urlsafe_b64encode(hashlib.sha1(b"master %d" % index).digest()).decode()[:28]


def asset_name(index):
    return str(uuid.UUID(bytes=hashlib.md5(b"asset %d" % index).digest())).upper()


def write_library(folder, count, with_files, cycle, shared, thumb):
    """The stand-in's configuration of so many photos into the folder; the first ones take
    files of their own (hard links of the pictures in the cycle), the rest share a few."""
    os.makedirs(os.path.join(folder, "files"), exist_ok=True)

    def link(source, name):
        target = os.path.join(folder, "files", name)
        if not os.path.exists(target):
            os.link(source["path"], target)
        return {"file": "files/" + name}

    thumb_file = link(thumb, "thumb.JPG")
    shared_files = [link(p, "shared-%d.JPG" % i) for i, p in enumerate(shared)]
    records = [{"recordName": "CheckIndexingState", "recordType": "CheckIndexingState",
                "fields": {"state": {"type": "STRING", "value": "FINISHED"}}}]
    pairs = []
    start = 1420070400000  # 2015-01-01, a photo every half hour or so from there
    for index in range(count):
        picture = cycle[index % len(cycle)] if index < with_files else shared[index % len(shared)]
        name = "IMG_%05d.JPG" % (index + 1)
        original = link(picture, name) if index < with_files else shared_files[index % len(shared)]
        date = start + index * 1800000 + (index * 7919) % 600000
        master, asset = master_name(index), asset_name(index)
        records.append({"recordName": master, "recordType": "CPLMaster", "fields": {
            "filenameEnc": {"type": "STRING", "value": b64(name)},
            "itemType": {"type": "STRING", "value": "public.jpeg"},
            "originalOrientation": {"type": "INT64", "value": 1},
            "dataClassType": {"type": "INT64", "value": 1},
            "resOriginalRes": {"type": "ASSETID", "value": original},
            "resOriginalFileType": {"type": "STRING", "value": "public.jpeg"},
            "resOriginalWidth": {"type": "INT64", "value": picture["width"]},
            "resOriginalHeight": {"type": "INT64", "value": picture["height"]},
            "resOriginalFingerprint": {"type": "STRING", "value": master},
            "resJPEGThumbRes": {"type": "ASSETID", "value": thumb_file},
            "resJPEGThumbFileType": {"type": "STRING", "value": "public.jpeg"},
            "resJPEGThumbWidth": {"type": "INT64", "value": thumb["width"]},
            "resJPEGThumbHeight": {"type": "INT64", "value": thumb["height"]}}})
        records.append({"recordName": asset, "recordType": "CPLAsset", "fields": {
            "masterRef": {"type": "REFERENCE", "value": {"recordName": master,
                                                         "action": "NONE"}},
            "assetDate": {"type": "TIMESTAMP", "value": date},
            "addedDate": {"type": "TIMESTAMP", "value": date + 60000},
            "timeZoneOffset": {"type": "INT64", "value": 3600},
            "orientation": {"type": "INT64", "value": 1},
            "isFavorite": {"type": "INT64", "value": 0},
            "isHidden": {"type": "INT64", "value": 0},
            "assetSubtype": {"type": "INT64", "value": 0}}})
        # The pair indexes list each photo's records side by side, the asset first.
        pairs += [asset, master]
    indexes = {ALL_PHOTOS: pairs, ALL_ASSETS: pairs[0::2]}
    indexes.update({view: [] for view in EMPTY_VIEWS + EMPTY_ASSET_VIEWS})
    salt = base64.b64encode(b"bench-photos-salt").decode()
    config = {
        "accounts": [{"accountName": ACCOUNT, "password": PASSWORD, "salt": salt,
                      "iterations": 1000, "protocol": "s2k", "code": CODE}],
        "zones": [{"container": CONTAINER, "zoneName": ZONE, "records": records,
                   "indexes": indexes}],
    }
    path = os.path.join(folder, "standin.json")
    with open(path, "w", encoding="utf-8") as file:
        json.dump(config, file, separators=(",", ":"))
    return path


# ---- the stand-in --------------------------------------------------------------------------

class StandIn:
    def __init__(self, config, cert, key, ca):
        self.ca = ca
        folder = os.path.dirname(config)
        self.log_path = os.path.join(folder, "standin.log")
        self.log = open(self.log_path, "wb")
        environment = dict(os.environ, PYTHONDONTWRITEBYTECODE="1")
        # Its output goes to a file, never a pipe, so that it never waits for a reader.
        self.process = subprocess.Popen(
            [sys.executable, os.path.join(STANDIN_DIR, "icloud_standin.py"), "--config", config,
             "--cert", cert, "--key", key], stdout=self.log, stderr=subprocess.STDOUT,
            cwd=folder, env=environment)
        deadline = time.monotonic() + 600
        self.root = None
        while self.root is None:
            with open(self.log_path, "rb") as file:
                found = re.search(rb"^ready (\d+)$", file.read(), re.M)
            if found:
                self.root = "https://127.0.0.1:%d" % int(found.group(1))
            elif self.process.poll() is not None or time.monotonic() > deadline:
                self.stop()
                with open(self.log_path, "rb") as file:
                    raise SystemExit("the stand-in did not start: %s"
                                     % file.read()[-2000:].decode(errors="replace"))
            else:
                time.sleep(0.2)
        self.context = ssl.create_default_context(cafile=ca)

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(30)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.log.close()

    def requests(self):
        with urllib.request.urlopen(self.root + "/_control/requests", context=self.context,
                                    timeout=120) as reply:
            return json.loads(reply.read())

    def post(self, path, body, headers=None):
        sent = {"Content-Type": "application/json"}
        sent.update(headers or {})
        request = urllib.request.Request(self.root + path, data=json.dumps(body).encode(),
                                         method="POST", headers=sent)
        try:
            with urllib.request.urlopen(request, context=self.context, timeout=120) as reply:
                return reply.status, reply.headers, reply.read()
        except urllib.error.HTTPError as error:
            return error.code, error.headers, error.read()


def sign_in(standin):
    """The web session's cookies, as a browser holds them after the sign-in, and the
    account's dsid."""
    printed = io.StringIO()
    saved = sys.argv
    sys.argv = ["standin_signin.py", standin.root, standin.ca, ACCOUNT, PASSWORD]
    try:
        with contextlib.redirect_stdout(printed):
            standin_signin.main()
    finally:
        sys.argv = saved
    first = json.loads(printed.getvalue().strip().splitlines()[-1])
    if first.get("complete") != 409:
        raise SystemExit("the floor's sign-in was refused: %s" % first)
    auth = {"scnt": first["scnt"], "X-Apple-ID-Session-Id": first["X-Apple-ID-Session-Id"]}
    status, headers, _ = standin.post(
        "/idmsa.apple.com/appleauth/auth/verify/trusteddevice/securitycode",
        {"securityCode": {"code": CODE}}, auth)
    if status != 204:
        raise SystemExit("the floor's verification code was refused: %d" % status)
    status, headers, body = standin.post(
        "/setup.icloud.com/setup/ws/1/accountLogin",
        {"dsWebAuthToken": headers["X-Apple-Session-Token"], "extended_login": True})
    if status != 200:
        raise SystemExit("the floor's accountLogin failed: %d" % status)
    cookies = [c.split(";", 1)[0] for c in headers.get_all("Set-Cookie") or []]
    return "; ".join(cookies), json.loads(body)["dsInfo"]["dsid"]


# ---- the floor -----------------------------------------------------------------------------

def query_body(record_type, marker):
    body = {"query": {"recordType": record_type, "filterBy": [
        {"fieldName": "startRank", "comparator": "EQUALS",
         "fieldValue": {"type": "INT64", "value": 0}},
        {"fieldName": "direction", "comparator": "EQUALS",
         "fieldValue": {"type": "STRING", "value": "ASCENDING"}}]},
        "zoneID": {"zoneName": ZONE}, "resultsLimit": PAGE}
    if marker:
        body["continuationMarker"] = marker
    return body


def curl_quote(text):
    return '"%s"' % text.replace("\\", "\\\\").replace('"', '\\"')


def set_switch(standin, name, value):
    request = urllib.request.Request(standin.root + "/_control/" + name,
                                     data=json.dumps(value).encode(), method="POST")
    with urllib.request.urlopen(request, context=standin.context, timeout=60) as reply:
        reply.read()


def floor_listing(standin, cookies, dsid, recorded, folder, rounds=1):
    """Our listing's CloudKit requests, as the stand-in recorded them, sent again through
    curl one after the other on one connection, with the floor's own session: the same
    pages, with nothing done with them. Returns the best time of the rounds, the requests,
    the records the answers held, the answers' files and the connections curl opened."""
    os.makedirs(folder, exist_ok=True)
    query = urllib.parse.urlencode(dict(CLIENT_PARAMS, dsid=dsid))
    headers = {"Content-Type": "text/plain", "Origin": "https://www.icloud.com",
               "Cookie": cookies}
    config = os.path.join(folder, "pages.curl")
    with open(config, "w") as file:
        for number, entry in enumerate(recorded):
            if number:
                file.write("next\n")
            body_file = os.path.join(folder, "body-%05d.json" % number)
            with open(body_file, "w") as out:
                out.write(entry["body"])
            url = "%s/%s%s?%s" % (standin.root, entry["host"], entry["path"], query)
            file.write("url = %s\n" % curl_quote(url))
            file.write("cacert = %s\n" % curl_quote(standin.ca))
            for name, value in headers.items():
                file.write("header = %s\n" % curl_quote("%s: %s" % (name, value)))
            file.write("data-binary = %s\n" % curl_quote("@" + body_file))
            file.write("output = %s\n" % curl_quote(os.path.join(folder, "page-%05d.json"
                                                                 % number)))
            file.write("fail\nsilent\nshow-error\n")
            file.write('write-out = "%{num_connects}\\n"\n')
    # The machine is shared: the best of a few passes is the floor.
    seconds = None
    for _ in range(max(1, rounds)):
        start = time.monotonic()
        printed = run_tool(["curl", "--config", config])
        elapsed = time.monotonic() - start
        seconds = elapsed if seconds is None else min(seconds, elapsed)
    connections = sum(int(n) for n in printed.split())
    records = 0
    answers = []
    for number in range(len(recorded)):
        answer_file = os.path.join(folder, "page-%05d.json" % number)
        with open(answer_file, "rb") as file:
            records += len(json.load(file).get("records", []))
        answers.append(answer_file)
    return seconds, len(recorded), records, answers, connections


def recorded_requests(log, since):
    """The CloudKit requests of a run, with their bodies (the stand-in's keep_bodies)."""
    return [e for e in log[since:] if "ckdatabasews" in e["host"] and "body" in e]


def original_links(standin, answers, count):
    """The download links and sizes of the files our download pass fetches (each photo's
    original and its thumbnail rendition), from the listing's answers."""
    links = []
    seen = set()
    for answer_file in answers:
        with open(answer_file, "rb") as file:
            for record in json.load(file).get("records", []):
                if record.get("recordType") != "CPLMaster" or \
                        record["recordName"] in seen or len(seen) >= count:
                    continue
                seen.add(record["recordName"])
                for field in ("resOriginalRes", "resJPEGThumbRes"):
                    value = record["fields"][field]["value"]
                    url = urllib.parse.urlsplit(value["downloadURL"])
                    links.append((standin.root + "/" + url.netloc + url.path + "?" + url.query,
                                  value["size"]))
    return links


def floor_downloads(standin, cookies, links, parallel, folder, rounds=1):
    """The originals through curl, so many transfers at a time, each into a file; the best
    of the rounds' passes (the links live 30 minutes, long enough for a few)."""
    os.makedirs(folder, exist_ok=True)
    config = os.path.join(folder, "files.curl")
    with open(config, "w") as file:
        file.write("cacert = %s\n" % curl_quote(standin.ca))
        file.write("header = %s\n" % curl_quote("Cookie: " + cookies))
        file.write("globoff\nfail\nsilent\nshow-error\n")
        for number, (url, _) in enumerate(links):
            file.write("url = %s\n" % curl_quote(url))
            file.write("output = %s\n" % curl_quote(os.path.join(folder, "%05d.JPG" % number)))
    seconds = None
    for _ in range(max(1, rounds)):
        start = time.monotonic()
        run_tool(["curl", "--parallel", "--parallel-max", str(parallel), "--config", config])
        elapsed = time.monotonic() - start
        seconds = elapsed if seconds is None else min(seconds, elapsed)
    total = 0
    for number, (_, size) in enumerate(links):
        got = os.path.getsize(os.path.join(folder, "%05d.JPG" % number))
        if got != size:
            raise SystemExit("file %d came with %d bytes of %d" % (number, got, size))
        total += got
    return seconds, total


# ---- our side ------------------------------------------------------------------------------

def peak_rss_kb(pid):
    try:
        with open("/proc/%d/status" % pid) as file:
            for line in file:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return None


def run_ours(build_dir, standin, work, stop_at_download, timeout):
    """icloud-recover against the stand-in: the first line of each stage stamped as it comes,
    the peak memory when the download stage begins and at the end. When asked to stop at the
    download, it is ended as soon as the listing is through."""
    program = os.path.join(build_dir, "bin", "icloud-recover")
    os.makedirs(work, exist_ok=True)
    with open(os.path.join(work, "password"), "w") as file:
        file.write(PASSWORD + "\n")
    with open(os.path.join(work, "code"), "w") as file:
        file.write(CODE + "\n")
    summary_path = os.path.join(work, "summary.json")
    environment = dict(os.environ, ICLOUD_RECOVER_SERVICE_ROOT=standin.root)
    arguments = [program, "--account", "icloud:", "--apple-id", ACCOUNT,
                 "--password-file", os.path.join(work, "password"),
                 "--code-file", os.path.join(work, "code"), "--ca-file", standin.ca,
                 "--output", os.path.join(work, "out"), "--cookie-dir",
                 os.path.join(work, "cookies"), "--cache-dir", os.path.join(work, "cache"),
                 "--categories", "photos", "--json"]
    result = {"stages": {}, "lines": [], "peak_listing_kb": None, "stopped": False}
    with open(summary_path, "wb") as summary, \
            open(os.path.join(work, "messages.txt"), "w") as messages:
        # The summary goes to a file: a long one must not block the program while its
        # progress lines are read here.
        process = subprocess.Popen(arguments, stdout=summary, stderr=subprocess.PIPE,
                                   env=environment)
        # A run that hangs is ended, and said to have timed out, rather than waited for.
        timed_out = threading.Event()

        def expire():
            timed_out.set()
            process.kill()

        watchdog = threading.Timer(timeout, expire)
        watchdog.start()
        start = time.monotonic()
        for raw in process.stderr:
            now = time.monotonic() - start
            line = raw.decode(errors="replace").rstrip("\n")
            result["lines"].append(line)
            messages.write("%9.3f %s\n" % (now, line))
            # The job starts as the sign-in ends; its first progress line comes with the
            # host's next poll.
            if line == SIGNED_IN and SIGNED_IN not in result["stages"]:
                result["stages"][SIGNED_IN] = now
            found = STAGE_LINE.match(line)
            if not found or found.group(1) in result["stages"]:
                continue
            result["stages"][found.group(1)] = now
            if found.group(1) == "Downloading":
                result["peak_listing_kb"] = peak_rss_kb(process.pid)
                if stop_at_download:
                    process.kill()
                    result["stopped"] = True
                    break
        end = time.monotonic() - start
        _, status, usage = os.wait4(process.pid, 0)
        watchdog.cancel()
        process.returncode = os.waitstatus_to_exitcode(status)
        process.stderr.close()
        if timed_out.is_set():
            result["lines"].append("(ended by the benchmark after %d s)" % timeout)
    result["end"] = end
    result["exit"] = process.returncode
    result["peak_kb"] = usage.ru_maxrss
    try:
        with open(summary_path, "rb") as file:
            result["summary"] = json.loads(file.read() or b"null")
    except ValueError:
        result["summary"] = None
    return result


def stage_span(result, first, until):
    """Seconds from the first line of one stage to the first line of any of the later
    ones (or the end), None when the first never came."""
    stages = result["stages"]
    if first not in stages:
        return None
    later = [stages[s] for s in until if s in stages and stages[s] >= stages[first]]
    return (min(later) if later else result["end"]) - stages[first]


def photo_files(result):
    """The summary's count of photo files: in the account and recovered."""
    categories = (result.get("summary") or {}).get("categories") or {}
    return categories.get("photo files") or {}


def why_not(result, what):
    summary = result.get("summary") or {}
    photos = photo_files(result)
    lost = summary.get("notRecovered") or []
    text = ("our side did not %s: icloud-recover ended with status %s (%s); photo files in "
            "the account: %s, recovered: %s" % (what, result["exit"], summary.get("status"),
                                                 photos.get("inAccount"),
                                                 photos.get("recovered")))
    if summary.get("error"):
        text += "; error: %s" % summary["error"]
    if lost:
        text += "; not recovered: %s%s" % ("; ".join(str(x) for x in lost[:3]),
                                           " (and %d more)" % (len(lost) - 3)
                                           if len(lost) > 3 else "")
    tail = [line for line in result["lines"] if line.strip() and not STAGE_LINE.match(line)][-5:]
    if tail:
        text += "\n  its last messages:\n" + "\n".join("    " + line.strip() for line in tail)
    return text


def count_requests(log, since, host):
    """The requests of a run to hosts whose name holds @p host."""
    return sum(1 for entry in log[since:] if host in entry["host"])


# ---- the run -------------------------------------------------------------------------------

def ratio_line(name, ours, floor, target):
    if ours is None:
        return "%-10s floor %8.2f s   ours: not measured (see above)" % (name, floor)
    ratio = ours / floor if floor > 0 else float("inf")
    return "%-10s floor %8.2f s   ours %8.2f s   ratio %5.2f (target at most %.1f): %s" % (
        name, floor, ours, ratio, target, "met" if ratio <= target else "MISSED")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build-dir", default=os.path.join(REPO, "build"))
    parser.add_argument("--items", type=int, default=100000, help="photos listed (N)")
    parser.add_argument("--files", type=int, default=2000,
                        help="photos with files of their own, downloaded (M)")
    parser.add_argument("--parallel", type=int, default=2,
                        help="downloads at a time of the floor (K): as many as our "
                             "download pass keeps open")
    parser.add_argument("--max-total-mb", type=int, default=2048,
                        help="bound on the bytes of the M files")
    parser.add_argument("--floor-rounds", type=int, default=2,
                        help="timed passes of the floor; the best counts")
    parser.add_argument("--ours-timeout", type=int, default=7200,
                        help="seconds after which a run of icloud-recover is ended")
    parser.add_argument("--keep", metavar="FOLDER",
                        help="work in FOLDER and keep it, instead of a temporary one")
    options = parser.parse_args()
    if options.files > options.items or options.files < 1 or options.parallel < 1:
        parser.error("need 1 <= --files <= --items and --parallel >= 1")
    for tool in ("openssl", "curl"):
        if shutil.which(tool) is None:
            raise SystemExit("%s is missing" % tool)
    build_dir = os.path.abspath(options.build_dir)
    work = os.path.abspath(options.keep) if options.keep else tempfile.mkdtemp(
        prefix="icloud-photos-bench-")
    os.makedirs(work, exist_ok=True)
    standins = []
    try:
        say("machine: %d cores, load %s" % (os.cpu_count(), " ".join(
            open("/proc/loadavg").read().split()[:3])))
        ca, cert, key = make_certificates(os.path.join(work, "certs"))
        pictures, thumb = make_pictures(build_dir, os.path.join(work, "pictures"))
        cycle = cycle_within(pictures, options.files, options.max_total_mb * 1024 * 1024)
        shared = sorted(pictures, key=lambda p: p["size"])[:SHARED_FILES]
        say("pictures: %s bytes; the M files cycle through %d of them" % (
            ", ".join(str(p["size"]) for p in sorted(pictures, key=lambda p: p["size"])),
            len(cycle)))

        # -- the listing: N photos
        say("== listing: %d photos (%d with files of their own)" % (options.items,
                                                                    options.files))
        started = time.monotonic()
        listing_config = write_library(os.path.join(work, "listing"), options.items,
                                       options.files, cycle, shared, thumb)
        say("configuration written in %.1f s (%d MB)" % (
            time.monotonic() - started, os.path.getsize(listing_config) // (1024 * 1024)))
        started = time.monotonic()
        standin = StandIn(listing_config, cert, key, ca)
        standins.append(standin)
        say("stand-in ready in %.1f s" % (time.monotonic() - started))
        cookies, dsid = sign_in(standin)
        # Our listing runs once to record its requests (and warm the stand-in, for both
        # sides); the floor sends the same requests again; then ours runs afresh, timed.
        set_switch(standin, "keep_bodies", True)
        since = len(standin.requests())
        warm = run_ours(build_dir, standin, os.path.join(work, "listing", "warm"), True,
                        options.ours_timeout)
        recorded = recorded_requests(standin.requests(), since)
        set_switch(standin, "keep_bodies", False)
        if not warm["stopped"]:
            raise SystemExit(why_not(warm, "list the photos"))
        floor_list, pages, records, _, connections = floor_listing(
            standin, cookies, dsid, recorded, os.path.join(work, "listing", "floor"),
            options.floor_rounds)
        if records < 2 * options.items:
            raise SystemExit("the floor listed %d records of %d" % (records, 2 * options.items))
        say("floor: our %d CloudKit requests again, %d records in %.2f s (%d connection%s)" % (
            pages, records, floor_list, connections, "" if connections == 1 else "s"))
        since = len(standin.requests())
        result = run_ours(build_dir, standin, os.path.join(work, "listing", "ours"), True,
                          options.ours_timeout)
        log = standin.requests()
        listing_start = SIGNED_IN if SIGNED_IN in result["stages"] else "Fetching"
        ours_list = stage_span(result, listing_start, ("Downloading",))
        ours_list_peak = None
        if not result["stopped"]:
            say(why_not(result, "list the photos"))
            ours_list = None
        else:
            ours_list_peak = result["peak_listing_kb"]
            say("ours: fetched and converted in %.2f s (of which conversion %.2f s), "
                "%d CloudKit requests, peak memory %.0f MB" % (
                    ours_list, stage_span(result, "Converting", ("Downloading",)) or 0.0,
                    count_requests(log, since, "ckdatabasews"), (ours_list_peak or 0) / 1024))
        standin.stop()
        standins.remove(standin)

        # -- the downloads: the M photos with files
        say("== downloads: %d photos, %d at a time" % (options.files, options.parallel))
        download_config = write_library(os.path.join(work, "downloads"), options.files,
                                        options.files, cycle, shared, thumb)
        standin = StandIn(download_config, cert, key, ca)
        standins.append(standin)
        cookies, dsid = sign_in(standin)
        # The links come from our listing's requests sent again by the floor.
        set_switch(standin, "keep_bodies", True)
        since = len(standin.requests())
        warm = run_ours(build_dir, standin, os.path.join(work, "downloads", "warm"), True,
                        options.ours_timeout)
        recorded = recorded_requests(standin.requests(), since)
        set_switch(standin, "keep_bodies", False)
        if not warm["stopped"]:
            raise SystemExit(why_not(warm, "list the photos"))
        _, _, _, answers, _ = floor_listing(standin, cookies, dsid, recorded,
                                            os.path.join(work, "downloads", "floor"))
        links = original_links(standin, answers, options.files)
        floor_files, total = floor_downloads(standin, cookies, links, options.parallel,
                                             os.path.join(work, "downloads", "floor", "files"),
                                             options.floor_rounds)
        shutil.rmtree(os.path.join(work, "downloads", "floor", "files"))
        say("floor: %d files (originals and thumbnail renditions), %.0f MB in %.2f s "
            "(%.1f MB/s)" % (len(links), total / 1e6, floor_files, total / 1e6 / floor_files))
        since = len(standin.requests())
        result = run_ours(build_dir, standin, os.path.join(work, "downloads", "ours"), False,
                          options.ours_timeout)
        log = standin.requests()
        ours_files = stage_span(result, "Downloading", ("Updating", "Writing", "Done"))
        ours_peak = result["peak_kb"]
        if ours_files is None or photo_files(result).get("recovered") != options.files:
            say(why_not(result, "download the photos"))
            ours_files = None
        else:
            say("ours: download stage %.2f s, %d downloads (the floor's: %d), whole run "
                "%.1f s, peak memory %.0f MB" % (
                    ours_files, count_requests(log, since, "icloud-content.com"), len(links),
                    result["end"], ours_peak / 1024))
        standin.stop()
        standins.remove(standin)

        say("== results (ours / floor)")
        say(ratio_line("listing", ours_list, floor_list, TARGETS["listing"]))
        say(ratio_line("downloads", ours_files, floor_files, TARGETS["downloads"]))
        if ours_list_peak is None:
            say("%-10s ours: not measured (target under %d MB)" % ("memory",
                                                                    TARGETS["memory_mb"]))
        else:
            say("%-10s listing peak %.0f MB (target under %d MB): %s" % (
                "memory", ours_list_peak / 1024, TARGETS["memory_mb"],
                "met" if ours_list_peak / 1024 < TARGETS["memory_mb"] else "MISSED"))
        return 0
    finally:
        for standin in standins:
            standin.stop()
        if not options.keep:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
