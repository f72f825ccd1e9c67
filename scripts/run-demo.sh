#!/usr/bin/env bash
# Starts ORVEX from a build directory: on the real devices when one is present, otherwise with
# its built-in simulated devices (orvex --simulate). Without a display it runs under a virtual
# X server, where it cannot be seen; it then keeps running until Ctrl-C.
#   scripts/run-demo.sh [BUILD_DIR] [orvex options...]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${1:-build}"
shift || true
bin="$build_dir/bin"

args=("$@")
if [ ! -d "$bin/DefaultData" ] && [ -z "${ORVEX_DEFAULTS_DIR:-}" ]; then
  args+=(--defaults-dir "$here/DefaultData")
fi

if [ -n "${ORVEX_HID_BUS:-}" ]; then
  echo "Using the virtual HID bus in $ORVEX_HID_BUS"
else
  real_devices=$("$bin/orvexctl" devices --json 2>/dev/null | grep -c '"slot"' || true)
  if [ "$real_devices" = "0" ]; then
    echo "No device found: using simulated devices"
    args+=(--simulate)
  fi
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: ORVEX runs under a virtual X server and cannot be seen. Press Ctrl-C to end it."
  exec xvfb-run -a "$bin/orvex" "${args[@]}"
fi
exec "$bin/orvex" "${args[@]}"
