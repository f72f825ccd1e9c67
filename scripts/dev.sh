#!/usr/bin/env bash
# Sets up a Debian 12 machine for ORVEX, builds it, and runs it or its tests.
#   scripts/dev.sh run    install, build, start (with simulated devices when no real one is present)
#   scripts/dev.sh test   install, build, run the whole test suite
#   scripts/dev.sh deps   only install the packages
# Options through the environment: BUILD_DIR (default build), ORVEX_SANITIZE=ON for an
# AddressSanitizer + UndefinedBehaviorSanitizer build, JOBS (default: number of cores).
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
mode="${1:-}"
build_dir="${BUILD_DIR:-build}"
jobs="${JOBS:-$(nproc)}"

# The one package list, shared with CI.
mapfile -t packages < <(sed -e 's/#.*//' -e 's/[[:space:]]*$//' -e '/^$/d' "$here/scripts/packages.txt")

install_packages() {
  local missing=()
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  echo "Installing: ${missing[*]}"
  # apt-get downloads everything before it unpacks anything, so a failed download leaves the
  # machine as it was.
  if ! $sudo apt-get update -q || ! DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q \
    --no-install-recommends "${missing[@]}"; then
    echo "Could not install the packages above: is the Debian archive reachable?" >&2
    exit 1
  fi
}

build() {
  local launcher=()
  if command -v ccache >/dev/null; then
    # Paths relative to the checkout, so that every checkout of the project shares one cache.
    export CCACHE_BASEDIR="$here" CCACHE_NOHASHDIR=1
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  fi
  cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DORVEX_SANITIZE="${ORVEX_SANITIZE:-OFF}" "${launcher[@]}"
  cmake --build "$build_dir" -j "$jobs"
}

case "$mode" in
  deps)
    install_packages
    ;;
  run)
    install_packages
    build
    exec "$here/scripts/run-demo.sh" "$build_dir"
    ;;
  test)
    install_packages
    build
    cd "$build_dir"
    # The cloud tests run against a throw-away PostgreSQL as well as SQLite.
    "$here/scripts/with-postgres.sh" ctest --output-on-failure -j "$jobs" --timeout 300
    ;;
  *)
    echo "usage: $0 run|test|deps" >&2
    exit 2
    ;;
esac
