#!/usr/bin/env bash
# Runs screen_reader_test.py in a D-Bus session of its own, with a runtime
# directory of its own for the accessibility bus that the session starts.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
runtime="$(mktemp -d /tmp/vantomel-a11y-runtime.XXXXXX)"
trap 'rm -rf "$runtime"' EXIT
chmod 700 "$runtime"
export XDG_RUNTIME_DIR="$runtime"
unset DBUS_SESSION_BUS_ADDRESS AT_SPI_BUS_ADDRESS NO_AT_BRIDGE
# Debian's pyatspi belongs to the system's python3, whatever PATH prefers.
dbus-run-session -- /usr/bin/python3 -W ignore::DeprecationWarning "$here/screen_reader_test.py" "$@"
