# What the benchmarks share; each sources it from the repository's root.

# The peak memory comes from GNU time: without it there is no figure to give.
need_gnu_time() {
  [ -x /usr/bin/time ] || { echo "bench/$(basename "$0") needs GNU time (Debian package: time)" >&2; exit 1; }
}

# A folder of the run's own in $work, removed when the script ends, with the tool's settings
# and scratch folders in it.
make_work() {
  work=$(mktemp -d "${TMPDIR:-/tmp}/tamsel-bench.XXXXXX")
  trap 'rm -rf "$work"' EXIT
  mkdir -p "$work/config" "$work/temp"
}

# The figures depend on the machine's load and the work folder's file system.
machine_line() {
  echo "machine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg); files in $work ($(df -T "$work" | awk 'NR==2 {print $2}'))"
}

# Runs the command given with no input and its output to OUT; prints "seconds peak-KB".
measure() {
  local out=$1 start end
  shift
  start=$EPOCHREALTIME
  /usr/bin/time -f %M -o "$work/mem" "$@" </dev/null >"$out" 2>/dev/null || true
  end=$EPOCHREALTIME
  awk -v s="$start" -v e="$end" -v m="$(tail -n 1 "$work/mem")" 'BEGIN { printf "%.4f %s\n", e - s, m }'
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
