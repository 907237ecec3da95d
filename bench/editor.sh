#!/usr/bin/env bash
# Drives the real editor offscreen on generated event files of 1,000, 10,000 and 100,000 events
# and prints, beside "dd bs=1019" copying the same file (one read and one write a record, no
# fsync): the open (copy into the working copy), the median step to the next event, a find whose
# only match is the last event, the delete of event 1 (every later event moves down), the save
# (flush to disk included), the ratios to dd, and the peak resident memory (best of RUNS).
# Usage: bash bench/editor.sh [BUILD-FOLDER]    (default build-bench; RUNS=3 by default)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}
runs=${RUNS:-3}
[ -x /usr/bin/time ] || { echo "bench/editor.sh needs GNU time (Debian package: time)" >&2; exit 1; }

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAMSEL_TESTS=OFF >/dev/null
cmake --build "$build" --target tamsel-bench-editor tamsel-bench-events -j2 >/dev/null
bench=$build/bench/tamsel-bench-editor
gen=$build/bench/tamsel-bench-events

work=$(mktemp -d "${TMPDIR:-/tmp}/tamsel-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/config" "$work/temp"
mkdir -p "$work/runtime" && chmod 700 "$work/runtime"
export XDG_CONFIG_HOME=$work/config TEMP=$work/temp TMPDIR=$work/temp XDG_RUNTIME_DIR=$work/runtime

events=$work/events.tms
min() { sort -g | head -n 1; }

echo "machine: $(nproc) cores; files in $work ($(df -T "$work" | awk 'NR==2 {print $2}'))"
printf '%-8s %8s %8s %8s %8s %8s %8s %7s %7s %7s %10s\n' events open_s step_ms find_s \
  delete_s save_s dd_s open/dd del/dd save/dd peakKB
for n in 1000 10000 100000; do
  opens=() stepl=() finds=() deletes=() saves=() dds=() peak=0
  for ((i = 0; i < runs; i++)); do
    "$gen" "$events" "$n" mixed
    start=$EPOCHREALTIME
    dd if="$events" of="$work/copy.tms" bs=1019 status=none
    end=$EPOCHREALTIME
    dds+=("$(awk -v s="$start" -v e="$end" 'BEGIN { printf "%.4f", e - s }')")
    # Qt's notes about the offscreen platform go to a file of their own.
    if ! /usr/bin/time -f %M -o "$work/mem" "$bench" "$events" >"$work/out" 2>"$work/err"; then
      cat "$work/err" >&2
      exit 1
    fi
    read -r o s f d v <"$work/out"
    opens+=("$o") stepl+=("$s") finds+=("$f") deletes+=("$d") saves+=("$v")
    m=$(tail -n 1 "$work/mem"); [ "$m" -gt "$peak" ] && peak=$m
  done
  o=$(printf '%s\n' "${opens[@]}" | min); s=$(printf '%s\n' "${stepl[@]}" | min)
  f=$(printf '%s\n' "${finds[@]}" | min); d=$(printf '%s\n' "${deletes[@]}" | min)
  v=$(printf '%s\n' "${saves[@]}" | min); t=$(printf '%s\n' "${dds[@]}" | min)
  printf '%-8s %8.4f %8.4f %8.4f %8.4f %8.4f %8.4f %7.2f %7.2f %7.2f %10s\n' "$n" "$o" "$s" "$f" \
    "$d" "$v" "$t" "$(awk -v a="$o" -v b="$t" 'BEGIN { print a / b }')" \
    "$(awk -v a="$d" -v b="$t" 'BEGIN { print a / b }')" \
    "$(awk -v a="$v" -v b="$t" 'BEGIN { print a / b }')" "$peak"
done
echo "targets at 100,000: open, delete and save <= 1.0 x dd; step median < 1 ms; find < 0.5 s;"
echo "         peak memory within 3072 KB of that at 1,000"
