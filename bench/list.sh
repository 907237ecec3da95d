#!/usr/bin/env bash
# Times tamsel-cli's read-only commands on generated files of 1,000 to 1,000,000 events against
# their floor (tamsel-bench-floor write: read the file, write as many bytes as the command wrote),
# measured in the same run, and prints the median of RUNS runs of each, their ratio and the peak
# resident memory of both:
#   list          list FILE
#   list-full     list --full FILE
#   list-json     list --json FILE
#   find          find birthday FILE (about three events in four)
#   find-json     find ANNA --json FILE (letter case ignored)
# Usage: bash bench/list.sh [BUILD-FOLDER]    (default build-bench)
# RUNS (default 5) runs of each figure up to 100,000 events, LARGE_RUNS (default 1) at
# 1,000,000; SIZES (default "1000 10000 100000 1000000"); CLI, another build of tamsel-cli to
# time (an older one, for a figure before a change).
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/common.sh
build=${1:-build-bench}
runs=${RUNS:-5}
large_runs=${LARGE_RUNS:-1}
sizes=${SIZES:-1000 10000 100000 1000000}
need_gnu_time

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAMSEL_TESTS=OFF >/dev/null
cmake --build "$build" --target tamsel-cli tamsel-bench-events tamsel-bench-floor \
  -j"${CMAKE_BUILD_PARALLEL_LEVEL:-2}" >/dev/null
cli=${CLI:-$build/src/app/tamsel-cli}
gen=$build/bench/tamsel-bench-events
floor=$build/bench/tamsel-bench-floor

make_work
export XDG_CONFIG_HOME=$work/config TEMP=$work/temp

# figure NAME N COUNT ARGS...: times the command of ARGS and its floor alternately, COUNT times
# each, and prints the line of the table.
figure() {
  local name=$1 n=$2 count=$3 i t m ct=() ft=() cpeak=0 fpeak=0
  shift 3
  for ((i = 0; i < count; i++)); do
    read -r t m < <(measure "$work/out.txt" "$cli" "$@"); ct+=("$t"); [ "$m" -gt "$cpeak" ] && cpeak=$m
    read -r t m < <(measure /dev/null "$floor" write "$events" "$(stat -c %s "$work/out.txt")" "$work/floor.txt")
    ft+=("$t"); [ "$m" -gt "$fpeak" ] && fpeak=$m
  done
  local c f
  c=$(printf '%s\n' "${ct[@]}" | median)
  f=$(printf '%s\n' "${ft[@]}" | median)
  printf '%-9s %-12s %10.3f %10.3f %8.2f %12s %10s %12s\n' "$n" "$name" "$c" "$f" \
    "$(awk -v a="$c" -v b="$f" 'BEGIN { print a / b }')" "$cpeak" "$fpeak" "$(stat -c %s "$work/out.txt")"
}

events=$work/events.tms
machine_line
printf '%-9s %-12s %10s %10s %8s %12s %10s %12s\n' events figure median_s floor_s ratio peak_KB floor_KB output_B
for n in $sizes; do
  count=$runs
  [ "$n" -ge 1000000 ] && count=$large_runs
  "$gen" "$events" "$n" mixed
  figure list "$n" "$count" list "$events"
  figure list-full "$n" "$count" list --full "$events"
  figure list-json "$n" "$count" list --json "$events"
  figure find "$n" "$count" find birthday "$events"
  figure find-json "$n" "$count" find ANNA --json "$events"
  rm -f "$events" "$work"/*.txt
done
echo
echo "goals: each <= 3 x its floor at 100,000 events; peak memory under 64 MB (65,536 KB) at 1,000,000"
