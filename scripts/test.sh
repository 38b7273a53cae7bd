#!/usr/bin/env bash
# Sets up and builds the project twice (plain, and with AddressSanitizer +
# UndefinedBehaviorSanitizer), runs every test in both builds, then runs the fuzz targets
# briefly (about a minute in all) so that a regression in a reader is caught.
set -euo pipefail
cd "$(dirname "$0")/.."

# Says loudly that the sanitizer runtime, not a test, has failed.
sanitizer_broke() {
    {
        echo
        echo "=================================================================="
        echo "THE SANITIZER RUNTIME ITSELF FAILED ($1)."
        echo "This is not a failure of a test: the runtime died in its own work."
        echo "See cmake/SanitizerDefaults.cpp for the options that keep it working."
        echo "=================================================================="
    } >&2
    exit 1
}

# What the tests run besides the project: real CardDAV/CalDAV servers for the DAV source
# (Radicale with bcrypt passwords and a certificate made by openssl; Xandikos), curl for the
# DAV benchmark's floor (GPL tools, used only here, never linked), and headless Chromium with
# Qt's WebSockets to drive it for the report's test; an X server without a screen (Xvfb) and an
# icon theme for the window host's tests and screenshots.
scripts/install-packages.sh radicale python3-bcrypt xandikos openssl curl chromium libqt5websockets5-dev \
    xvfb xauth adwaita-icon-theme

# A test whose server, browser or kernel feature is missing fails here instead of skipping
# (tests/RequireAll.h): a run that passes has run every test.
export ICLOUD_TESTS_REQUIRE_ALL=1

scripts/setup.sh build
# A test that fails is run once more before the run fails: tst_dav_host's request counts
# against Radicale have come out one too high now and then on a loaded machine (a request sent
# again by the transport); a real fault fails twice.
(cd build && ctest --output-on-failure -j2 --repeat until-pass:2)

scripts/setup.sh build-asan -DICLOUD_SANITIZE=ON -DICLOUD_BUILD_BENCH=OFF
# The runtime's options are built into every executable (cmake/SanitizerDefaults.cpp).
# First the runtime's self-check, so that a broken runtime stops the run with its name.
(cd build-asan && ctest --output-on-failure -R '^sanitizer_probe$') ||
    sanitizer_broke "its self-check sanitizer_probe did not see the leak it made"
log=build-asan/Testing/ctest-output.log
set +e
(cd build-asan && ctest --output-on-failure -j2 --repeat until-pass:2 -E '^sanitizer_probe$') 2>&1 | tee "$log"
status=${PIPESTATUS[0]}
set -e
if grep -qE 'Sanitizer has encountered a fatal error|Tracer caught signal|Sanitizer CHECK failed' "$log"; then
    sanitizer_broke "see $log"
fi
[ "$status" -eq 0 ] || exit "$status"

scripts/fuzz.sh
