#!/usr/bin/env python3
"""Plays the server of one Apple SRP-6a sign-in over standard input and output, one JSON
object a line, with the shapes of signin/init and signin/complete:

  in   {"accountName", "password", "salt" (base64), "iteration", "protocol", "b" (hex, optional)}
  in   {"a": base64(A), "accountName"}
  out  {"salt", "b", "c", "iteration", "protocol"}       or {"error": why} for an unusable A
  in   {"accountName", "c", "m1", "m2"}
  out  {"m2": base64(M2)}                                  or {"refused": true}

The first line configures the account (the stand-in reads it from its account file).
"""

import base64
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from apple_srp import SrpServerSession  # noqa: E402


def read():
    line = sys.stdin.readline()
    if not line:
        sys.exit(1)
    return json.loads(line)


def write(answer):
    sys.stdout.write(json.dumps(answer) + "\n")
    sys.stdout.flush()


def main():
    config = read()
    private_b = int(config["b"], 16) if config.get("b") else None
    session = SrpServerSession(config["accountName"], config["password"],
                               base64.b64decode(config["salt"]), int(config["iteration"]),
                               config["protocol"], private_b)
    init = read()
    if init.get("accountName") != config["accountName"]:
        write({"error": "unknown account"})
        return 0
    try:
        B = session.challenge(base64.b64decode(init["a"]))
    except ValueError as error:
        write({"error": str(error)})
        return 0
    write({"salt": base64.b64encode(session.salt).decode("ascii"),
           "b": base64.b64encode(B).decode("ascii"), "c": "c-1", "iteration": session.iterations,
           "protocol": session.protocol})
    complete = read()
    m2 = None
    if complete.get("c") == "c-1" and complete.get("accountName") == config["accountName"]:
        m2 = session.verify(base64.b64decode(complete.get("m1", "")))
    write({"m2": base64.b64encode(m2).decode("ascii")} if m2 else {"refused": True})
    return 0


if __name__ == "__main__":
    sys.exit(main())
