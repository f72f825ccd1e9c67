#!/usr/bin/env bash
# Runs a set-up command of the README on a machine that has nothing installed by hand: a
# throw-away Debian 12 root made with mmdebstrap (variant apt), into which the checkout's
# committed state is cloned.
#   scripts/fresh-root.sh test [DEB_OUT_DIR]  the README's test command; with DEB_OUT_DIR the
#                                             Debian package is built there too
#   scripts/fresh-root.sh deps                only installs the packages (fills the package cache)
#   scripts/fresh-root.sh install-deb FILE    installs the package in a root of its own, starts
#                                             the application and orvexctl on simulated
#                                             devices, then removes the package
# Needs root (or sudo), mmdebstrap and the Debian archive. Environment:
#   ORVEX_ROOT_DIR    where the root is made (default /var/tmp/orvex-fresh-root); removed at the end
#   ORVEX_CCACHE_DIR  compiler cache shared with the root (default /var/cache/orvex-ccache)
#   ORVEX_APT_CACHE   downloaded packages kept between runs (default /var/cache/orvex-root-apt)
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
mode="${1:-test}"
arg="${2:-}"
case "$mode" in
  test | deps) ;;
  install-deb)
    if [ ! -f "$arg" ]; then
      echo "install-deb: no such package file: $arg" >&2
      exit 2
    fi
    arg="$(cd "$(dirname "$arg")" && pwd)/$(basename "$arg")"
    ;;
  *)
    echo "usage: $0 test [DEB_OUT_DIR] | deps | install-deb FILE" >&2
    exit 2
    ;;
esac

if [ "$(id -u)" -ne 0 ]; then
  exec sudo --preserve-env=ORVEX_ROOT_DIR,ORVEX_CCACHE_DIR,ORVEX_APT_CACHE "$0" "$@"
fi
if ! command -v mmdebstrap >/dev/null; then
  echo "mmdebstrap is not installed: apt-get install mmdebstrap" >&2
  exit 1
fi

root="${ORVEX_ROOT_DIR:-/var/tmp/orvex-fresh-root}"
ccache_dir="${ORVEX_CCACHE_DIR:-/var/cache/orvex-ccache}"
apt_cache="${ORVEX_APT_CACHE:-/var/cache/orvex-root-apt}"
# A path with a space: the set-up must not depend on a tidy checkout path. CI builds on the
# host at the same path, so that the tests' compiled-in source paths let the compiler cache
# serve both.
inner_checkout="/var/tmp/orvex-ci/orvex checkout"

case "$root" in
  / | "" | /usr | /var | /home | /tmp)
    echo "refusing to use $root as the throw-away root" >&2
    exit 2
    ;;
esac

unmount_all() {
  # Deepest first; a lazy unmount keeps a busy leftover from blocking the removal.
  local m
  if [ -d "$root" ]; then
    while read -r m; do
      umount "$m" 2>/dev/null || umount -l "$m" || true
    done < <(findmnt -rn -o TARGET | grep -F "$root/" | sort -r)
  fi
}

remove_root() {
  unmount_all
  if findmnt -rn -o TARGET | grep -qF "$root/"; then
    echo "fresh root: $root still has mounts; left in place" >&2
    return 1
  fi
  rm -rf --one-file-system "$root"
}

# A previous run that was killed may have left its root behind.
[ -e "$root" ] && remove_root
trap 'remove_root' EXIT

mkdir -p "$ccache_dir" "$apt_cache"
sources=()
[ -f /etc/apt/sources.list.d/debian.sources ] && sources=(/etc/apt/sources.list.d/debian.sources)

echo "fresh root: making a Debian 12 root in $root"
if ! mmdebstrap --variant=apt --include=ca-certificates,git \
  --aptopt='Acquire::Retries "3"' \
  --aptopt='Acquire::Check-Valid-Until "false"' \
  --skip=essential/unlink --skip=cleanup/apt/cache \
  --setup-hook='mkdir -p "$1/var/cache/apt/archives/"' \
  --setup-hook="sync-in $apt_cache /var/cache/apt/archives/" \
  bookworm "$root" "${sources[@]}" >"$root.log" 2>&1; then
  tail -n 20 "$root.log" >&2
  echo "fresh root: could not make the root; is the Debian archive reachable?" >&2
  exit 1
fi
rm -f "$root.log"

mount -t proc proc "$root/proc"
for d in sys dev dev/pts dev/shm; do
  mkdir -p "$root/$d"
  mount --bind "/$d" "$root/$d"
done
mkdir -p "$root/var/cache/ccache"
mount --bind "$ccache_dir" "$root/var/cache/ccache"
cp -L /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true

run_in_root() {
  chroot "$root" /usr/bin/env -i \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    HOME=/root LANG=C.UTF-8 TERM=dumb \
    CCACHE_DIR=/var/cache/ccache JOBS="${JOBS:-$(nproc)}" "$@"
}

status=0
if [ "$mode" = test ] || [ "$mode" = deps ]; then
  mkdir -p "$(dirname "$root$inner_checkout")"
  git clone -q --no-hardlinks "$here" "$root$inner_checkout"
  run_in_root "$inner_checkout/scripts/dev.sh" "$mode" || status=$?
  if [ "$status" -eq 0 ] && [ -n "$arg" ]; then
    run_in_root /bin/sh -c 'cd "$1/build" && cpack -G DEB >/dev/null' sh "$inner_checkout" || status=$?
    mkdir -p "$arg"
    cp "$root$inner_checkout"/build/orvex_*.deb "$arg/" || status=1
  fi
else
  cp "$arg" "$root/tmp/"
  deb="/tmp/$(basename "$arg")"
  run_in_root /bin/bash -euo pipefail -c '
    apt-get update -q >/dev/null
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q "$1" >/dev/null
    echo "installed: $(dpkg-query -W -f="\${Package} \${Version}" orvex)"
    orvex --help >/dev/null
    for page in orvex orvexctl orvex-devsim orvex-cloud; do
      test -f "/usr/share/man/man1/$page.1.gz"
    done
    test -f /usr/lib/udev/rules.d/70-orvex.rules || test -f /lib/udev/rules.d/70-orvex.rules
    test -f /usr/share/dbus-1/interfaces/org.orvex.Orvex1.xml
    test -f /usr/share/orvex/org.orvex.Orvex-autostart.desktop
    mkdir -p /tmp/run && chmod 700 /tmp/run
    export XDG_RUNTIME_DIR=/tmp/run QT_QPA_PLATFORM=offscreen HOME=/tmp/home
    timeout 60 orvex --simulate --screenshot /tmp/window.png
    test -s /tmp/window.png && echo "orvex --simulate: window shown"
    orvex-devsim --bus /tmp/bus --device keyboard --device mouse </dev/null >/tmp/devsim.out &
    sim=$!
    for i in $(seq 50); do [ -s /tmp/devsim.out ] && break; sleep 0.1; done
    ORVEX_HID_BUS=/tmp/bus orvexctl devices
    # A session bus, as a desktop has one: orvexctl then goes through the running application.
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends dbus >/dev/null
    dbus-run-session -- /bin/bash -euo pipefail -c "
      orvex --hid-bus /tmp/bus --data-dir /tmp/data --hidden 2>/tmp/orvex.err &
      app=\$!
      for i in \$(seq 150); do
        ORVEX_HID_BUS=/tmp/bus orvexctl light-control >/dev/null 2>&1 && break
        sleep 0.2
      done
      ORVEX_HID_BUS=/tmp/bus orvexctl gamemode select \"Game mode 2\" | tee /tmp/select.out
      grep -q \"running application\" /tmp/select.out
      ORVEX_HID_BUS=/tmp/bus orvexctl gamemode active
      kill \$app; wait \$app || true
    "
    echo "orvexctl through the running application: done"
    kill $sim; wait $sim || true
    DEBIAN_FRONTEND=noninteractive apt-get purge -y -q orvex >/dev/null
    if [ -e /usr/bin/orvex ] || [ -e /usr/share/orvex ]; then
      echo "files left after removal" >&2; exit 1
    fi
    echo "removed cleanly"
  ' sh "$deb" || status=$?
fi

# Keep the downloaded packages for the next run; the root itself goes.
cp -a "$root/var/cache/apt/archives/." "$apt_cache/" 2>/dev/null || true
rm -f "$apt_cache/lock"
rm -rf "$apt_cache/partial"

if [ "$status" -ne 0 ]; then
  echo "fresh root: $mode failed with status $status" >&2
fi
exit "$status"
