#!/bin/sh
# Runs a command with a throw-away PostgreSQL: a new cluster in a temporary folder, listening
# only on a Unix socket there, its URL in ORVEX_TEST_POSTGRES_URL. The cluster is stopped and
# deleted whatever the command returns. PostgreSQL refuses to run as root: as root the
# cluster belongs to the "postgres" system user.
#
#   scripts/with-postgres.sh ctest --test-dir build -j2
set -eu

if [ "$#" -eq 0 ]; then
    echo "usage: $0 COMMAND [ARG...]" >&2
    exit 2
fi
bindir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
if [ -z "$bindir" ] || [ ! -x "$bindir/initdb" ]; then
    echo "$0: PostgreSQL is not installed (Debian package postgresql)" >&2
    exit 2
fi

folder=$(mktemp -d "${TMPDIR:-/tmp}/orvex-postgres.XXXXXX")
as_owner() { "$@"; }
if [ "$(id -u)" -eq 0 ]; then
    chown postgres: "$folder"
    as_owner() { runuser -u postgres -- "$@"; }
fi

stop_cluster() {
    if [ -f "$folder/data/postmaster.pid" ]; then
        as_owner "$bindir/pg_ctl" -D "$folder/data" -m immediate -w stop >/dev/null 2>&1 || true
    fi
    rm -rf "$folder"
}
trap stop_cluster EXIT
trap 'exit 130' INT TERM

as_owner "$bindir/initdb" -D "$folder/data" -U orvex -A trust --no-sync -E UTF8 \
    >"$folder/initdb.log" 2>&1 || { cat "$folder/initdb.log" >&2; exit 1; }
as_owner "$bindir/pg_ctl" -D "$folder/data" -l "$folder/server.log" -w \
    -o "-k $folder -c listen_addresses= -c fsync=off -c max_connections=200" start >/dev/null ||
    { cat "$folder/server.log" >&2; exit 1; }
"$bindir/createdb" -h "$folder" -U orvex orvex_test

ORVEX_TEST_POSTGRES_URL="postgresql://orvex@/orvex_test?host=$folder"
export ORVEX_TEST_POSTGRES_URL
status=0
"$@" || status=$?
exit "$status"
