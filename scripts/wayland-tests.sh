#!/usr/bin/env bash
# Runs the widget tests (ctest label "widget") of the build folder given once more under a real
# Wayland compositor: weston's headless back end on a socket of its own in a private runtime
# folder, started here and stopped on every way out.
# Usage: bash scripts/wayland-tests.sh [BUILD-FOLDER] [JOBS]    (default build-tests, nproc)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-tests}
jobs=${2:-$(nproc)}

runtime=$(mktemp -d "${TMPDIR:-/tmp}/tamsel-wayland.XXXXXX")
chmod 700 "$runtime"
weston_pid=
cleanup() {
  if [ -n "$weston_pid" ]; then
    kill "$weston_pid" 2>/dev/null || true
    wait "$weston_pid" 2>/dev/null || true
  fi
  rm -rf "$runtime"
}
trap cleanup EXIT

socket=tamsel-test
XDG_RUNTIME_DIR=$runtime weston --backend=headless-backend.so --socket="$socket" \
  --idle-time=0 --no-config --log="$runtime/weston.log" &
weston_pid=$!
for _ in $(seq 100); do
  [ -S "$runtime/$socket" ] && break
  kill -0 "$weston_pid" 2>/dev/null || { cat "$runtime/weston.log" >&2; exit 1; }
  sleep 0.1
done
[ -S "$runtime/$socket" ] || { echo "weston did not start" >&2; cat "$runtime/weston.log" >&2; exit 1; }

# The socket by its full path: every test points XDG_RUNTIME_DIR at a folder of its own. The
# headless compositor has no seat, so the Wayland text input, which takes one for granted, is
# left out, and the tests of the keyboard focus skip themselves.
WAYLAND_DISPLAY=$runtime/$socket TAMSEL_TEST_PLATFORM=wayland QT_IM_MODULE=compose \
  ctest --test-dir "$build" -L widget --output-on-failure -j "$jobs"
