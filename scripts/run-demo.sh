#!/usr/bin/env bash
# Starts ORVEX from a build directory. When no real device is present, a simulated keyboard
# and mouse are put on a private virtual HID bus first, so there is something to see.
set -euo pipefail
build_dir="${1:-build}"
bin="$build_dir/bin"

real_devices=$("$bin/orvexctl" devices --json 2>/dev/null | grep -c '"slot"' || true)
if [ "${ORVEX_HID_BUS:-}" = "" ] && [ "$real_devices" = "0" ]; then
  bus="$(mktemp -d "${XDG_RUNTIME_DIR:-/tmp}/orvex-bus.XXXXXX")"
  "$bin/orvex-devsim" --bus "$bus" --device keyboard --device rx520 < /dev/null > /dev/null &
  sim=$!
  trap 'kill $sim 2>/dev/null; wait $sim 2>/dev/null; rm -rf "$bus"' EXIT
  for _ in $(seq 50); do
    [ "$(ls "$bus"/*.sock 2>/dev/null | wc -l)" -ge 4 ] && break
    sleep 0.1
  done
  export ORVEX_HID_BUS="$bus"
  echo "No device found: using simulated devices on $bus"
fi

"$bin/orvexctl" devices
