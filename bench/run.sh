#!/usr/bin/env bash
# Times "tamsel-cli report" on generated event files of 1,000, 10,000 and 100,000 events, the
# ordinary scan of a realistic file and a 400-day range scan of a file whose every event is due,
# against "dd bs=1019" copying the same file (one read and one write a record, no fsync). Then
# times "tamsel-cli convert" of an older event file and of an address-book export of as many
# events against "dd bs=1019" writing the file that the conversion wrote. Prints each time (best
# of RUNS), the ratio to the copy and the peak resident memory.
# Then times the main window's Print to File of 5,000 reminders (offscreen).
# Usage: bash bench/run.sh [BUILD-FOLDER]    (default build-bench; RUNS=3 by default)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}
runs=${RUNS:-3}
[ -x /usr/bin/time ] || { echo "bench/run.sh needs GNU time (Debian package: time)" >&2; exit 1; }

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAMSEL_TESTS=OFF >/dev/null
cmake --build "$build" --target tamsel-cli tamsel-bench-events tamsel-bench-print -j2 >/dev/null
cli=$build/src/app/tamsel-cli
gen=$build/bench/tamsel-bench-events

work=$(mktemp -d "${TMPDIR:-/tmp}/tamsel-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/config" "$work/temp"
# The tool's own settings and scratch files, nobody else's.
export XDG_CONFIG_HOME=$work/config TEMP=$work/temp

events=$work/events.tms

# Runs the command given with no input and its output to OUT; prints "seconds peak-KB".
measure() {
  local out=$1 start end
  shift
  start=$EPOCHREALTIME
  /usr/bin/time -f %M -o "$work/mem" "$@" </dev/null >"$out" 2>/dev/null || true
  end=$EPOCHREALTIME
  awk -v s="$start" -v e="$end" -v m="$(tail -n 1 "$work/mem")" 'BEGIN { printf "%.4f %s\n", e - s, m }'
}

best() { sort -g | head -n 1; }

echo "machine: $(nproc) cores; files in $work ($(df -T "$work" | awk 'NR==2 {print $2}'))"
printf '%-8s %-10s %8s %10s %10s %7s %12s %10s\n' events scan listed report_s dd_s ratio report_peakKB dd_peakKB
for n in 1000 10000 100000; do
  for scan in ordinary range; do
    kind=mixed; args=(report "$events")
    if [ "$scan" = range ]; then kind=due; args=(report --range 400 "$events"); fi
    report_times=() dd_times=() peak=0 ddpeak=0
    for ((i = 0; i < runs; i++)); do
      # The report rewrites the file, so every run starts from a new one.
      "$gen" "$events" "$n" "$kind"
      read -r t m < <(measure "$work/report.txt" "$cli" "${args[@]}")
      report_times+=("$t"); [ "$m" -gt "$peak" ] && peak=$m
      "$gen" "$events" "$n" "$kind"
      read -r t m < <(measure /dev/null dd if="$events" of="$work/copy.tms" bs=1019 status=none)
      dd_times+=("$t"); [ "$m" -gt "$ddpeak" ] && ddpeak=$m
    done
    listed=$(( $(grep -c -- '^-\{60\}.$' "$work/report.txt") - 1 ))
    rt=$(printf '%s\n' "${report_times[@]}" | best)
    dt=$(printf '%s\n' "${dd_times[@]}" | best)
    printf '%-8s %-10s %8s %10.3f %10.3f %7.2f %12s %10s\n' "$n" "$scan" "$listed" "$rt" "$dt" \
      "$(awk -v a="$rt" -v b="$dt" 'BEGIN { print a / b }')" "$peak" "$ddpeak"
  done
done
echo
printf '%-8s %-12s %8s %10s %10s %7s %12s %10s\n' events kind saved convert_s dd_s ratio convert_peakKB dd_peakKB
for n in 1000 10000 100000; do
  for kind in older addressbook; do
    source=$work/source.$kind converted=$work/converted.tms
    "$gen" "$source" "$n" "$kind"
    convert_times=() dd_times=() peak=0 ddpeak=0
    for ((i = 0; i < runs; i++)); do
      rm -f "$converted" # convert writes only a new file
      read -r t m < <(measure /dev/null "$cli" convert "$source" "$converted")
      convert_times+=("$t"); [ "$m" -gt "$peak" ] && peak=$m
      read -r t m < <(measure /dev/null dd if="$converted" of="$work/copy.tms" bs=1019 status=none)
      dd_times+=("$t"); [ "$m" -gt "$ddpeak" ] && ddpeak=$m
    done
    saved=$(( $(stat -c %s "$converted") / 1019 - 1 ))
    ct=$(printf '%s\n' "${convert_times[@]}" | best)
    dt=$(printf '%s\n' "${dd_times[@]}" | best)
    printf '%-8s %-12s %8s %10.3f %10.3f %7.2f %12s %10s\n' "$n" "$kind" "$saved" "$ct" "$dt" \
      "$(awk -v a="$ct" -v b="$dt" 'BEGIN { print a / b }')" "$peak" "$ddpeak"
  done
done
echo "targets: 100,000 ordinary report <= 1.0 x dd; 100,000 range 400 < 3 s;"
echo "         100,000 convert (older, address book) <= 1.5 x dd;"
echo "         peak memory at 100,000 within 2048 KB of that at 1,000 (report and convert)"
"$build/bench/tamsel-bench-print" 5000 "$runs" 2>/dev/null
echo "target: Print to File of 5,000 reminders < 0.5 s"
