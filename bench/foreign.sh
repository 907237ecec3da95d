#!/usr/bin/env bash
# Times "tamsel-cli convert" of a vCard file of COUNT cards and of an iCalendar file of COUNT
# events (default 10,000 each), in the shapes real exports take (3.0 and 2.1 quoted-printable
# cards, years left out, folded lines; yearly, weekly and monthly events with alarms and
# descriptions), beside Debian's python3-icalendar and python3-vobject merely parsing the same
# files. Prints the median of RUNS (default 5) runs of each, in seconds.
# Usage: bash bench/foreign.sh [BUILD-FOLDER]    (default build-bench)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}
runs=${RUNS:-5}
count=${COUNT:-10000}
python=/usr/bin/python3 # Debian's, which the python3-* packages are for
bash scripts/install-deps.sh
"$python" -c 'import icalendar, vobject' 2>/dev/null ||
  { echo "bench/foreign.sh needs python3-icalendar and python3-vobject" >&2; exit 1; }

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAMSEL_TESTS=OFF >/dev/null
cmake --build "$build" --target tamsel-cli -j"${CMAKE_BUILD_PARALLEL_LEVEL:-2}" >/dev/null
cli=$build/src/app/tamsel-cli

work=$(mktemp -d "${TMPDIR:-/tmp}/tamsel-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/config" "$work/temp"
export XDG_CONFIG_HOME=$work/config TEMP=$work/temp

"$python" - "$work" "$count" <<'PY'
import sys
work, count = sys.argv[1], int(sys.argv[2])

def fold(line):
    out, first = [], True
    data = line.encode()
    while data:
        cut = min(len(data), 75 if first else 74)
        while cut < len(data) and (data[cut] & 0xC0) == 0x80:
            cut -= 1
        out.append((b"" if first else b" ") + data[:cut])
        data, first = data[cut:], False
    return b"\r\n".join(out) + b"\r\n"

with open(f"{work}/cards.vcf", "wb") as f:
    for i in range(count):
        month, day = i % 12 + 1, i % 28 + 1
        if i % 5 == 0:  # 2.1 from an old phone
            name = "M=C3=BCller;J=C3=BCrgen %d;;;" % i
            f.write(b"BEGIN:VCARD\r\nVERSION:2.1\r\n")
            f.write(b"N;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:" + name.encode() + b"\r\n")
            f.write(b"TEL;CELL:+49 170 %07d\r\n" % i)
            f.write(b"BDAY:%04d%02d%02d\r\nEND:VCARD\r\n" % (1950 + i % 60, month, day))
            continue
        f.write(b"BEGIN:VCARD\r\nVERSION:3.0\r\nPRODID:-//bench//EN\r\n")
        f.write(fold("FN:Berg\\, Anna-Maria Kristiansen-Øvergård %d" % i))
        f.write(fold("N:Kristiansen-Øvergård;Anna-Maria;;;"))
        f.write(b"TEL;TYPE=CELL:+47 900 %05d\r\nTEL;TYPE=HOME:+47 22 %06d\r\n" % (i % 100000, i))
        f.write(fold("ADR;TYPE=HOME:;;Storgata %d;Oslo;;0155;Norway" % i))
        f.write(b"EMAIL;TYPE=INTERNET:anna%d@example.org\r\n" % i)
        if i % 3 == 0:
            f.write(b"BDAY;X-APPLE-OMIT-YEAR=1604:1604-%02d-%02d\r\n" % (month, day))
        else:
            f.write(b"BDAY:%04d-%02d-%02d\r\n" % (1950 + i % 60, month, day))
        if i % 4 == 0:
            f.write(b"item1.X-ABDATE:2001-%02d-%02d\r\nitem1.X-ABLabel:_$!<Anniversary>!$_\r\n"
                    % (month, day))
        f.write(fold("NOTE:Met at the conference in %d\\; likes tulips\\, calls on Sundays." % i))
        f.write(b"END:VCARD\r\n")

rules = ["FREQ=YEARLY", "FREQ=WEEKLY", "FREQ=MONTHLY", None, "FREQ=WEEKLY;INTERVAL=2"]
with open(f"{work}/events.ics", "wb") as f:
    f.write(b"BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//bench//EN\r\n")
    for i in range(count):
        f.write(b"BEGIN:VEVENT\r\nUID:event-%d@example.org\r\nDTSTAMP:20260101T000000Z\r\n" % i)
        if i % 2:
            f.write(b"DTSTART;VALUE=DATE:%04d%02d%02d\r\n" % (2000 + i % 27, i % 12 + 1, i % 28 + 1))
        else:
            f.write(b"DTSTART;TZID=Europe/Oslo:2026%02d%02dT093000\r\n" % (i % 12 + 1, i % 28 + 1))
        if rules[i % 5]:
            f.write(b"RRULE:" + rules[i % 5].encode() + b"\r\n")
        f.write(fold("SUMMARY:Meeting %d with the team\\, room 4" % i))
        f.write(fold("DESCRIPTION:Agenda: budget\\; hiring\\nBring the slides and the printed "
                     "minutes of the last meeting (%d).\\nCoffee is served." % i))
        f.write(b"BEGIN:VALARM\r\nACTION:DISPLAY\r\nDESCRIPTION:Reminder\r\n"
                b"TRIGGER:-P%dD\r\nEND:VALARM\r\nEND:VEVENT\r\n" % (i % 10))
    f.write(b"END:VCALENDAR\r\n")
PY

# The median of runs of the command given, in seconds.
median() {
  local times=() i start end
  for ((i = 0; i < runs; i++)); do
    rm -f "$work/out.tms"
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s.%N)
    times+=("$(echo "$end - $start" | bc)")
  done
  printf '%s\n' "${times[@]}" | sort -n | sed -n "$(((runs + 1) / 2))p"
}

parse_icalendar='import icalendar, sys; icalendar.Calendar.from_ical(open(sys.argv[1], "rb").read(), multiple=True)'
parse_vobject='import vobject, sys; list(vobject.readComponents(open(sys.argv[1], encoding="utf-8").read()))'
printf '%-12s %10s %12s %12s %12s  (median of %d runs, seconds)\n' file events tamsel-cli \
  icalendar vobject "$runs"
for file in cards.vcf events.ics; do
  ours=$(median "$cli" convert "$work/$file" "$work/out.tms")
  "$cli" convert "$work/$file" "$work/check.tms" 2>"$work/notice" >/dev/null
  made=$(grep -o '^[0-9]* events made' "$work/notice" | grep -o '^[0-9]*')
  rm -f "$work/check.tms"
  ical=$(median "$python" -c "$parse_icalendar" "$work/$file")
  vobj=$(median "$python" -c "$parse_vobject" "$work/$file")
  printf '%-12s %10s %12s %12s %12s\n' "$file" "$made" "$ours" "$ical" "$vobj"
done
