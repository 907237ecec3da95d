#!/usr/bin/env bash
# Runs two builds of tamsel-cli on the same files and the same day and compares every output to
# the byte: standard output, standard error, exit status, the rewritten event file, the converted
# file. The files are the benchmark's generated ones and crafted ones (bench/craft_events.py),
# on several days (29 February, year ends) through libfaketime, with the clean-up questions
# answered both ways and Confirm Clean Up on and off.
# Usage: bash bench/compare.sh REFERENCE-CLI NEW-CLI GENERATOR
# DATES (days to run on), SIZES (generated events, default "1000 10000"), BIG (one more size
# on the first day, default 100000; 0 for none).
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
ref=$(realpath "$1") new=$(realpath "$2") gen=$(realpath "$3")
dates=${DATES:-2026-12-21 2024-02-29 2023-12-31 2024-12-25 2025-01-01 2027-03-01 2028-02-28}
sizes=${SIZES:-1000 10000}
big=${BIG:-100000}
faketime_lib=$(ls /usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1 2>/dev/null || true)
[ -n "$faketime_lib" ] || { echo "bench/compare.sh needs libfaketime (Debian package: faketime)" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/tamsel-compare.XXXXXX")
trap 'rm -rf "$work"' EXIT
outputs=0 differences=0

# run SIDE CLI DAY ANSWERS CONFIRM INPUT ARGS...: runs the CLI in a folder of its own on a copy
# of INPUT named events.tms (the word @ in ARGS), keeping what it wrote.
run() {
  local side=$1 cli=$2 day=$3 answers=$4 confirm=$5 input=$6
  shift 6
  local dir=$work/$side
  rm -rf "$dir"; mkdir -p "$dir/config/$title" "$dir/temp"
  [ "$confirm" = on ] || printf '[Setup]\nCleanUp=0\n' >"$dir/config/$title/$title.ini"
  [ -n "$input" ] && cp "$input" "$dir/events.tms"
  local args=() a
  for a in "$@"; do [ "$a" = @ ] && args+=(events.tms) || args+=("$a"); done
  (cd "$dir" && printf "$answers" | XDG_CONFIG_HOME=$dir/config XDG_STATE_HOME=$dir/state TEMP=$dir/temp \
    LD_PRELOAD=$faketime_lib FAKETIME="$day 12:00:00" "$cli" "${args[@]}" >stdout 2>stderr
   echo $? >status)
}

# compare DAY ANSWERS CONFIRM INPUT ARGS...
compare() {
  local label="$1 $(basename "${4:-none}") ${*:5} [$3]"
  run ref "$ref" "$@"; run new "$new" "$@"
  local f
  for f in stdout stderr status events.tms converted.tms; do
    [ -e "$work/ref/$f" ] || [ -e "$work/new/$f" ] || continue
    outputs=$((outputs + 1))
    if ! cmp -s "$work/ref/$f" "$work/new/$f"; then
      differences=$((differences + 1))
      echo "DIFFERS: $f of $label"
    fi
  done
}

files() { # DAY: makes the files of that day in $work/in
  local day=$1 n seed
  rm -rf "$work/in"; mkdir -p "$work/in"
  for n in $sizes; do
    for kind in mixed due older addressbook; do
      LD_PRELOAD=$faketime_lib FAKETIME="$day 12:00:00" "$gen" "$work/in/$kind-$n" "$n" $kind
    done
  done
  LD_PRELOAD=$faketime_lib FAKETIME="$day 12:00:00" "$gen" "$work/in/alternating-999" 999 alternating
  LD_PRELOAD=$faketime_lib FAKETIME="$day 12:00:00" "$gen" "$work/in/shuffled-1000" 1000 shuffled
  for seed in 1 2 3 4; do
    python3 "$here/craft_events.py" "$work/in/mixed-${sizes%% *}" "$work/in/crafted-$seed" \
      $((seed * 700)) "$seed${day//-/}" "$day"
  done
  python3 "$here/craft_events.py" "$work/in/mixed-${sizes%% *}" "$work/in/crafted-1" 1 9 "$day"
  : >"$work/in/header-only"; head -c 1019 "$work/in/mixed-${sizes%% *}" >"$work/in/header-only"
}

title=
yes_no='y\nn\ny\ny\nn\n\nyes\ny\n'
first=1
for day in $dates; do
  files "$day"
  if [ -z "$title" ]; then
    run ref "$ref" "$day" '' on "$work/in/mixed-${sizes%% *}" report @
    title=$(head -n 1 "$work/ref/stdout" | tr -d '\r')
  fi
  extra=()
  if [ "$first" = 1 ] && [ "$big" != 0 ]; then
    LD_PRELOAD=$faketime_lib FAKETIME="$day 12:00:00" "$gen" "$work/in/mixed-$big" "$big" mixed
    LD_PRELOAD=$faketime_lib FAKETIME="$day 12:00:00" "$gen" "$work/in/due-$big" "$big" due
  fi
  first=0
  for input in "$work"/in/*; do
    case $(basename "$input") in addressbook-* | older-*) continue ;; esac
    for args in "report @" "report --range 400 @" "report --range 3 @" "report --range 0 @" \
                "report --json @" "report --range 400 --json @" "list --json @" "list @" "list --full @" \
                "find birthday @" "find ANNA --json @" "find É --full @" "find µ @" "find Š @" \
                "export @"; do
      # shellcheck disable=SC2086
      compare "$day" "$yes_no" on "$input" $args
    done
    compare "$day" '' off "$input" report @
    compare "$day" '\n\n\n\n\n\n\n\n' on "$input" report --range 2 @
  done
  for input in "$work"/in/*; do
    compare "$day" '' on "$input" convert @ converted.tms
  done
  rm -f "$work"/in/*-"$big"
done
echo "$outputs outputs compared, $differences differ"
[ "$differences" = 0 ]
