#!/usr/bin/env python3
"""A minimal SRP-6a client for the stand-in's tests: signs in through signin/init and
signin/complete and prints one JSON line with the statuses and the sign-in state headers the
test continues with. The client side is computed here independently of the server's code.

    standin_signin.py ROOT CA_FILE ACCOUNT PASSWORD [TRUST_TOKEN] [--wrong-m2]
"""

import base64
import hashlib
import json
import secrets
import ssl
import sys
import urllib.error
import urllib.request

N = int(
    "AC6BDB41324A9A9BF166DE5E1389582FAF72B6651987EE07FC3192943DB56050A37329CBB4"
    "A099ED8193E0757767A13DD52312AB4B03310DCD7F48A9DA04FD50E8083969EDB767B0CF60"
    "95179A163AB3661A05FBD5FAAAE82918A9962F0B93B855F97993EC975EEAA80D740ADBF4FF"
    "747359D041D5C33EA71D281E446B14773BCA97B43A23FB801676BD207A436C6481F1D2B907"
    "8717461A5B9D32E688F87748544523B524B0D57D5EA77A2775D2ECFA032CFBDBF52FB37861"
    "60279004E57AE6AF874E7303CE53299CCC041C7BC308D82A5698F3A8D0C38271AE35F8E9DB"
    "FBB694B5C803D89F7AE435DE236D525F54759B65E372FCD68EF20FA7111F9E4AFF73", 16)
G = 2


def strip(n):
    return n.to_bytes((n.bit_length() + 7) // 8, "big")


def pad(n):
    return n.to_bytes(256, "big")


def H(*parts):
    return hashlib.sha256(b"".join(parts)).digest()


def num(b):
    return int.from_bytes(b, "big")


def post(root, context, path, body):
    request = urllib.request.Request(root + "/idmsa.apple.com/appleauth/auth" + path,
                                     data=json.dumps(body).encode(), method="POST",
                                     headers={"Content-Type": "application/json"})
    try:
        with urllib.request.urlopen(request, context=context, timeout=60) as reply:
            return reply.status, reply.headers, reply.read()
    except urllib.error.HTTPError as error:
        return error.code, error.headers, error.read()


def main():
    arguments = [a for a in sys.argv[1:] if a != "--wrong-m2"]
    root, ca_file, account, password = arguments[:4]
    trust = arguments[4:5]
    context = ssl.create_default_context(cafile=ca_file)
    a = num(secrets.token_bytes(32)) | (1 << 255)
    A = pow(G, a, N)
    status, _, data = post(root, context, "/signin/init", {
        "a": base64.b64encode(strip(A)).decode(), "accountName": account,
        "protocols": ["s2k", "s2k_fo"]})
    if status != 200:
        print(json.dumps({"init": status}))
        return
    init = json.loads(data)
    salt, B = base64.b64decode(init["salt"]), num(base64.b64decode(init["b"]))
    digest = hashlib.sha256(password.encode()).digest()
    if init["protocol"] == "s2k_fo":
        digest = digest.hex().encode()
    key = hashlib.pbkdf2_hmac("sha256", digest, salt, init["iteration"], 32)
    x = num(H(strip(num(salt)), strip(num(H(b":" + key)))))
    k = num(H(strip(N), pad(G)))
    u = num(H(pad(A), pad(B)))
    S = pow((B - k * pow(G, x, N)) % N, a + u * x, N)
    K = H(strip(S))
    n_xor_g = bytes(p ^ q for p, q in zip(H(strip(N)), H(pad(G))))
    m1 = H(n_xor_g, H(account.encode()), strip(num(salt)), strip(A), strip(B), K)
    m2 = H(strip(A), m1, K)
    if "--wrong-m2" in sys.argv:
        m2 = bytes(32)
    status, headers, data = post(root, context, "/signin/complete?isRememberMeEnabled=true", {
        "accountName": account, "c": init["c"], "m1": base64.b64encode(m1).decode(),
        "m2": base64.b64encode(m2).decode(), "rememberMe": True, "trustTokens": trust})
    out = {"init": 200, "protocol": init["protocol"], "complete": status,
           "body": json.loads(data or b"null")}
    for name in ("X-Apple-Session-Token", "X-Apple-ID-Session-Id", "scnt"):
        out[name] = headers.get(name)
    print(json.dumps(out))


if __name__ == "__main__":
    main()
