"""SRP-6a server side as Apple's sign-in speaks it, for the iCloud stand-in.

SHA-256, the RFC 5054 2048-bit group, the user name left out of x, and the byte conventions
the open clients share: integers travel as big-endian bytes without leading zeros, PAD()
fills to the length of N. Standard library only.
"""

import hashlib
import secrets

_N_HEX = (
    "AC6BDB41324A9A9BF166DE5E1389582FAF72B6651987EE07FC3192943DB56050A37329CBB4"
    "A099ED8193E0757767A13DD52312AB4B03310DCD7F48A9DA04FD50E8083969EDB767B0CF60"
    "95179A163AB3661A05FBD5FAAAE82918A9962F0B93B855F97993EC975EEAA80D740ADBF4FF"
    "747359D041D5C33EA71D281E446B14773BCA97B43A23FB801676BD207A436C6481F1D2B907"
    "8717461A5B9D32E688F87748544523B524B0D57D5EA77A2775D2ECFA032CFBDBF52FB37861"
    "60279004E57AE6AF874E7303CE53299CCC041C7BC308D82A5698F3A8D0C38271AE35F8E9DB"
    "FBB694B5C803D89F7AE435DE236D525F54759B65E372FCD68EF20FA7111F9E4AFF73"
)
N = int(_N_HEX, 16)
G = 2
_N_LEN = (N.bit_length() + 7) // 8


def _bytes(n: int) -> bytes:
    """Big-endian, leading zero bytes stripped (an empty string for 0)."""
    return n.to_bytes((n.bit_length() + 7) // 8, "big")


def _pad(n: int) -> bytes:
    return n.to_bytes(_N_LEN, "big")


def _h(*parts: bytes) -> bytes:
    digest = hashlib.sha256()
    for part in parts:
        digest.update(part)
    return digest.digest()


def _int(data: bytes) -> int:
    return int.from_bytes(data, "big")


def password_key(password: str, salt: bytes, iterations: int, protocol: str) -> bytes:
    """Apple's password key: PBKDF2 over SHA-256 of the password, raw for s2k and as
    lower-case hex text for s2k_fo."""
    digest = hashlib.sha256(password.encode("utf-8")).digest()
    if protocol == "s2k_fo":
        digest = digest.hex().encode("ascii")
    elif protocol != "s2k":
        raise ValueError("unknown protocol %r" % protocol)
    return hashlib.pbkdf2_hmac("sha256", digest, salt, iterations, 32)


class SrpServerSession:
    """One sign-in attempt: challenge() answers the client's A with B, verify() checks the
    client's proof and returns the server's."""

    def __init__(self, account_name: str, password: str, salt: bytes, iterations: int,
                 protocol: str):
        self._account_name = account_name.encode("utf-8")
        self._salt = salt
        key = password_key(password, salt, iterations, protocol)
        # The inner digest enters x as an integer, so without its leading zero bytes.
        inner = _bytes(_int(_h(b":" + key)))
        x = _int(_h(_bytes(_int(salt)), inner))
        self._v = pow(G, x, N)
        self._k = _int(_h(_bytes(N), _pad(G)))
        self._b = 0
        self._A = 0
        self._B = 0
        self._K = b""
        self._m1 = b""

    def challenge(self, A: bytes) -> bytes:
        a_value = _int(A)
        if not A or a_value % N == 0:
            raise ValueError("unusable A")
        self._A = a_value
        while True:
            self._b = _int(secrets.token_bytes(32))
            self._B = (self._k * self._v + pow(G, self._b, N)) % N
            if self._B % N:
                break
        u = _int(_h(_pad(self._A), _pad(self._B)))
        if u == 0:
            raise ValueError("unusable A")
        S = pow(self._A * pow(self._v, u, N) % N, self._b, N)
        self._K = _h(_bytes(S))
        h_n = _h(_bytes(N))
        h_g = _h(_pad(G))
        n_xor_g = bytes(p ^ q for p, q in zip(h_n, h_g))
        self._m1 = _h(n_xor_g, _h(self._account_name), _bytes(_int(self._salt)),
                      _bytes(self._A), _bytes(self._B), self._K)
        return _bytes(self._B)

    def verify(self, m1: bytes):
        if not self._m1 or not secrets.compare_digest(m1, self._m1):
            return None
        return _h(_bytes(self._A), self._m1, self._K)
