#!/usr/bin/env bash
# ThreadSanitizer over the threaded test suites and a short run of the application with its
# simulated devices. Builds only what it runs, in its own folder (TSan cannot share a build
# with the other sanitizers). See docs/sanitizers.md.
#   scripts/tsan.sh            build, run the suites, run the application for 20 s
# Options through the environment: BUILD_DIR (default build-tsan), JOBS (default 2),
# APP_SECONDS (default 20).
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
build_dir="${BUILD_DIR:-build-tsan}"
jobs="${JOBS:-2}"
app_seconds="${APP_SECONDS:-20}"
suites=(test_hid orvex_devices_tests orvex_lighting_tests orvex_apply_tests orvex_net_tests
  orvex_cloud_tests orvex_app_tests)

launcher=()
if command -v ccache >/dev/null; then
  export CCACHE_BASEDIR="$here" CCACHE_NOHASHDIR=1
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVEX_SANITIZE=thread \
  -DORVEX_BUILD_BENCH=OFF "${launcher[@]}"
cmake --build "$build_dir" -j "$jobs" --target "${suites[@]}" orvex orvex-devsim

# Every report fails the run; Qt's own internals are left out (tsan.supp says why).
export TSAN_OPTIONS="halt_on_error=0 exitcode=66 second_deadlock_stack=1 history_size=4 suppressions=$here/scripts/tsan.supp ${TSAN_OPTIONS:-}"
export QT_QPA_PLATFORM=offscreen
failed=0
for suite in "${suites[@]}"; do
  echo "== $suite"
  "$build_dir/bin/$suite" --gtest_brief=1 >"$build_dir/$suite.tsan.log" 2>&1 || failed=1
  grep -c "WARNING: ThreadSanitizer" "$build_dir/$suite.tsan.log" | sed 's/^/   reports: /'
  tail -n 3 "$build_dir/$suite.tsan.log"
done

echo "== orvex --simulate for $app_seconds s"
data="$(mktemp -d)"
"$build_dir/bin/orvex" --simulate --hidden --data-dir "$data" >"$build_dir/orvex.tsan.log" 2>&1 &
app=$!
sleep "$app_seconds"
kill -TERM "$app"
wait "$app" || failed=1
rm -rf "$data"
grep -c "WARNING: ThreadSanitizer" "$build_dir/orvex.tsan.log" | sed 's/^/   reports: /'

[ "$failed" -eq 0 ] && echo "ThreadSanitizer: no report" || echo "ThreadSanitizer: see $build_dir/*.tsan.log"
exit "$failed"
