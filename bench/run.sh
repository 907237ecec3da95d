#!/usr/bin/env bash
# Times each command of tamsel-cli on generated files of 1,000 to 1,000,000 events against its
# physical floor (tamsel-bench-floor), measured in the same run, and prints the median of RUNS
# runs of each, their ratio and the peak resident memory of both:
#   report        the ordinary scan of a realistic file: scan, rewrite, sort, report
#   range         "report --range 400" of a file whose every event is due (all sorted)
#   export        the file as an iCalendar calendar, of a realistic file
#   convert-ab    the conversion of an address-book export of as many birthdays
#   convert-old   the conversion of an older event file
# The floor of report and range is a rewrite: read the file, write a new one beside it, put it
# on the disk, rename it over the old one, put the folder on the disk. That of export is reading
# the file and writing as many bytes as the export wrote; that of a conversion is reading the
# source and saving as many bytes as the conversion saved (written, on the disk, renamed).
# Then the list's sort on its worst case: 262,144 due entries in alternating order against the
# same entries shuffled, each a range scan. Then the main window's Print to File of 5,000
# reminders (offscreen), and its load on a new day against a load now, with the cost of the
# once-a-minute date check.
# Usage: bash bench/run.sh [BUILD-FOLDER]    (default build-bench)
# RUNS (default 5) runs of each figure up to 100,000 events, LARGE_RUNS (default 1) at
# 1,000,000; SIZES (default "1000 10000 100000 1000000"); SORT_ENTRIES (default 262144).
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/common.sh
build=${1:-build-bench}
runs=${RUNS:-5}
large_runs=${LARGE_RUNS:-1}
sizes=${SIZES:-1000 10000 100000 1000000}
sort_entries=${SORT_ENTRIES:-262144}
need_gnu_time

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAMSEL_TESTS=OFF >/dev/null
cmake --build "$build" --target tamsel-cli tamsel-bench-events tamsel-bench-floor \
  tamsel-bench-print tamsel-bench-newday -j"${CMAKE_BUILD_PARALLEL_LEVEL:-2}" >/dev/null
cli=$build/src/app/tamsel-cli
gen=$build/bench/tamsel-bench-events
floor=$build/bench/tamsel-bench-floor

make_work
# The tool's own settings, state and scratch files, nobody else's.
export XDG_CONFIG_HOME=$work/config XDG_STATE_HOME=$work/state TEMP=$work/temp

# figure N: times "command" and "floor" alternately, COUNT times each; each is a function of no
# arguments that the caller defines. Prints the line of the table and keeps the peak.
declare -A peaks
figure() {
  local name=$1 n=$2 count=$3 i t m ct=() ft=() cpeak=0 fpeak=0
  for ((i = 0; i < count; i++)); do
    read -r t m < <(command_run); ct+=("$t"); [ "$m" -gt "$cpeak" ] && cpeak=$m
    read -r t m < <(floor_run); ft+=("$t"); [ "$m" -gt "$fpeak" ] && fpeak=$m
  done
  local c f
  c=$(printf '%s\n' "${ct[@]}" | median)
  f=$(printf '%s\n' "${ft[@]}" | median)
  peaks[$name.$n]=$cpeak
  printf '%-9s %-12s %10.3f %10.3f %8.2f %12s %10s\n' "$n" "$name" "$c" "$f" \
    "$(awk -v a="$c" -v b="$f" 'BEGIN { print a / b }')" "$cpeak" "$fpeak"
}

events=$work/events.tms copy=$work/copy.tms
machine_line
printf '%-9s %-12s %10s %10s %8s %12s %10s\n' events figure median_s floor_s ratio peak_KB floor_KB
for n in $sizes; do
  count=$runs
  [ "$n" -ge 1000000 ] && count=$large_runs
  # The report rewrites the file with the same bytes (the clean-up questions are answered No).
  "$gen" "$events" "$n" mixed; cp "$events" "$copy"
  command_run() { measure "$work/report.txt" "$cli" report "$events"; }
  floor_run() { measure /dev/null "$floor" rewrite "$copy"; }
  figure report "$n" "$count"
  command_run() { measure "$work/out.ics" "$cli" export "$events"; }
  floor_run() { measure /dev/null "$floor" write "$events" "$(stat -c %s "$work/out.ics")" "$work/floor.ics"; }
  figure export "$n" "$count"
  "$gen" "$events" "$n" due; cp "$events" "$copy"
  command_run() { measure "$work/report.txt" "$cli" report --range 400 "$events"; }
  floor_run() { measure /dev/null "$floor" rewrite "$copy"; }
  figure range "$n" "$count"
  for kind in addressbook older; do
    source=$work/source.$kind converted=$work/converted.tms
    "$gen" "$source" "$n" "$kind"
    # convert writes only a new file
    command_run() { rm -f "$converted"; measure /dev/null "$cli" convert "$source" "$converted"; }
    floor_run() { measure /dev/null "$floor" save "$source" "$(stat -c %s "$converted")" "$work/floor.tms"; }
    [ $kind = addressbook ] && name=convert-ab || name=convert-old
    figure "$name" "$n" "$count"
  done
  rm -f "$events" "$copy" "$work"/source.* "$work"/*.ics "$work"/*.tms "$work/report.txt"
done

first=${sizes%% *} last=100000
case " $sizes " in *" 100000 "*) ;; *) last=${sizes##* } ;; esac
echo
echo "peak memory growth from $first to $last events (KB):"
for name in report range export convert-ab convert-old; do
  printf '  %-12s %8s\n' "$name" $(( ${peaks[$name.$last]} - ${peaks[$name.$first]} ))
done

echo
printf '%-9s %-12s %10s %10s %8s %12s %10s\n' entries figure alter_s shuffled_s ratio alter_KB shuffled_KB
alternating=$work/alternating.tms shuffled=$work/shuffled.tms
"$gen" "$work/alternating.src" "$sort_entries" alternating
"$gen" "$work/shuffled.src" "$sort_entries" shuffled
command_run() { cp "$work/alternating.src" "$alternating"; measure /dev/null "$cli" report --range 400 "$alternating"; }
floor_run() { cp "$work/shuffled.src" "$shuffled"; measure /dev/null "$cli" report --range 400 "$shuffled"; }
figure sort-worst "$sort_entries" "$runs"
rm -f "$work"/*.src "$work"/*.tms

echo
echo "goals: report <= 1.5 x; range <= 3 x; export <= 7 x, memory flat; convert-ab <= 3 x;"
echo "       sort-worst <= 1.5 x (alternating against shuffled)"
"$build/bench/tamsel-bench-print" 5000 "$runs" 2>/dev/null
echo "target: Print to File of 5,000 reminders < 0.5 s"
"$build/bench/tamsel-bench-newday" 5000 "$runs" 2>/dev/null
echo "goals: the load on a new day <= 1.2 x the load now; the date check costs nothing measurable"
