#!/usr/bin/env bash
# Times "tamsel-cli publish" of a generated file of COUNT events (default 1,000, the mixed kind
# of bench/run.sh) to a Radicale of its own on this machine: the first run, which creates every
# resource, a second, unchanged run, a third after one event's message was edited with
# "tamsel-cli set" (one PUT to the same resource), and a fourth without the state of the others.
# For each: the time, and the requests by method as the server logged them.
# Usage: bash bench/publish.sh [BUILD-FOLDER]    (default build-bench)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}
count=${COUNT:-1000}
python=/usr/bin/python3

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAMSEL_TESTS=OFF >/dev/null
cmake --build "$build" --target tamsel-cli tamsel-bench-events \
  -j"${CMAKE_BUILD_PARALLEL_LEVEL:-2}" >/dev/null
cli=$build/src/app/tamsel-cli

work=$(mktemp -d "${TMPDIR:-/tmp}/tamsel-publish-bench.XXXXXX")
server=
cleanup() {
  [ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/config" "$work/state" "$work/temp"
export XDG_CONFIG_HOME=$work/config XDG_STATE_HOME=$work/state TEMP=$work/temp
export DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/bus

port=$($python -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
head -c 18 /dev/urandom | base64 | tr -d '/+=' >"$work/password"
chmod 600 "$work/password"
printf 'bench:%s\n' "$(cat "$work/password")" >"$work/users"
cat >"$work/radicale.conf" <<CONF
[server]
hosts = 127.0.0.1:$port
[auth]
type = htpasswd
htpasswd_filename = $work/users
htpasswd_encryption = plain
[storage]
filesystem_folder = $work/collections
[rights]
type = owner_only
[logging]
level = info
CONF
$python -m radicale --config "$work/radicale.conf" 2>"$work/radicale.log" &
server=$!
for _ in $(seq 100); do
  $python -c "import socket; socket.create_connection(('127.0.0.1', $port), 0.2)" 2>/dev/null && break
  sleep 0.1
done
url=http://127.0.0.1:$port/bench/reminders/
$python tests/publish/caldav_probe.py "$url" bench "$work/password" make

"$build/bench/tamsel-bench-events" "$work/events.tms" "$count" mixed
echo "publish of $count events to a local Radicale $(radicale --version 2>/dev/null)"
printf '%-10s %9s %9s %6s %6s %7s %7s %6s\n' run seconds requests PUT DELETE PROPFIND REPORT GET
for run in first unchanged edited no-state; do
  if [ $run = edited ]; then "$cli" set 1 "$work/events.tms" --message "edited once" >/dev/null; fi
  # Without the state every resource is fetched once to tell it is ours and unchanged.
  if [ "$run" = no-state ]; then rm -rf "$work/state/tamsel/publish"; fi
  before=$(wc -l <"$work/radicale.log")
  start=$(date +%s.%N)
  out=$("$cli" publish "$work/events.tms" --url "$url" --user bench --password-file "$work/password")
  end=$(date +%s.%N)
  log=$(tail -n +"$((before + 1))" "$work/radicale.log")
  n() { grep -c "$1 request for" <<<"$log" || true; }
  requests=$(sed -n 's/.*(\([0-9]*\) requests\{0,1\}).*/\1/p' <<<"$out")
  printf '%-10s %9.2f %9s %6s %6s %7s %7s %6s\n' "$run" "$(awk "BEGIN { print $end - $start }")" \
    "$requests" "$(n PUT)" "$(n DELETE)" "$(n PROPFIND)" "$(n REPORT)" "$(n GET)"
done
echo "$out"
