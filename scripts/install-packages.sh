#!/usr/bin/env bash
# Installs the Debian packages named on the command line that are not installed yet.
# Usage: scripts/install-packages.sh package...
# Automatic updates or another install may hold the package manager's locks for minutes; the
# install waits for them (up to ten minutes) instead of failing in its first second.
set -euo pipefail
missing=()
for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -gt 0 ] || exit 0

echo "Installing: ${missing[*]}"
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
wait_s=600
lock=(-o "DPkg::Lock::Timeout=$wait_s")

# Runs apt-get with its arguments, again while another process holds a lock it needs.
apt_get() {
    local deadline=$((SECONDS + wait_s)) log
    log="$(mktemp)"
    while true; do
        if DEBIAN_FRONTEND=noninteractive $SUDO apt-get "${lock[@]}" "$@" 2>"$log"; then
            rm -f "$log"
            return 0
        fi
        if ! grep -qiE 'could not (get|open) lock|unable to (acquire|lock)' "$log" ||
            [ "$SECONDS" -ge "$deadline" ]; then
            cat "$log" >&2
            rm -f "$log"
            return 1
        fi
        echo "Waiting for the package manager's lock (another install or update holds it)..." >&2
        sleep 5
    done
}

apt_get update -qq
apt_get install -y -qq --no-install-recommends "${missing[@]}"
