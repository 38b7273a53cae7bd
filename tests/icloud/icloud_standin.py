#!/usr/bin/env python3
"""An iCloud stand-in for the tests: Apple ID sign-in (SRP-6a, two-factor, legacy two-step,
trust tokens), the iCloud setup service (accountLogin, validate, the gates) and CloudKit's web
service with asset downloads, all over TLS on the loopback.

Every Apple host is reached through one root: https://<host><path> arrives as
https://127.0.0.1:PORT/<host><path>. The answers name real Apple hosts; the client maps them.

    icloud_standin.py --config CONFIG.json --cert CERT.pem --key KEY.pem [--port N]

Prints "ready <port>" once it listens.

The configuration (JSON):
    {"accounts": [{"accountName", "password", "salt" (base64), "iterations",
                   "protocol" ("s2k" | "s2k_fo"), "hsa2", "legacy_2sa", "locked", "code",
                   "dsid", "country", "fullName", "trustedPhoneNumbers": [...]}],
     "zones": [{"container" (default com.apple.notes), "database" (private | shared),
                "zoneName", "ownerRecordName", "records": [CloudKit records in change order],
                "indexes": {"<index recordType>": ["recordName", ...]}}],
     "switches": {...}}
A zone may add "revoked": true (changes/database still names it, every other operation
answers ZONE_NOT_FOUND: a share its owner ended) and "omitInChanges": [field, ...] (changes/zone
leaves those fields out, records/lookup gives them: the shared Notes zones list notes without
their bodies).
A record field {"type": "ASSETID", "value": {"file": "<name>"}} serves that file of the
configuration's folder as the asset ({"file", "noLink": true}: listed without a downloadURL,
which only records/lookup gives). Without --config the stand-in makes a small default
account in --folder.

iCloud Reminders (container com.apple.reminders, zone Reminders; reminders_account.py writes
such a zone) need nothing of their own: zones/list, changes/zone (a garbage token answers
BAD_REQUEST inside 200), zone_error and the control change_zone serve them as any zone.

iCloud Photos (container com.apple.photos.cloud; photo_library.py writes such a library):
- records/query of an index with a startRank filter pages by rank: the index's names form
  units, each a record that is not a CPLMaster with the CPLMaster names after it (Apple's
  asset + master pairs); startRank skips that many units, a page holds as many whole units as
  resultsLimit has records, and no continuationMarker comes. A parentId filter takes the
  index keyed "<index>:<parentId>" when the zone has one (an album's contents, since one
  asset may sit in several albums).
- recordType CheckIndexingState answers one record whose field "state" is the switch
  indexing_state (default FINISHED).
- internal/records/query/batch answers HyperionIndexCountLookup queries (indexCountID IN
  [id]) with {"records": [{"fields": {"itemCount"}}]} per batch entry: the CPLAsset units of
  the index named id, or else of the pairs index of the same view (CPLAsset... read as
  CPLAssetAndMaster...).
- POST /_control/change_zone {"container", "database", "zoneName", "records": [...],
  "indexes": {...}} appends the records in change order (a tombstone {"recordName",
  "recordType": null, "deleted": true} hard-deletes), replaces the index lists given, and
  makes changes/database name the zones changed: the library changes between two runs.
Each zone keeps its records by name and its ranked indexes, built once and kept up with
changes, so that a library of 100,000 items pages at a steady cost.

Contacts and calendars over the web JSON services (hosts p42-contactsws and p42-calendarws,
named in accountLogin's webservices), each wanting a live web session (421 without): the
configuration's "webpim" {"contacts": [contact JSON], "groups": [{"groupId", "name",
"contactIds"}], "photos": {"<name>": "<file>"} (served at any .../wbs/<name> of the contacts
host), "collections": [...], "events": [event JSON, "_listingOmits": [keys] leaves those out
of ca/events and sets extendedDetailsAreIncluded false; ca/eventdetail gives them],
"eventExtras": {"Recurrence" | "Alarm" | "Invitee": [entries whose guid starts with their
event's]}, "maxRangeYears": N (ca/events refuses a wider range; default 1000; the switch
calendar_max_years overrides it), "legacyReminders": {"Collections": [{"guid", "title",
...}], "Reminders": [{"guid", "pGuid", "title", "description", "dueDate", ...}]} (served as
they are by rd/startup of the calendar host, which wants clientVersion=4.0)}.
co/contacts pages by limit and offset (limit 0: all); ca/events lists each event whose dates
overlap startDate..endDate.

POST /_control/<switch> (JSON body) changes a switch,
GET /_control/requests returns the request log, which never holds a body or a secret value
(an asset download's entry adds "asset", the served file's name, and "openDownloads", the
downloads open at once as it started, itself included; switch "slow_downloads" {"chunk",
"delay"} sends download bodies in chunks with a pause after each, so that transfers overlap
and can be stopped midway);
GET /_control/secrets returns the token values issued so far, for a test to look for them in
what the client leaves behind.
Standard library only.
"""

import argparse
import base64
import copy
import hashlib
import hmac
import json
import os
import secrets
import ssl
import sys
import threading
import time
import traceback
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from apple_srp import SrpServerSession  # noqa: E402

AUTH_HOSTS = ("idmsa.apple.com", "idmsa.apple.com.cn")
SETUP_HOSTS = ("setup.icloud.com", "setup.icloud.com.cn")
CK_HOST = "p42-ckdatabasews.icloud.com"
CDN_HOST = "cvws.icloud-content.com"

THIRTY_DAYS = 30 * 24 * 3600

DEFAULT_SWITCHES = {
    "expire_links": False,        # true: every download link issued so far answers 410
    "link_lifetime": 1800,        # seconds a download link lives
    "busy": None,                 # {"count": N, "status": 503|429, "retryAfter": S,
                                  #  "hosts": [text, ...]: only hosts holding one of them,
                                  #  "every": K: of those, every Kth request is served}
    "keep_bodies": False,         # true: the log keeps the JSON body of each CloudKit
                                  # request (record names and zones, never a secret), so
                                  # that a benchmark can send the same requests again
    "listed_links_expired": False,  # true: links in query and change answers are born
                                    # expired (only records/lookup gives live ones)
    "refuse_session": False,      # validate and CloudKit answer 421
    "session_lifetime": 3600,     # seconds a web session (X-APPLE-WEBAUTH-TOKEN) lives
    "trust_token_lifetime": THIRTY_DAYS,
    "terms": False,               # accountLogin says termsUpdateNeeded until repairDone
    "web_access_off": False,      # CloudKit answers ACCESS_DENIED
    "adp": None,                  # true or {"polls": N}: iCDPEnabled and the consent flow
    "security_keys": None,        # true or a list of key names: fsaChallenge
    "hsa2": None,                 # overrides the accounts' own setting when not null
    "legacy_2sa": None,
    "locked": None,
    "empty_pages": 0,             # changes/zone serves K empty pages before the records
    "zone_error": None,           # zone name or {"zone", "serverErrorCode", "reason"}
    "old_boot_args": False,       # trusted numbers at the pre-2026 boot_args path
    "cut_downloads": None,        # {"count": N, "after": B}: N downloads end after B bytes
    "short_body": 0,              # N downloads answer 200 with a 17-byte error body
    "slow_downloads": None,       # {"chunk": B, "delay": S}: bodies sent B bytes each S seconds
    "answer_protocol": None,      # signin/init names this protocol instead of the account's
    "exit_after": None,           # "<host><path>": the stand-in ends right after answering it
    "signin_refusal": None,       # {"status", "code"}: signin/complete refuses a right proof
    "indexing_state": "FINISHED", # what the CheckIndexingState query of Photos answers
    "calendar_max_years": None,   # ca/events refuses a wider range (overrides maxRangeYears)
}

ACCOUNT_DEFAULTS = {
    "password": "",
    "iterations": 20000,
    "protocol": "s2k",
    "hsa2": True,
    "legacy_2sa": False,
    "locked": False,
    "code": "123456",
    "dsid": "10000000001",
    "country": "USA",
    "fullName": "Stand-in User",
    "trustedPhoneNumbers": [
        {"id": 1, "numberWithDialCode": "+1 (\u2022\u2022\u2022) \u2022\u2022\u2022-\u2022\u202281",
         "pushMode": "sms", "obfuscatedNumber": "(\u2022\u2022\u2022) \u2022\u2022\u2022-\u2022\u202281",
         "lastTwoDigits": "81"}
    ],
}


def b64(data: bytes) -> str:
    return base64.b64encode(data).decode("ascii")


def unb64(text) -> bytes:
    if not isinstance(text, str):
        raise ValueError("not base64 text")
    return base64.b64decode(text, validate=True)


def token_text(prefix: str) -> str:
    return prefix + secrets.token_urlsafe(24)


class HttpAnswer(Exception):
    """Ends a request with this answer."""

    def __init__(self, status, body=None, headers=None, cut_after=None):
        super().__init__(status)
        self.status = status
        self.body = body
        self.headers = headers or []
        self.cut_after = cut_after  # bytes of the body sent before the connection is closed
        self.pace = None            # (chunk, delay): the body sent in chunks, slowly


def ck_error(status, code, reason):
    return HttpAnswer(status, {"serverErrorCode": code, "reason": reason,
                               "uuid": secrets.token_hex(8)})


def auth_error(status, code, message):
    return HttpAnswer(status, {"serviceErrors": [{"code": code, "message": message}]})


class AuthSession:
    """One Apple ID sign-in: from signin/complete to the trust token."""

    def __init__(self, account):
        self.account = account
        self.session_id = token_text("sid-")
        self.scnt = token_text("scnt-")
        self.tokens = set()
        self.verified = False       # second factor given (or not needed)
        self.trusted = False        # the browser is trusted (2sv/trust or a trust token)
        self.repaired = False       # 412 answered and repair/complete called
        self.pending_2sa = False
        self.security_keys = False


class WebSession:
    """What X-APPLE-WEBAUTH-TOKEN stands for."""

    def __init__(self, account, auth, lifetime):
        self.account = account
        self.auth = auth
        self.expires = time.time() + lifetime
        self.pcs = False


class StandIn:
    def __init__(self, config, folder):
        self.lock = threading.Lock()
        self.folder = folder
        self.secret = secrets.token_bytes(32)
        self.switches = dict(DEFAULT_SWITCHES)
        self.switches.update(config.get("switches", {}))
        self.accounts = {}
        for entry in config.get("accounts", []):
            account = dict(ACCOUNT_DEFAULTS)
            account.update(entry)
            account["salt"] = unb64(entry["salt"]) if "salt" in entry else secrets.token_bytes(16)
            account["terms_accepted"] = False
            account["adp_consent_polls"] = None
            account["adp_consented"] = False
            account["pcs_calls"] = 0
            self.accounts[account["accountName"].lower()] = account
        self.pending = {}           # signin/init "c" -> (account, SrpServerSession)
        self.auth_by_token = {}     # X-Apple-Session-Token -> AuthSession
        self.auth_by_id = {}        # X-Apple-ID-Session-Id -> AuthSession
        self.web = {}               # X-APPLE-WEBAUTH-TOKEN -> WebSession
        self.web_users = {}         # X-APPLE-WEBAUTH-USER -> AuthSession (before 2SA)
        self.trust_tokens = {}      # trust token -> (account name, expiry)
        self.link_serial = 0
        self.link_cutoff = 0
        self.requests = []
        self.open_downloads = 0     # asset downloads being answered right now
        self.containers = {}        # (container, database) -> {zoneName: zone}
        self.assets = {}            # asset id -> path
        self.db_generation = 1
        self._load_zones(config.get("zones", []))
        self.webpim = config.get("webpim", {})

    # ---- configuration -------------------------------------------------------------------

    def _load_zones(self, zones):
        for zone in zones:
            key = (zone.get("container", "com.apple.notes"), zone.get("database", "private"))
            name = zone["zoneName"]
            entry = {
                "zoneID": {"zoneName": name, "ownerRecordName": zone.get(
                    "ownerRecordName", "_defaultOwner"), "zoneType": "REGULAR_CUSTOM_ZONE"},
                "records": [],
                "by_name": {},      # record name -> its latest version (built once, kept up)
                "indexes": dict(zone.get("indexes", {})),
                "units": {},        # index -> its ranked units (asset + master), made on use
                "revoked": bool(zone.get("revoked")),
                "omit_in_changes": list(zone.get("omitInChanges", [])),
            }
            self.containers.setdefault(key, {})[name] = entry
            self.add_records(entry, zone.get("records", []))

    def prepare_record(self, zone, record):
        record = copy.deepcopy(record)
        name = zone["zoneID"]["zoneName"]
        record.setdefault("zoneID", {"zoneName": name, "ownerRecordName": "_defaultOwner",
                                     "zoneType": "REGULAR_CUSTOM_ZONE"})
        record.setdefault("recordChangeTag", secrets.token_hex(4))
        record.setdefault("deleted", False)
        for field in (record.get("fields") or {}).values():
            if field.get("type") == "ASSETID" and isinstance(field.get("value"), dict) \
                    and "file" in field["value"]:
                path = os.path.join(self.folder, field["value"]["file"])
                asset_id = hashlib.sha256(path.encode("utf-8")).hexdigest()[:32]
                self.assets[asset_id] = path
                value = {"asset": asset_id,
                         "size": os.path.getsize(path),
                         "fileChecksum": b64(hashlib.sha1(asset_id.encode()).digest()),
                         "referenceChecksum": b64(hashlib.sha1(path.encode()).digest()),
                         "wrappingKey": b64(hashlib.md5(asset_id.encode()).digest())}
                if field["value"].get("noLink"):
                    value["noLink"] = True
                field["value"] = value
        return record

    def add_records(self, zone, records):
        """Appends records in change order (a later version of a name replaces the earlier
        one for queries and lookups; changes/zone gives both, in order)."""
        for record in records:
            record = self.prepare_record(zone, record)
            zone["records"].append(record)
            zone["by_name"][record["recordName"]] = record
        zone["units"] = {}

    def ranked_units(self, zone, index):
        """The index as ranked units, each a record that is not a CPLMaster with the masters
        that follow it: startRank counts units, as Apple's pairs of asset and master."""
        units = zone["units"].get(index)
        if units is None:
            units = []
            by_name = zone["by_name"]
            for name in zone["indexes"].get(index, []):
                record = by_name.get(name)
                if record is None or record.get("deleted"):
                    continue
                if record.get("recordType") == "CPLMaster" and units:
                    units[-1].append(record)
                else:
                    units.append([record])
            zone["units"][index] = units
        return units

    # ---- helpers -------------------------------------------------------------------------

    def switch(self, name):
        return self.switches.get(name)

    def issued_secrets(self):
        """Every token value handed out so far, by kind."""
        return {"sessionTokens": sorted(self.auth_by_token.keys()),
                "trustTokens": sorted(self.trust_tokens.keys()),
                "webTokens": sorted(self.web.keys()),
                "webUsers": sorted(self.web_users.keys()),
                "scnt": sorted(a.scnt for a in self.auth_by_id.values()),
                "sessionIds": sorted(self.auth_by_id.keys())}

    def account_flag(self, account, name):
        value = self.switches.get(name)
        return account.get(name) if value is None else bool(value)

    def trust_valid(self, account, token):
        entry = self.trust_tokens.get(token) if token else None
        return bool(entry and entry[0] == account["accountName"].lower()
                    and entry[1] > time.time())

    def new_trust_token(self, account):
        token = token_text("HSARMTKNSRVXWFla")
        self.trust_tokens[token] = (account["accountName"].lower(),
                                    time.time() + float(self.switch("trust_token_lifetime")))
        return token

    def new_session_token(self, auth):
        token = token_text("SSTK")
        auth.tokens.add(token)
        self.auth_by_token[token] = auth
        return token

    def auth_headers(self, auth, with_token=True):
        headers = [("X-Apple-ID-Session-Id", auth.session_id), ("scnt", auth.scnt),
                   ("X-Apple-ID-Account-Country", auth.account["country"]),
                   ("X-Apple-Auth-Attributes", b64(auth.session_id.encode()))]
        if with_token:
            headers.append(("X-Apple-Session-Token", self.new_session_token(auth)))
        return headers

    def signed_url(self, asset_id, expired=False):
        self.link_serial += 1
        expiry = int(time.time() + (-1 if expired else float(self.switch("link_lifetime"))))
        serial = self.link_serial
        mac = hmac.new(self.secret, ("%s|%d|%d" % (asset_id, expiry, serial)).encode(),
                       hashlib.sha256).hexdigest()[:32]
        return ("https://%s/B/%s/${f}?o=%s&v=1&x=3&a=%s&e=%d&s=%d&t=%s"
                % (CDN_HOST, asset_id, secrets.token_hex(4), asset_id[:8], expiry, serial, mac))

    def present(self, record, desired_keys, listed=False):
        """A record as an answer carries it: fresh download links, only the keys asked.
        @p listed: a query's or a change listing's answer (not a lookup's)."""
        record = copy.deepcopy(record)
        fields = record.get("fields")
        if fields is not None:
            if desired_keys:
                fields = {k: v for k, v in fields.items() if k in desired_keys}
                record["fields"] = fields
            for field in fields.values():
                value = field.get("value")
                if field.get("type") == "ASSETID" and isinstance(value, dict) and "asset" in value:
                    asset_id = value.pop("asset")
                    # A record may be listed without its link (noLink): the client asks
                    # records/lookup, which gives it.
                    if not (value.pop("noLink", False) and listed):
                        value["downloadURL"] = self.signed_url(
                            asset_id, listed and self.switch("listed_links_expired"))
        return record


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "AppleHttpServer"
    sys_version = ""

    # The default log line holds the query; the stand-in's own log holds no value at all.
    def log_message(self, fmt, *args):
        pass

    @property
    def state(self) -> StandIn:
        return self.server.state

    # ---- plumbing --------------------------------------------------------------------------

    def do_GET(self):
        self.handle_any("GET")

    def do_POST(self):
        self.handle_any("POST")

    def do_PUT(self):
        self.handle_any("PUT")

    def do_DELETE(self):
        self.handle_any("DELETE")

    def handle_any(self, method):
        length = int(self.headers.get("Content-Length") or 0)
        self.raw_body = self.rfile.read(length) if length > 0 else b""
        parsed = urllib.parse.urlsplit(self.path)
        parts = parsed.path.lstrip("/").split("/", 1)
        host = parts[0].lower()
        # A mapped URL may keep the explicit port the webservices map names.
        if host.endswith(":443"):
            host = host[:-4]
        path = "/" + (parts[1] if len(parts) > 1 else "")
        self.query = dict(urllib.parse.parse_qsl(parsed.query, keep_blank_values=True))
        self.host = host
        self.cookies = self.parse_cookies()
        self.asset_name = None
        status = 500
        # Downloads open at once, this one included, as it starts: their maximum over the log
        # is the client's concurrency.
        is_download = host.endswith(("icloud-content.com", "icloud-content.com.cn"))
        if is_download:
            with self.state.lock:
                self.state.open_downloads += 1
                open_downloads = self.state.open_downloads
        try:
            if host == "_control":
                status = self.control(method, path)
                return
            with self.state.lock:
                answer = self.route(method, host, path)
        except HttpAnswer as error:
            answer = error
        except Exception as error:  # a bug in the stand-in must not look like Apple's answer
            traceback.print_exc()
            answer = HttpAnswer(599, {"standInError": "%s: %s" % (type(error).__name__, error)})
        if host != "_control":
            status = answer.status
            with self.state.lock:
                self.state.requests.append({
                    "method": method, "host": host, "path": path,
                    "query": sorted(self.query.keys()), "status": status,
                    "authorization": "Authorization" in self.headers,
                    "cookies": sorted(self.cookies.keys()),
                    "scnt": "scnt" in self.headers,
                    "sessionId": "X-Apple-ID-Session-Id" in self.headers,
                    "range": "Range" in self.headers,
                })
                if self.state.switch("keep_bodies") and "ckdatabasews" in host:
                    self.state.requests[-1]["body"] = self.raw_body.decode("utf-8", "replace")
                if is_download:
                    self.state.requests[-1]["asset"] = self.asset_name
                    self.state.requests[-1]["openDownloads"] = open_downloads
            try:
                self.send(answer)
            finally:
                if is_download:
                    with self.state.lock:
                        self.state.open_downloads -= 1
            if self.state.switch("exit_after") == host + path:
                # The server gone mid-sign-in: the answer is out, then nothing listens.
                self.wfile.flush()
                print("exit after %s" % (host + path), flush=True)
                os._exit(0)

    def parse_cookies(self):
        cookies = {}
        for header in self.headers.get_all("Cookie") or []:
            for item in header.split(";"):
                if "=" in item:
                    name, value = item.strip().split("=", 1)
                    cookies[name] = value
        return cookies

    def json_body(self):
        if not self.raw_body:
            return None
        try:
            return json.loads(self.raw_body.decode("utf-8"))
        except (ValueError, UnicodeDecodeError):
            raise HttpAnswer(400, {"error": "body is not JSON"})

    def send(self, answer):
        body = answer.body
        content_type = "application/json;charset=UTF-8"
        if isinstance(body, (dict, list)):
            data = json.dumps(body).encode("utf-8")
        elif isinstance(body, str):
            data = body.encode("utf-8")
            content_type = "text/html;charset=UTF-8"
        elif isinstance(body, bytes):
            data = body
            content_type = "application/octet-stream"
        else:
            data = b""
        self.send_response(answer.status)
        names = {name.lower() for name, _ in answer.headers}
        for name, value in answer.headers:
            self.send_header(name, value)
        if "content-type" not in names and answer.status not in (204, 304):
            self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(data)))
        # A transfer cut midway: the length announced, part of the bytes sent.
        payload = b"" if self.command == "HEAD" else (
            data if answer.cut_after is None else data[:answer.cut_after])
        if answer.pace and payload:
            self.end_headers()
            chunk, delay = answer.pace
            for start in range(0, len(payload), chunk):
                self.wfile.write(payload[start:start + chunk])
                self.wfile.flush()
                time.sleep(delay)
        else:
            # Headers and body in one write, as a web server sends an answer it holds whole:
            # in two, the body would wait for the client's delayed ACK of the headers.
            self._headers_buffer.append(b"\r\n")
            self._headers_buffer.append(payload)
            self.flush_headers()
        if answer.cut_after is not None:
            self.wfile.flush()
            self.close_connection = True

    # ---- control -----------------------------------------------------------------------------

    def control(self, method, path):
        name = path.strip("/")
        if method == "GET" and name == "requests":
            with self.state.lock:
                answer = HttpAnswer(200, list(self.state.requests))
        elif method == "GET" and name == "secrets":
            # What the stand-in issued, for a test to look for in what the client leaves
            # behind (session files, logs, output): a test-only view by nature.
            with self.state.lock:
                answer = HttpAnswer(200, self.state.issued_secrets())
        elif method == "GET" and name == "switches":
            with self.state.lock:
                answer = HttpAnswer(200, dict(self.state.switches))
        elif method == "POST" and name == "change_zone":
            # {"container", "database", "zoneName", "records": [...] in change order,
            #  "indexes": {index: [names]} replacing those lists}: the library changes.
            try:
                value = self.json_body() or {}
            except HttpAnswer as error:
                self.send(error)
                return error.status
            with self.state.lock:
                zones = self.state.containers.get((value.get("container", "com.apple.notes"),
                                                   value.get("database", "private")), {})
                zone = zones.get(value.get("zoneName"))
                if zone is None:
                    answer = HttpAnswer(404, {"error": "no such zone"})
                else:
                    zone["indexes"].update(value.get("indexes") or {})
                    self.state.add_records(zone, value.get("records") or [])
                    self.state.db_generation += 1
                    answer = HttpAnswer(200, {"records": len(zone["records"])})
        elif method == "POST" and name in DEFAULT_SWITCHES:
            try:
                value = self.json_body()
            except HttpAnswer as error:
                self.send(error)
                return error.status
            with self.state.lock:
                self.state.switches[name] = value
                if name == "expire_links":
                    self.state.link_cutoff = self.state.link_serial if value else 0
            answer = HttpAnswer(200, {name: value})
        else:
            answer = HttpAnswer(404, {"error": "no such control"})
        self.send(answer)
        return answer.status

    # ---- routing -----------------------------------------------------------------------------

    def route(self, method, host, path):
        state = self.state
        busy = state.switch("busy")
        if busy:
            if isinstance(busy, int):
                busy = {"count": busy}
            hosts = busy.get("hosts")
            serial = int(busy.get("seen", 0))
            every = int(busy.get("every") or 0)
            chosen = not hosts or any(h in host for h in hosts)
            if chosen and every > 1:
                # A lasting storm: every Nth request of the chosen hosts is served.
                busy = dict(busy, seen=serial + 1)
                state.switches["busy"] = busy
                chosen = serial % every != every - 1
            if busy.get("count", 0) > 0 and chosen:
                busy = dict(busy)
                busy["count"] -= 1
                state.switches["busy"] = busy
                status = int(busy.get("status", 503))
                headers = [("Retry-After", str(busy.get("retryAfter", 1)))]
                if status == 429:
                    raise HttpAnswer(429, {"serverErrorCode": "THROTTLED",
                                           "reason": "Too many requests"}, headers)
                raise HttpAnswer(status, "Apple iCloud is temporary refusing to serve the "
                                 "requests", headers)
        if host in AUTH_HOSTS and path.startswith("/appleauth/auth"):
            return self.auth(method, path[len("/appleauth/auth"):])
        if host in SETUP_HOSTS and path.startswith("/setup/ws/1/"):
            return self.setup_service(method, path[len("/setup/ws/1/"):])
        if host.endswith("-ckdatabasews.icloud.com") or host.endswith(
                "-ckdatabasews.icloud.com.cn"):
            return self.cloudkit(method, path)
        if host.endswith(("icloud-content.com", "icloud-content.com.cn")) and \
                path.startswith("/B/"):
            return self.download(method, path)
        if host.endswith(("-contactsws.icloud.com", "-contactsws.icloud.com.cn")):
            return self.contacts_ws(method, path)
        if host.endswith(("-calendarws.icloud.com", "-calendarws.icloud.com.cn")):
            return self.calendar_ws(method, path)
        raise HttpAnswer(404, {"error": "unknown host or path"})

    # ---- Apple ID (idmsa) --------------------------------------------------------------------

    def auth_session(self):
        """The sign-in the scnt and X-Apple-ID-Session-Id headers name; refused without."""
        auth = self.state.auth_by_id.get(self.headers.get("X-Apple-ID-Session-Id", ""))
        if auth is None or self.headers.get("scnt") != auth.scnt:
            raise HttpAnswer(401, {"serviceErrors": [{"code": "-20101",
                                                      "message": "Session not found"}]})
        return auth

    def auth(self, method, path):
        state = self.state
        if method == "POST" and path == "/signin/init":
            body = self.json_body() or {}
            name = str(body.get("accountName", ""))
            account = state.accounts.get(name.lower())
            try:
                A = unb64(body.get("a"))
            except ValueError:
                raise HttpAnswer(400, {"serviceErrors": [{"code": "-20101"}]})
            protocols = body.get("protocols") or ["s2k"]
            if account is None:
                # Unknown names get a challenge no password answers, as a known name would.
                account = dict(ACCOUNT_DEFAULTS, accountName=name, password=secrets.token_hex(16),
                               salt=secrets.token_bytes(16), unknown=True)
            protocol = account["protocol"]
            if protocol not in protocols:
                raise auth_error(400, "-20101", "Unsupported protocol")
            srp = SrpServerSession(name, account["password"], account["salt"],
                                   int(account["iterations"]), protocol)
            try:
                B = srp.challenge(A)
            except ValueError:
                raise auth_error(400, "-20101", "Invalid client value")
            c = token_text("d-")
            state.pending[c] = (account, srp, name)
            # A server naming another derivation than the verifier's makes the client derive
            # the wrong key; the proof it then sends must be refused.
            named = state.switch("answer_protocol") or protocol
            return HttpAnswer(200, {"iteration": int(account["iterations"]),
                                    "salt": b64(account["salt"]), "protocol": named,
                                    "b": b64(B), "c": c})
        if method == "GET" and path == "/authorize/signin":
            # The page a browser opens first; its only use to a client is the headers.
            return HttpAnswer(200, "<!DOCTYPE html><html><body></body></html>",
                              [("X-Apple-ID-Session-Id", token_text("sid-")),
                               ("scnt", token_text("scnt-"))])
        if method == "POST" and path == "/signin/complete":
            return self.signin_complete()
        if method == "POST" and path == "/repair/complete":
            auth = self.auth_session()
            auth.repaired = True
            auth.verified = True
            return HttpAnswer(204, None, self.state.auth_headers(auth))
        if method == "GET" and path in ("", "/"):
            auth = self.auth_session()
            return HttpAnswer(200, self.boot_page(auth), self.state.auth_headers(auth, False))
        if method == "PUT" and path == "/verify/phone":
            auth = self.auth_session()
            body = self.json_body() or {}
            number = self.phone(auth, body.get("phoneNumber"))
            return HttpAnswer(200, {"trustedPhoneNumber": number, "mode": body.get("mode", "sms"),
                                    "securityCode": {"length": 6, "tooManyCodesSent": False,
                                                     "securityCodeLocked": False}},
                              self.state.auth_headers(auth, False))
        if method == "PUT" and path == "/verify/trusteddevice/securitycode":
            auth = self.auth_session()
            return HttpAnswer(202, None, self.state.auth_headers(auth, False))
        if method == "POST" and path in ("/verify/phone/securitycode",
                                         "/verify/trusteddevice/securitycode"):
            auth = self.auth_session()
            body = self.json_body() or {}
            if path == "/verify/phone/securitycode":
                self.phone(auth, body.get("phoneNumber"))
            code = (body.get("securityCode") or {}).get("code")
            if code != auth.account["code"]:
                raise HttpAnswer(400, {"service_errors": [{
                    "code": "-21669", "title": "Incorrect Verification Code",
                    "message": "Incorrect verification code."}], "hasError": True},
                    self.state.auth_headers(auth, False))
            auth.verified = True
            status = 200 if path == "/verify/phone/securitycode" else 204
            return HttpAnswer(status, {} if status == 200 else None,
                              self.state.auth_headers(auth))
        if method == "GET" and path == "/2sv/trust":
            auth = self.auth_session()
            if not auth.verified:
                raise auth_error(401, "-21669", "Not verified")
            auth.trusted = True
            headers = self.state.auth_headers(auth)
            headers.append(("X-Apple-TwoSV-Trust-Token", state.new_trust_token(auth.account)))
            return HttpAnswer(204, None, headers)
        raise HttpAnswer(404, {"error": "unknown auth path"})

    def phone(self, auth, phone_number):
        wanted = (phone_number or {}).get("id")
        for number in auth.account["trustedPhoneNumbers"]:
            if number.get("id") == wanted:
                return number
        raise auth_error(400, "-21675", "Unknown phone number")

    def signin_complete(self):
        state = self.state
        body = self.json_body() or {}
        entry = state.pending.pop(str(body.get("c", "")), None)
        if entry is None:
            raise auth_error(401, "-20101", "Your Apple ID or password was incorrect.")
        account, srp, name = entry
        if str(body.get("accountName", "")) != name:
            raise auth_error(401, "-20101", "Your Apple ID or password was incorrect.")
        try:
            m1 = unb64(body.get("m1"))
        except ValueError:
            raise auth_error(401, "-20101", "Your Apple ID or password was incorrect.")
        m2 = srp.verify(m1)
        # The client sends the server proof it expects too; a client that gets it wrong has
        # the session key wrong, so it is refused like a wrong password.
        try:
            m2_sent = unb64(body.get("m2"))
        except ValueError:
            m2_sent = b""
        if account.get("unknown") or m2 is None or not hmac.compare_digest(m2, m2_sent):
            raise auth_error(401, "-20101", "Your Apple ID or password was incorrect.")
        if state.account_flag(account, "locked"):
            raise auth_error(401, "-20209", "This Apple ID has been locked for security reasons.")
        refusal = state.switch("signin_refusal")
        if refusal:
            raise auth_error(int(refusal.get("status", 403)), str(refusal.get("code", "-20751")),
                             "This Apple ID cannot be used here.")
        auth = AuthSession(account)
        state.auth_by_id[auth.session_id] = auth
        trusted = any(state.trust_valid(account, t) for t in (body.get("trustTokens") or []))
        keys = state.switch("security_keys")
        if keys:
            auth.security_keys = True
            names = keys if isinstance(keys, list) else ["YubiKey 5C"]
            raise HttpAnswer(409, {"authType": "hsa2", "fsaChallenge": {
                "challenge": b64(secrets.token_bytes(32)), "keyHandles": [
                    b64(hashlib.sha256(n.encode()).digest()) for n in names],
                "rpId": "apple.com"}, "keyNames": names}, state.auth_headers(auth))
        if state.account_flag(account, "hsa2"):
            if trusted:
                auth.verified = auth.trusted = True
                return HttpAnswer(200, {"authType": "hsa2"}, state.auth_headers(auth))
            raise HttpAnswer(409, {"authType": "hsa2"}, state.auth_headers(auth))
        if state.account_flag(account, "legacy_2sa"):
            auth.pending_2sa = True
            return HttpAnswer(200, {"authType": "sa"}, state.auth_headers(auth))
        raise HttpAnswer(412, {"authType": "non-sa"}, state.auth_headers(auth))

    def boot_page(self, auth):
        phones = auth.account["trustedPhoneNumbers"]
        code = {"length": len(auth.account["code"]), "tooManyCodesSent": False,
                "tooManyCodesValidated": False, "securityCodeLocked": False,
                "securityCodeCooldown": False}
        verification = {"trustedPhoneNumbers": phones, "securityCode": code,
                        "authenticationType": "hsa2"}
        two_sv = {"hasTrustedDevices": True, "authInitialRoute": "auth/verify/trusteddevice",
                  "securityCode": code}
        if self.state.switch("old_boot_args"):
            two_sv["phoneNumberVerification"] = verification
        else:
            two_sv["bridgeInitiateData"] = {"phoneNumberVerification": verification,
                                            "apnsTopic": "com.apple.idmsauthwidget"}
        args = json.dumps({"direct": {"twoSV": two_sv, "scriptSk7Url": ""},
                           "additional": {"canRoute2sv": True}})
        return ("<!DOCTYPE html><html><head><title>Apple ID</title></head><body>"
                "<script type=\"application/json\" class=\"boot_args\">%s</script>"
                "</body></html>" % args.replace("</", "<\\/"))

    # ---- setup.icloud.com --------------------------------------------------------------------

    def region_suffix(self):
        """".cn" for a request to iCloud in China mainland (the .com.cn hosts), else ""."""
        return ".cn" if self.host.endswith(".com.cn") else ""

    def cookie(self, name, value, domain=None, max_age=None):
        # A browser takes a cookie only for a domain the answering host lies under: the .com.cn
        # hosts set theirs for .icloud.com.cn.
        domain = domain or ".icloud.com" + self.region_suffix()
        text = '%s="%s";Domain=%s;Path=/;Secure;HttpOnly' % (name, value, domain)
        if max_age is not None:
            text += ";Max-Age=%d" % max_age
        return ("Set-Cookie", text)

    def web_session(self, required=True):
        session = self.state.web.get(self.cookies.get("X-APPLE-WEBAUTH-TOKEN", "").strip('"'))
        if session is None and required:
            raise HttpAnswer(421, {"success": False,
                                   "error": "Missing X-APPLE-WEBAUTH-TOKEN cookie"})
        return session

    def login_answer(self, account, auth, full):
        state = self.state
        adp = bool(state.switch("adp"))
        dsinfo = {"dsid": account["dsid"], "appleId": account["accountName"],
                  "primaryEmail": account["accountName"], "fullName": account["fullName"],
                  "hsaVersion": 2 if state.account_flag(account, "hsa2") else (
                      1 if state.account_flag(account, "legacy_2sa") else 0),
                  "locked": False, "isWebAccessAllowed": not state.switch("web_access_off")}
        suffix = self.region_suffix()
        ck = "https://%s%s:443" % (CK_HOST, suffix)
        body = {
            "dsInfo": dsinfo,
            "hasMinimumDeviceForPhotosWeb": True,
            "iCDPEnabled": adp,
            "webservices": {
                "ckdatabasews": {"url": ck, "status": "active", "pcsRequired": True},
                "contacts": {"url": "https://p42-contactsws.icloud.com%s:443" % suffix,
                             "status": "active"},
                "calendar": {"url": "https://p42-calendarws.icloud.com%s:443" % suffix,
                             "status": "active"},
            },
            "isExtendedLogin": True,
            "hsaTrustedBrowser": auth.trusted,
        }
        if full is not None:
            body["hsaChallengeRequired"] = not full
        if state.switch("terms") and not account["terms_accepted"]:
            body["termsUpdateNeeded"] = True
        return body

    def setup_service(self, method, op):
        state = self.state
        if method == "POST" and op == "accountLogin":
            body = self.json_body() or {}
            auth = state.auth_by_token.get(str(body.get("dsWebAuthToken", "")))
            if auth is None:
                raise HttpAnswer(421, {"success": False, "error": "Invalid global session"})
            account = auth.account
            if not auth.trusted and state.trust_valid(account, body.get("trustToken")):
                auth.trusted = True
                auth.verified = True
            # Signed in once the second factor was given (or, without one, the repair).
            full = auth.verified
            answer = self.login_answer(account, auth, full)
            user = token_text("d=")
            state.web_users[user] = auth
            headers = [self.cookie("X-APPLE-WEBAUTH-USER", user),
                       self.cookie("X-APPLE-WEBAUTH-LOGIN", secrets.token_hex(8))]
            if full and not answer.get("termsUpdateNeeded"):
                token = token_text("v=2:t=")
                state.web[token] = WebSession(account, auth, float(state.switch(
                    "session_lifetime")))
                headers.append(self.cookie("X-APPLE-WEBAUTH-TOKEN", token))
                if auth.trusted:
                    headers.append(self.cookie("X-APPLE-WEBAUTH-HSA-TRUST", secrets.token_hex(16)))
            return HttpAnswer(200, answer, headers)
        if method == "POST" and op == "validate":
            if state.switch("refuse_session"):
                raise HttpAnswer(421, {"success": False, "error": "Authentication required"})
            session = self.web_session()
            if session.expires <= time.time():
                raise HttpAnswer(421, {"success": False, "error": "Authentication required"})
            answer = self.login_answer(session.account, session.auth, None)
            return HttpAnswer(200, answer)
        if op in ("listDevices", "sendVerificationCode", "validateVerificationCode"):
            return self.legacy(method, op)
        if method == "GET" and op == "getTerms":
            self.web_user()
            return HttpAnswer(200, {"iCloudTerms": {"version": 3, "url": "https://www.apple.com/"
                                                    "legal/internet-services/icloud/"}})
        if method == "POST" and op == "repairDone":
            auth = self.web_user()
            auth.account["terms_accepted"] = True
            return HttpAnswer(200, {})
        if op in ("requestWebAccessState", "enableDeviceConsentForPCS", "requestPCS") \
                and method == "POST":
            return self.adp(op)
        raise HttpAnswer(404, {"error": "unknown setup operation"})

    def web_user(self):
        auth = self.state.web_users.get(self.cookies.get("X-APPLE-WEBAUTH-USER", "").strip('"'))
        if auth is None:
            raise HttpAnswer(421, {"success": False, "error": "Missing X-APPLE-WEBAUTH-USER"})
        return auth

    def legacy(self, method, op):
        auth = self.web_user()
        if self.query.get("dsid") != auth.account["dsid"]:
            raise HttpAnswer(421, {"success": False, "error": "dsid does not match"})
        devices = [{"deviceType": "SMS", "areaCode": "", "phoneNumber": "*******" +
                    str(n.get("lastTwoDigits", "00")), "deviceId": str(n.get("id"))}
                   for n in auth.account["trustedPhoneNumbers"]]
        if method == "GET" and op == "listDevices":
            return HttpAnswer(200, {"devices": devices})
        body = self.json_body() or {}
        if not any(d["deviceId"] == str(body.get("deviceId")) for d in devices):
            raise HttpAnswer(400, {"success": False, "errorCode": "-21675",
                                   "errorMessage": "Unknown device"})
        if method == "POST" and op == "sendVerificationCode":
            return HttpAnswer(200, {"success": True})
        if method == "POST" and op == "validateVerificationCode":
            if str(body.get("verificationCode")) != auth.account["code"]:
                raise HttpAnswer(400, {"success": False, "errorCode": "-21669",
                                       "errorMessage": "Incorrect Verification Code"})
            auth.verified = True
            auth.trusted = bool(body.get("trustBrowser"))
            return HttpAnswer(200, {"success": True})
        raise HttpAnswer(405, {"error": "method"})

    def adp(self, op):
        state = self.state
        session = self.web_session()
        account = session.account
        setting = state.switch("adp")
        polls = int(setting.get("polls", 2)) if isinstance(setting, dict) else 2
        if op == "requestWebAccessState":
            if account["adp_consent_polls"] is not None and not account["adp_consented"]:
                account["adp_consent_polls"] += 1
                if account["adp_consent_polls"] >= polls:
                    account["adp_consented"] = True
            return HttpAnswer(200, {"isWebAccessAllowed": not state.switch("web_access_off"),
                                    "isDeviceConsentedForPCS": account["adp_consented"],
                                    "isICDRSDisabled": False,
                                    "deviceConsentForPCSExpiry":
                                        int((time.time() + 3600) * 1000)
                                        if account["adp_consented"] else 0})
        if op == "enableDeviceConsentForPCS":
            if account["adp_consent_polls"] is None:
                account["adp_consent_polls"] = 0
            return HttpAnswer(200, {"isDeviceConsentNotificationSent": True})
        # requestPCS: the device uploads its keys a moment after the consent.
        if not account["adp_consented"]:
            return HttpAnswer(200, {"isWebAccessAllowed": True, "isDeviceConsentedForPCS": False,
                                    "status": "failure",
                                    "message": "Requested the device to upload cookies."})
        account["pcs_calls"] += 1
        if account["pcs_calls"] < 2:
            return HttpAnswer(200, {"isWebAccessAllowed": True, "isDeviceConsentedForPCS": True,
                                    "status": "failure",
                                    "message": "Cookies not available yet on server."})
        session.pcs = True
        return HttpAnswer(200, {"isWebAccessAllowed": True, "isDeviceConsentedForPCS": True,
                                "status": "success", "message": "Cookies attached."},
                          [self.cookie("X-APPLE-WEBAUTH-PCS-Photos", secrets.token_hex(16)),
                           self.cookie("X-APPLE-WEBAUTH-PCS-Cloudkit", secrets.token_hex(16))])

    # ---- CloudKit ----------------------------------------------------------------------------

    # ---- contacts and calendar web services (JSON) -------------------------------------------

    def web_service_session(self):
        """The web session the cookies name, as the contacts and calendar services want it."""
        session = self.web_session(required=False)
        if self.state.switch("refuse_session") or session is None or \
                session.expires <= time.time():
            raise HttpAnswer(421, {"success": False, "error": "Authentication required"})
        return session

    def contacts_ws(self, method, path):
        webpim = self.state.webpim
        self.web_service_session()
        if method != "GET":
            raise HttpAnswer(405, {"error": "only GET is modelled"})
        if "/wbs/" in path:
            name = path.rsplit("/", 1)[-1]
            file_name = webpim.get("photos", {}).get(name)
            if file_name is None:
                raise HttpAnswer(404, {"error": "no such photo"})
            with open(os.path.join(self.state.folder, file_name), "rb") as file:
                return HttpAnswer(200, file.read(), [("Content-Type", "image/jpeg")])
        contacts = webpim.get("contacts", [])
        if path == "/co/startup":
            return HttpAnswer(200, {"prefToken": "pref-1", "syncToken": "sync-1",
                                    "groups": webpim.get("groups", []),
                                    "meCardId": webpim.get("meCardId", "")})
        if path == "/co/contacts":
            if self.query.get("prefToken") != "pref-1" or self.query.get("syncToken") != "sync-1":
                raise HttpAnswer(400, {"error": "unknown prefToken or syncToken"})
            limit = int(self.query.get("limit") or 0)
            offset = int(self.query.get("offset") or 0)
            page = contacts[offset:offset + limit] if limit > 0 else contacts[offset:]
            return HttpAnswer(200, {"contacts": page, "prefToken": "pref-1",
                                    "syncToken": "sync-1"})
        raise HttpAnswer(404, {"error": "unknown contacts operation"})

    def listed_event(self, event):
        omit = event.get("_listingOmits")
        listed = {k: v for k, v in event.items() if k != "_listingOmits" and
                  (not omit or k not in omit)}
        listed["extendedDetailsAreIncluded"] = not omit
        return listed

    def event_extras(self, guids):
        extras = {}
        for name, entries in self.state.webpim.get("eventExtras", {}).items():
            extras[name] = [e for e in entries
                            if any(e.get("guid", "").startswith(g) for g in guids)]
        return extras

    def legacy_reminders(self):
        """rd/startup: the old-style (never upgraded) reminder lists and reminders."""
        if self.query.get("clientVersion") != "4.0":
            raise HttpAnswer(400, {"error": "clientVersion 4.0 required"})
        legacy = self.state.webpim.get("legacyReminders", {})
        return HttpAnswer(200, {"Collections": legacy.get("Collections", []),
                                "Reminders": legacy.get("Reminders", [])})

    def calendar_ws(self, method, path):
        webpim = self.state.webpim
        self.web_service_session()
        if method != "GET":
            raise HttpAnswer(405, {"error": "only GET is modelled"})
        events = webpim.get("events", [])
        if path == "/rd/startup":
            return self.legacy_reminders()
        if path == "/ca/allcollections":
            return HttpAnswer(200, {"Collection": webpim.get("collections", [])})
        if path == "/ca/events":
            try:
                start = int(self.query["startDate"].replace("-", ""))
                end = int(self.query["endDate"].replace("-", ""))
            except (KeyError, ValueError):
                raise HttpAnswer(400, {"error": "startDate and endDate required"})
            max_years = self.state.switch("calendar_max_years")
            if max_years is None:
                max_years = webpim.get("maxRangeYears", 1000)
            if end < start or end - start > max_years * 10000:
                raise HttpAnswer(400, {"error": "range refused"})
            # An event is listed in every range that it overlaps.
            chosen = [e for e in events
                      if e["startDate"][0] <= end and e.get("endDate", e["startDate"])[0] >= start]
            answer = {"Event": [self.listed_event(e) for e in chosen]}
            answer.update(self.event_extras([e["guid"] for e in chosen]))
            return HttpAnswer(200, answer)
        if path.startswith("/ca/eventdetail/"):
            parts = [urllib.parse.unquote(p) for p in path.split("/")[3:]]
            for event in events:
                if len(parts) == 2 and [event.get("pGuid"), event.get("guid")] == parts:
                    full = {k: v for k, v in event.items() if k != "_listingOmits"}
                    full["extendedDetailsAreIncluded"] = True
                    answer = {"Event": [full]}
                    answer.update(self.event_extras([event["guid"]]))
                    return HttpAnswer(200, answer)
            raise HttpAnswer(404, {"error": "no such event"})
        raise HttpAnswer(404, {"error": "unknown calendar operation"})

    def cloudkit(self, method, path):
        state = self.state
        parts = path.strip("/").split("/")
        # database/1/<container>/production/<database>/<operation...>
        if len(parts) < 6 or parts[0] != "database" or parts[1] != "1" or method != "POST":
            raise ck_error(400, "BAD_REQUEST", "Unknown operation")
        container, database, op = parts[2], parts[4], "/".join(parts[5:])
        if "X-APPLE-WEBAUTH-TOKEN" not in self.cookies:
            raise ck_error(401, "AUTHENTICATION_FAILED", "Request failed with http status code 401")
        session = self.web_session(required=False)
        if state.switch("refuse_session") or session is None or \
                session.expires <= time.time():
            raise ck_error(421, "AUTHENTICATION_REQUIRED", "Authentication required")
        if session.auth.security_keys:
            raise ck_error(401, "AUTHENTICATION_FAILED", "no auth method found")
        if state.switch("web_access_off") or (state.switch("adp") and not session.pcs):
            raise ck_error(403, "ACCESS_DENIED", "private db access disabled for this account")
        if database not in ("private", "shared"):
            raise ck_error(400, "BAD_REQUEST", "Unknown database")
        zones = state.containers.get((container, database), {})
        body = self.json_body() or {}
        if op == "zones/list":
            return HttpAnswer(200, {"zones": [{"zoneID": z["zoneID"],
                                               "syncToken": self.zone_token(z, len(z["records"]))}
                                              for z in zones.values()]})
        if op == "changes/database":
            token = "db-%d" % state.db_generation
            changed = [] if body.get("syncToken") == token else [
                {"zoneID": z["zoneID"], "syncToken": self.zone_token(z, len(z["records"]))}
                for z in zones.values()]
            return HttpAnswer(200, {"syncToken": token, "moreComing": False, "zones": changed})
        if op == "records/query":
            return self.query_records(zones, body)
        if op == "internal/records/query/batch":
            return self.query_batch(zones, body)
        if op == "records/lookup":
            return self.lookup(zones, body)
        if op == "changes/zone":
            answers = []
            for entry in body.get("zones", []):
                if database == "shared" and entry.get("reverse"):
                    answers.append({"zoneID": entry.get("zoneID"), "serverErrorCode":
                                    "BAD_REQUEST",
                                    "reason": "Reverse sync of share db is unsupported"})
                else:
                    answers.append(self.zone_changes(zones, entry))
            return HttpAnswer(200, {"zones": answers})
        raise ck_error(400, "BAD_REQUEST", "Unknown operation")

    def zone_of(self, zones, zone_id):
        name = (zone_id or {}).get("zoneName", "_defaultZone")
        zone = zones.get(name)
        error = self.zone_error(name)
        if error is None and zone is not None and zone["revoked"]:
            error = {"serverErrorCode": "ZONE_NOT_FOUND", "reason": "Zone does not exist"}
        return name, zone, error

    def zone_error(self, name):
        setting = self.state.switch("zone_error")
        if not setting:
            return None
        if isinstance(setting, str):
            setting = {"zone": setting}
        if setting.get("zone") != name:
            return None
        return {"serverErrorCode": setting.get("serverErrorCode", "ZONE_NOT_FOUND"),
                "reason": setting.get("reason", "Zone does not exist")}

    def zone_token(self, zone, position, empties=0):
        text = json.dumps({"z": zone["zoneID"]["zoneName"], "p": position, "e": empties})
        return "AQAAAA" + base64.urlsafe_b64encode(text.encode()).decode().rstrip("=")

    def read_token(self, zone, token):
        if not token.startswith("AQAAAA"):
            raise ValueError("Unknown sync continuation type")
        try:
            text = token[6:]
            data = json.loads(base64.urlsafe_b64decode(text + "=" * (-len(text) % 4)))
            position, empties = int(data["p"]), int(data["e"])
        except (ValueError, KeyError, TypeError):
            raise ValueError("Invalid continuation format")
        if data.get("z") != zone["zoneID"]["zoneName"] or not 0 <= position <= len(
                zone["records"]):
            raise ValueError("Invalid continuation format")
        return position, empties

    def zone_changes(self, zones, entry):
        name, zone, error = self.zone_of(zones, entry.get("zoneID"))
        if zone is None and error is None:
            error = {"serverErrorCode": "ZONE_NOT_FOUND", "reason": "Zone does not exist"}
        if error:
            return dict({"zoneID": entry.get("zoneID")}, **error)
        records = zone["records"]
        token = entry.get("syncToken")
        if token == "":
            position, empties = len(records), 0
        elif token is None:
            position, empties = 0, 0
        else:
            try:
                position, empties = self.read_token(zone, str(token))
            except ValueError as problem:
                return {"zoneID": zone["zoneID"], "serverErrorCode": "BAD_REQUEST",
                        "reason": str(problem)}
        wanted_empties = int(self.state.switch("empty_pages") or 0)
        if position == 0 and empties < wanted_empties and records:
            return {"zoneID": zone["zoneID"], "moreComing": True, "records": [],
                    "syncToken": self.zone_token(zone, 0, empties + 1)}
        limit = max(1, min(int(entry.get("resultsLimit") or 200), 200))
        page = records[position:position + limit]
        position += len(page)
        desired = entry.get("desiredKeys")
        listed = [self.state.present(r, desired, True) for r in page]
        for record in listed:
            for key in zone["omit_in_changes"]:
                (record.get("fields") or {}).pop(key, None)
        return {"zoneID": zone["zoneID"], "moreComing": position < len(records),
                "records": listed,
                "syncToken": self.zone_token(zone, position, 0)}

    def query_records(self, zones, body):
        name, zone, error = self.zone_of(zones, body.get("zoneID"))
        if error:
            status = {"ZONE_NOT_FOUND": 404, "ACCESS_DENIED": 403, "BAD_REQUEST": 400}.get(
                error["serverErrorCode"], 500)
            raise ck_error(status, error["serverErrorCode"], error["reason"])
        if zone is None:
            raise ck_error(404, "ZONE_NOT_FOUND", "Zone does not exist")
        query = body.get("query") or {}
        record_type = query.get("recordType")
        if record_type == "CheckIndexingState":
            answer = {"records": [{"recordName": "CheckIndexingState", "recordType":
                                   "CheckIndexingState", "fields": {"state": {
                                       "type": "STRING",
                                       "value": self.state.switch("indexing_state")}}}]}
            if self.query.get("getCurrentSyncToken") == "true":
                answer["syncToken"] = self.zone_token(zone, len(zone["records"]))
            return HttpAnswer(200, answer)
        start = None
        filters = []
        for item in query.get("filterBy") or []:
            field = item.get("fieldName")
            comparator = item.get("comparator", "EQUALS")
            value = (item.get("fieldValue") or {}).get("value")
            if field == "startRank":
                start = int(value or 0)
            elif field == "direction":
                continue
            elif comparator in ("EQUALS", "IN"):
                filters.append((field, comparator, value))
            else:
                raise ck_error(400, "BAD_REQUEST", "Unsupported comparator %s" % comparator)
        # A parentId filter on an index the configuration keys as "<index>:<parentId>" takes
        # that list (an album's contents), since one asset may sit in several albums.
        for field, comparator, value in list(filters):
            keyed = "%s:%s" % (record_type, value)
            if field == "parentId" and comparator == "EQUALS" and keyed in zone["indexes"]:
                record_type = keyed
                filters.remove((field, comparator, value))
        if start is not None and not filters and record_type in zone["indexes"]:
            # Ranked paging of a Photos index: units from startRank, as many whole units as
            # resultsLimit holds records, no continuation marker.
            limit = max(1, min(int(body.get("resultsLimit") or 200), 200))
            page = []
            units = self.state.ranked_units(zone, record_type)
            for position in range(start, len(units)):
                if page and len(page) + len(units[position]) > limit:
                    break
                page.extend(units[position])
            answer = {"records": [self.state.present(r, body.get("desiredKeys"), True)
                                  for r in page]}
            if self.query.get("getCurrentSyncToken") == "true":
                answer["syncToken"] = self.zone_token(zone, len(zone["records"]))
            return HttpAnswer(200, answer)
        start = start or 0
        by_name = zone["by_name"]
        if record_type in zone["indexes"]:
            chosen = [by_name[n] for n in zone["indexes"][record_type]
                      if n in by_name and not by_name[n].get("deleted")]
        else:
            chosen = [r for r in by_name.values()
                      if r.get("recordType") == record_type and not r.get("deleted")]

        def plain(value):
            return value.get("recordName") if isinstance(value, dict) else value

        def matches(record):
            for field, comparator, value in filters:
                have = plain((record.get("fields", {}).get(field) or {}).get("value"))
                if comparator == "EQUALS" and have != plain(value):
                    return False
                if comparator == "IN" and have not in [plain(v) for v in (value or [])]:
                    return False
            return True

        chosen = [r for r in chosen if matches(r)][start:]
        offset = 0
        marker = body.get("continuationMarker")
        if marker:
            try:
                data = json.loads(base64.b64decode(marker, validate=True))
                offset = int(data["o"])
                if data.get("z") != name or data.get("t") != record_type or offset < 0:
                    raise ValueError
            except (ValueError, KeyError, TypeError):
                raise ck_error(400, "BAD_REQUEST", "Invalid continuation marker")
        limit = max(1, min(int(body.get("resultsLimit") or 200), 200))
        page = chosen[offset:offset + limit]
        answer = {"records": [self.state.present(r, body.get("desiredKeys"), True)
                                  for r in page]}
        if offset + limit < len(chosen):
            answer["continuationMarker"] = b64(json.dumps(
                {"z": name, "t": record_type, "o": offset + limit}).encode())
        if self.query.get("getCurrentSyncToken") == "true":
            answer["syncToken"] = self.zone_token(zone, len(zone["records"]))
        return HttpAnswer(200, answer)

    def query_batch(self, zones, body):
        """Photos counts: HyperionIndexCountLookup with indexCountID IN [count id]. A count id
        the configuration lists as an index counts its CPLAsset records; otherwise the pairs
        index of the same view (CPLAsset... -> CPLAssetAndMaster...) is counted."""
        answers = []
        for entry in body.get("batch") or []:
            name, zone, error = self.zone_of(zones, entry.get("zoneID"))
            if zone is None or error:
                answers.append(dict({"zoneID": entry.get("zoneID")}, **(error or {
                    "serverErrorCode": "ZONE_NOT_FOUND", "reason": "Zone does not exist"})))
                continue
            query = entry.get("query") or {}
            filters = query.get("filterBy") or []
            if isinstance(filters, dict):
                filters = [filters]
            ids = []
            for item in filters:
                if item.get("fieldName") == "indexCountID":
                    ids.extend((item.get("fieldValue") or {}).get("value") or [])
            if query.get("recordType") != "HyperionIndexCountLookup" or not ids:
                answers.append({"serverErrorCode": "BAD_REQUEST", "reason": "Unknown query"})
                continue
            records = []
            for count_id in ids:
                index = count_id if count_id in zone["indexes"] else count_id.replace(
                    "CPLAsset", "CPLAssetAndMaster", 1)
                count = sum(1 for unit in self.state.ranked_units(zone, index)
                            if unit[0].get("recordType") == "CPLAsset")
                records.append({"recordName": "HyperionIndexCountLookup-" + count_id,
                                "recordType": "HyperionIndexCountLookup",
                                "fields": {"itemCount": {"type": "INT64", "value": count}}})
            answers.append({"records": records[:1] if entry.get("resultsLimit") == 1
                            else records})
        return HttpAnswer(200, {"batch": answers})

    def lookup(self, zones, body):
        name, zone, error = self.zone_of(zones, body.get("zoneID"))
        if error:
            return HttpAnswer(200, {"records": [dict({"recordName": r.get("recordName")}, **error)
                                                for r in body.get("records", [])]})
        wanted = body.get("records") or []
        if len(wanted) > 200:
            raise ck_error(400, "BAD_REQUEST", "Too many records in one request")
        by_name = (zone or {"by_name": {}})["by_name"]
        records = []
        for item in wanted:
            record = by_name.get(item.get("recordName"))
            if record is None or record.get("deleted"):
                records.append({"recordName": item.get("recordName"),
                                "serverErrorCode": "NOT_FOUND", "reason": "Record not found"})
            else:
                records.append(self.state.present(record, body.get("desiredKeys")))
        return HttpAnswer(200, {"records": records})

    # ---- asset downloads -----------------------------------------------------------------------

    def download(self, method, path):
        state = self.state
        if method != "GET":
            raise HttpAnswer(405, None)
        parts = path.split("/")
        asset_id = parts[2] if len(parts) > 3 else ""
        try:
            expiry, serial = int(self.query.get("e", "")), int(self.query.get("s", ""))
        except ValueError:
            raise HttpAnswer(403, b"")
        mac = hmac.new(state.secret, ("%s|%d|%d" % (asset_id, expiry, serial)).encode(),
                       hashlib.sha256).hexdigest()[:32]
        if asset_id not in state.assets or not hmac.compare_digest(mac, self.query.get("t", "")):
            raise HttpAnswer(403, b"")
        self.asset_name = os.path.basename(state.assets[asset_id])
        if expiry <= time.time() or serial <= state.link_cutoff:
            raise HttpAnswer(410, b"")
        if int(state.switch("short_body") or 0) > 0:
            # What the CDN answers without the auth cookies: 200 and a short error body.
            state.switches["short_body"] = int(state.switch("short_body")) - 1
            return HttpAnswer(200, b'{"error":"auth"}\n', [("Content-Type", "application/json")])
        with open(state.assets[asset_id], "rb") as file:
            data = file.read()
        cut_after = None
        cut = state.switch("cut_downloads")
        if cut and int(cut.get("count", 0)) > 0:
            cut = dict(cut)
            cut["count"] = int(cut["count"]) - 1
            state.switches["cut_downloads"] = cut
            cut_after = int(cut.get("after", 0))
        slow = state.switch("slow_downloads")
        pace = (max(1, int(slow.get("chunk", 4096))), float(slow.get("delay", 0.1))) \
            if slow else None
        wanted = self.headers.get("Range")
        if not wanted:
            answer = HttpAnswer(200, data, [("Accept-Ranges", "bytes")], cut_after)
            answer.pace = pace
            return answer
        try:
            unit, byte_range = wanted.split("=", 1)
            first, last = byte_range.split("-", 1)
            if unit.strip() != "bytes" or "," in byte_range:
                raise ValueError
            if first == "":
                start = max(0, len(data) - int(last))
                end = len(data) - 1
            else:
                start = int(first)
                end = min(int(last), len(data) - 1) if last else len(data) - 1
            if start >= len(data) or end < start:
                raise ValueError
        except ValueError:
            raise HttpAnswer(416, b"", [("Content-Range", "bytes */%d" % len(data))])
        answer = HttpAnswer(206, data[start:end + 1],
                            [("Content-Range", "bytes %d-%d/%d" % (start, end, len(data))),
                             ("Accept-Ranges", "bytes")], cut_after)
        answer.pace = pace
        return answer


def default_config(folder):
    """An account with a few notes, a contact and a photo whose bytes the folder holds."""
    os.makedirs(folder, exist_ok=True)
    photo = os.path.join(folder, "IMG_0001.JPG")
    if not os.path.exists(photo):
        with open(photo, "wb") as file:
            file.write(bytes(range(256)) * 16)
    notes = []
    for n in range(1, 6):
        notes.append({"recordName": "note-%d" % n, "recordType": "Note",
                      "created": {"timestamp": 1700000000000 + n},
                      "modified": {"timestamp": 1700000500000 + n},
                      "fields": {
                          "TitleEncrypted": {"type": "ENCRYPTED_BYTES",
                                             "value": b64(("Note %d" % n).encode())},
                          "Deleted": {"type": "INT64", "value": 0}}})
    return {
        "accounts": [{"accountName": "user@example.com", "password": "correct horse",
                      "salt": b64(b"stand-in-salt-16"), "iterations": 1000,
                      "protocol": "s2k", "code": "123456"}],
        "zones": [
            {"container": "com.apple.notes", "zoneName": "Notes", "records": notes},
            {"container": "com.apple.photos.cloud", "zoneName": "PrimarySync", "records": [
                {"recordName": "master-1", "recordType": "CPLMaster", "fields": {
                    "filenameEnc": {"type": "STRING", "value": b64(b"IMG_0001.JPG")},
                    "itemType": {"type": "STRING", "value": "public.jpeg"},
                    "resOriginalRes": {"type": "ASSETID", "value": {"file": "IMG_0001.JPG"}}}},
                {"recordName": "asset-1", "recordType": "CPLAsset", "fields": {
                    "masterRef": {"type": "REFERENCE",
                                  "value": {"recordName": "master-1", "action": "NONE"}},
                    "assetDate": {"type": "TIMESTAMP", "value": 1700000000000}}}]},
        ],
    }


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--config", help="the account and its data (JSON)")
    parser.add_argument("--folder", help="where a default account is made without --config")
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--port", type=int, default=0)
    options = parser.parse_args()
    if options.config:
        with open(options.config, "r", encoding="utf-8") as file:
            config = json.load(file)
        folder = os.path.dirname(os.path.abspath(options.config))
    else:
        folder = os.path.abspath(options.folder or ".")
        config = default_config(folder)
    server = ThreadingHTTPServer(("127.0.0.1", options.port), Handler)
    server.daemon_threads = True
    server.state = StandIn(config, folder)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(options.cert, options.key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    print("ready %d" % server.server_address[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
