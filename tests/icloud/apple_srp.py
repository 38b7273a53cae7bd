#!/usr/bin/env python3
"""The server half of Apple's SRP-6a sign-in, for the iCloud stand-in.

Apple's parameters: SHA-256, the 2048-bit group of RFC 5054 (g = 2), the password key
PBKDF2-HMAC-SHA256(p, salt, iterations, 32) with p = SHA-256(password) raw ("s2k") or as
lower-case hex text ("s2k_fo"), and x made without the account name. Numbers travel as
big-endian bytes without leading zeros; PAD() widens them to the length of N where the
hashes of k and u ask for it.

Run with --selftest to check the arithmetic against RFC 5054's own test vectors (SHA-1,
1024-bit group) before trusting it as a server.

Standard library only.
"""

import hashlib
import hmac
import secrets
import sys


def _from_hex(text):
    return int("".join(text.split()), 16)


# RFC 5054, appendix A: the 1024-bit group (test vectors only) and the 2048-bit one Apple uses.
N_1024 = _from_hex("""
    EEAF0AB9 ADB38DD6 9C33F80A FA8FC5E8 60726187 75FF3C0B 9EA2314C 9C256576 D674DF74 96EA81D3
    383B4813 D692C6E0 E0D5D8E2 50B98BE4 8E495C1D 6089DAD1 5DC7D7B4 6154D6B6 CE8EF4AD 69B15D49
    82559B29 7BCF1885 C529F566 660E57EC 68EDBC3C 05726CC0 2FD4CBF4 976EAA9A FD5138FE 8376435B
    9FC61D2F C0EB06E3""")
N_2048 = _from_hex("""
    AC6BDB41 324A9A9B F166DE5E 1389582F AF72B665 1987EE07 FC319294 3DB56050 A37329CB B4A099ED
    8193E075 7767A13D D52312AB 4B03310D CD7F48A9 DA04FD50 E8083969 EDB767B0 CF609517 9A163AB3
    661A05FB D5FAAAE8 2918A996 2F0B93B8 55F97993 EC975EEA A80D740A DBF4FF74 7359D041 D5C33EA7
    1D281E44 6B14773B CA97B43A 23FB8016 76BD207A 436C6481 F1D2B907 8717461A 5B9D32E6 88F87748
    544523B5 24B0D57D 5EA77A27 75D2ECFA 032CFBDB F52FB378 61602790 04E57AE6 AF874E73 03CE5329
    9CCC041C 7BC308D8 2A5698F3 A8D0C382 71AE35F8 E9DBFBB6 94B5C803 D89F7AE4 35DE236D 525F5475
    9B65E372 FCD68EF2 0FA7111F 9E4AFF73""")
G = 2


def to_bytes(number):
    """Big-endian, no leading zero bytes (zero is the empty string)."""
    return number.to_bytes((number.bit_length() + 7) // 8, "big")


def to_int(data):
    return int.from_bytes(data, "big")


class Group:
    """One group and hash; every formula of the exchange, written once for both uses."""

    def __init__(self, modulus, generator, hash_name):
        self.N = modulus
        self.g = generator
        self.hash_name = hash_name
        self.width = len(to_bytes(modulus))

    def H(self, *parts):
        digest = hashlib.new(self.hash_name)
        for part in parts:
            digest.update(part)
        return digest.digest()

    def pad(self, number):
        return number.to_bytes(self.width, "big")

    def k(self):
        return to_int(self.H(to_bytes(self.N), self.pad(self.g)))

    def u(self, A, B):
        return to_int(self.H(self.pad(A), self.pad(B)))

    def x(self, salt, user, secret):
        # The salt and the inner digest enter the outer hash as numbers written back to bytes.
        inner = to_int(self.H(user + b":" + secret))
        return to_int(self.H(to_bytes(to_int(salt)), to_bytes(inner)))

    def verifier(self, x):
        return pow(self.g, x, self.N)

    def server_public(self, b, v):
        return (self.k() * v + pow(self.g, b, self.N)) % self.N

    def server_secret(self, A, v, u, b):
        return pow(A * pow(v, u, self.N) % self.N, b, self.N)

    def client_secret(self, B, a, x, u):
        base = (B - self.k() * pow(self.g, x, self.N)) % self.N
        return pow(base, a + u * x, self.N)

    def proofs(self, account, salt, A, B, K):
        """(M1, M2) as digests."""
        n_xor_g = bytes(p ^ q for p, q in zip(self.H(to_bytes(self.N)), self.H(self.pad(self.g))))
        m1 = self.H(n_xor_g, self.H(account), to_bytes(to_int(salt)), to_bytes(A), to_bytes(B), K)
        return m1, self.H(to_bytes(A), m1, K)


APPLE = Group(N_2048, G, "sha256")


def password_key(password, salt, iterations, protocol):
    digest = hashlib.sha256(password.encode("utf-8")).digest()
    if protocol == "s2k_fo":
        digest = digest.hex().encode("ascii")
    elif protocol != "s2k":
        raise ValueError("unknown protocol %r" % protocol)
    return hashlib.pbkdf2_hmac("sha256", digest, salt, iterations, 32)


class SrpServerSession:
    """One sign-in attempt: challenge(A) gives B, verify(M1) gives M2 or None.

    The verifier is made from the password as Apple's servers hold it; a client that derives
    its key with the other protocol's rule computes another x and is refused."""

    def __init__(self, account_name, password, salt, iterations, protocol, private_b=None):
        if not salt:
            raise ValueError("empty salt")
        self._account = account_name.encode("utf-8")
        self.salt = bytes(salt)
        self.iterations = iterations
        self.protocol = protocol
        key = password_key(password, self.salt, iterations, protocol)
        self._v = APPLE.verifier(APPLE.x(self.salt, b"", key))
        # private_b fixes b for tests of known values; a real session draws it.
        self._b = private_b if private_b is not None else secrets.randbits(256) | (1 << 255)
        self._A = None
        self._K = None
        self._m1 = None
        self._m2 = None

    def challenge(self, A):
        value = to_int(A)
        if not A or len(A) > APPLE.width or value % APPLE.N == 0 or value >= APPLE.N:
            raise ValueError("unusable A")
        B = APPLE.server_public(self._b, self._v)
        u = APPLE.u(value, B)
        if u == 0:
            raise ValueError("u is zero")
        S = APPLE.server_secret(value, self._v, u, self._b)
        self._A = value
        self._K = APPLE.H(to_bytes(S))
        self._m1, self._m2 = APPLE.proofs(self._account, self.salt, value, B, self._K)
        return to_bytes(B)

    def verify(self, m1):
        if self._m1 is None or not hmac.compare_digest(bytes(m1), self._m1):
            return None
        return self._m2


def _selftest():
    """RFC 5054 appendix B, through the same formulas (SHA-1, 1024-bit group)."""
    group = Group(N_1024, G, "sha1")
    salt = bytes.fromhex("BEB25379 D1A8581E B5A72767 3A2441EE".replace(" ", ""))
    a = _from_hex("60975527 035CF2AD 1989806F 0407210B C81EDC04 E2762A56 AFD529DD DA2D4393")
    b = _from_hex("E487CB59 D31AC550 471E81F0 0F6928E0 1DDA08E9 74A004F4 9E61F5D1 05284D20")
    expected = {
        "k": _from_hex("7556AA04 5AEF2CDD 07ABAF0F 665C3E81 8913186F"),
        "x": _from_hex("94B7555A ABE9127C C58CCF49 93DB6CF8 4D16C124"),
        "v": _from_hex("""
            7E273DE8 696FFC4F 4E337D05 B4B375BE B0DDE156 9E8FA00A 9886D812 9BADA1F1 822223CA
            1A605B53 0E379BA4 729FDC59 F105B478 7E5186F5 C671085A 1447B52A 48CF1970 B4FB6F84
            00BBF4CE BFBB1681 52E08AB5 EA53D15C 1AFF87B2 B9DA6E04 E058AD51 CC72BFC9 033B564E
            26480D78 E955A5E2 9E7AB245 DB2BE315 E2099AFB"""),
        "A": _from_hex("""
            61D5E490 F6F1B795 47B0704C 436F523D D0E560F0 C64115BB 72557EC4 4352E890 3211C046
            92272D8B 2D1A5358 A2CF1B6E 0BFCF99F 921530EC 8E393561 79EAE45E 42BA92AE ACED8251
            71E1E8B9 AF6D9C03 E1327F44 BE087EF0 6530E69F 66615261 EEF54073 CA11CF58 58F0EDFD
            FE15EFEA B349EF5D 76988A36 72FAC47B 0769447B"""),
        "B": _from_hex("""
            BD0C6151 2C692C0C B6D041FA 01BB152D 4916A1E7 7AF46AE1 05393011 BAF38964 DC46A067
            0DD125B9 5A981652 236F99D9 B681CBF8 7837EC99 6C6DA044 53728610 D0C6DDB5 8B318885
            D7D82C7F 8DEB75CE 7BD4FBAA 37089E6F 9C6059F3 88838E7A 00030B33 1EB76840 910440B1
            B27AAEAE EB4012B7 D7665238 A8E3FB00 4B117B58"""),
        "u": _from_hex("CE38B959 3487DA98 554ED47D 70A7AE5F 462EF019"),
        "S": _from_hex("""
            B0DC82BA BCF30674 AE450C02 87745E79 90A3381F 63B387AA F271A10D 233861E3 59B48220
            F7C4693C 9AE12B0A 6F67809F 0876E2D0 13800D6C 41BB59B6 D5979B5C 00A172B4 A2A5903A
            0BDCAF8A 709585EB 2AFAFA8F 3499B200 210DCC1F 10EB3394 3CD67FC8 8A2F39A4 BE5BEC4E
            C0A3212D C346D7E4 74B29EDE 8A469FFE CA686E5A"""),
    }
    x = group.x(salt, b"alice", b"password123")
    v = group.verifier(x)
    A = pow(group.g, a, group.N)
    B = group.server_public(b, v)
    u = group.u(A, B)
    got = {
        "k": group.k(),
        "x": x,
        "v": v,
        "A": A,
        "B": B,
        "u": u,
        "S": group.server_secret(A, v, u, b),
    }
    failed = [name for name in expected if got[name] != expected[name]]
    if group.client_secret(B, a, x, u) != expected["S"]:
        failed.append("client S")
    for name in failed:
        print("selftest: %s differs from RFC 5054" % name, file=sys.stderr)
    return 1 if failed else 0


if __name__ == "__main__":
    if sys.argv[1:] == ["--selftest"]:
        sys.exit(_selftest())
    print("usage: apple_srp.py --selftest", file=sys.stderr)
    sys.exit(2)
