#!/usr/bin/env bash
# Times the tool's changing commands on a generated event file of 100,000 events (SIZES to
# change it) against "dd bs=1019" copying the same file (one read and one write a record, no
# fsync), measured in the same run: "add" of one event after the last and "delete 1" (every later
# event moves up), each saving the whole file as the editor's Save does (written beside it, put
# on the disk, renamed over it). Prints the median of RUNS (default 5) runs of each, the ratios
# to dd and the peak resident memory.
# Usage: bash bench/change.sh [BUILD-FOLDER]    (default build-bench)
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/common.sh
build=${1:-build-bench}
runs=${RUNS:-5}
sizes=${SIZES:-100000}
need_gnu_time

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAMSEL_TESTS=OFF >/dev/null
cmake --build "$build" --target tamsel-cli tamsel-bench-events -j"${CMAKE_BUILD_PARALLEL_LEVEL:-2}" >/dev/null
cli=$build/src/app/tamsel-cli
gen=$build/bench/tamsel-bench-events

make_work
export XDG_CONFIG_HOME=$work/config TEMP=$work/temp

# Runs the command given; prints "seconds peak-KB", or fails with its messages.
measure() {
  local start end
  start=$EPOCHREALTIME
  if ! /usr/bin/time -f %M -o "$work/mem" "$@" </dev/null >/dev/null 2>"$work/err"; then
    cat "$work/err" >&2
    exit 1
  fi
  end=$EPOCHREALTIME
  awk -v s="$start" -v e="$end" -v m="$(tail -n 1 "$work/mem")" 'BEGIN { printf "%.4f %s\n", e - s, m }'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

events=$work/events.tms
machine_line
printf '%-8s %8s %8s %8s %8s %8s %10s\n' events dd_s add_s delete_s add/dd del/dd peak_KB
for n in $sizes; do
  "$gen" "$events" "$n" mixed
  dds=() adds=() deletes=() peak=0
  for ((i = 0; i < runs; i++)); do
    read -r t m < <(measure dd if="$events" of="$work/copy.tms" bs=1019 status=none); dds+=("$t")
    read -r t m < <(measure "$cli" add "$events" --date 2027-03-15 --message "run $i"); adds+=("$t")
    [ "$m" -gt "$peak" ] && peak=$m
    # The file keeps its size: one event added, one deleted.
    read -r t m < <(measure "$cli" delete 1 "$events"); deletes+=("$t")
    [ "$m" -gt "$peak" ] && peak=$m
  done
  d=$(printf '%s\n' "${dds[@]}" | median)
  a=$(printf '%s\n' "${adds[@]}" | median)
  r=$(printf '%s\n' "${deletes[@]}" | median)
  printf '%-8s %8.4f %8.4f %8.4f %8s %8s %10s\n' "$n" "$d" "$a" "$r" "$(ratio "$a" "$d")" "$(ratio "$r" "$d")" "$peak"
  rm -f "$events" "$work/copy.tms"
done
echo "goal at 100,000: add and delete each <= 1.5 x dd"
