#!/usr/bin/python3
"""Checks exported calendars against the days the program's own scan found.

usage: icalendar_check.py DAYS TODAY=ICS...

DAYS lists each scanned day (ISO date), then one tab-indented line per event that the scan found
there at day difference 0 without a Range (the first line of its message). Each ICS is the export made on TODAY;
its days over the 800 days from TODAY must be exactly the scan's, event by event. The calendars
are read with icalendar and their rules expanded with dateutil, both from Debian.
"""

import datetime
import sys

import icalendar
from dateutil import rrule

WINDOW = 800
ABSENT = {"switched off", "no such day", "unknown repetition", "yearly warn below 0"}
WARN = {"yearly jan 5": 7, "once feb 29": 2, "daily": 0, "monthly 31st": 2}
DESCRIPTION = {
    "yearly jan 5": "yearly jan 5\nwith, commas; and \\ \u00e9t\u00e9",
    "long": "long " + "x" * 120 + "\n" + "\u00e9" * 300,
}

failures = []


def fail(text):
    failures.append(text)


def read_scan(path):
    days = {}
    scanned = set()
    day = None
    with open(path, encoding="latin-1") as f:
        for line in f:
            line = line.rstrip("\n")
            if line.startswith("\t"):
                days.setdefault(line[1:], set()).add(day)
            else:
                day = datetime.date.fromisoformat(line)
                scanned.add(day)
    return days, scanned


def check_lines(raw, name):
    if not raw.endswith(b"\r\n"):
        fail(f"{name}: does not end with CR LF")
    for n, line in enumerate(raw.split(b"\r\n")[:-1], 1):
        if b"\n" in line or b"\r" in line:
            fail(f"{name}:{n}: a bare line break")
        if len(line) > 75:
            fail(f"{name}:{n}: {len(line)} octets")
        try:
            line.decode("utf-8")
        except UnicodeDecodeError:
            fail(f"{name}:{n}: not UTF-8 on its own (a character split by the fold)")


def event_days(event, first, last):
    start = event.decoded("DTSTART")
    if isinstance(start, datetime.datetime):
        fail(f"{event.get('SUMMARY')}: DTSTART is not all-day")
        return set()
    days = set()
    if "RRULE" in event:
        text = event["RRULE"].to_ical().decode()
        rule = rrule.rrulestr(text, dtstart=datetime.datetime.combine(start, datetime.time()))
        lo = datetime.datetime.combine(first, datetime.time())
        hi = datetime.datetime.combine(last, datetime.time())
        days.update(d.date() for d in rule.between(lo, hi, inc=True))
    else:
        days.add(start)
    rdates = event.get("RDATE", [])
    for group in rdates if isinstance(rdates, list) else [rdates]:
        days.update(d.dt for d in group.dts)
    return {d for d in days if first <= d <= last}


def main():
    scan, scanned = read_scan(sys.argv[1])
    lasting_uids = {}
    for arg in sys.argv[2:]:
        today_text, path = arg.split("=", 1)
        today = datetime.date.fromisoformat(today_text)
        first, last = today, today + datetime.timedelta(days=WINDOW - 1)
        raw = open(path, "rb").read()
        check_lines(raw, path)
        calendar = icalendar.Calendar.from_ical(raw)
        if not calendar.get("PRODID") or str(calendar.get("VERSION")) != "2.0":
            fail(f"{path}: no PRODID or VERSION 2.0")
        exported = {}
        uids = set()
        for event in calendar.walk("VEVENT"):
            summary = str(event.get("SUMMARY"))
            uid = str(event.get("UID", ""))
            if not uid or uid in uids:
                fail(f"{path}: {summary}: UID missing or repeated: {uid}")
            uids.add(uid)
            if "DTSTAMP" not in event:
                fail(f"{path}: {summary}: no DTSTAMP")
            rule = event.get("RRULE")
            if rule is None or "UNTIL" not in rule:
                lasting_uids.setdefault(summary, set()).add(uid)
            tag = summary
            key = "long" if summary.startswith("long") else summary
            if key in DESCRIPTION and str(event.get("DESCRIPTION")) != DESCRIPTION[key]:
                fail(f"{path}: {summary}: DESCRIPTION {event.get('DESCRIPTION')!r}")
            alarms = event.walk("VALARM")
            if len(alarms) != 1 or str(alarms[0].get("ACTION")) != "DISPLAY":
                fail(f"{path}: {summary}: not one display alarm")
            elif tag in WARN:
                trigger = alarms[0].decoded("TRIGGER")
                if trigger != datetime.timedelta(days=-WARN[tag]):
                    fail(f"{path}: {summary}: alarm {trigger}")
            exported.setdefault(tag, set()).update(event_days(event, first, last))
        for tag in ABSENT & exported.keys():
            fail(f"{path}: {tag} is exported")
        for tag in sorted(exported.keys() | scan.keys()):
            scanned_days = {d for d in scan.get(tag, set()) if first <= d <= last}
            if not all(d in scanned for d in
                       (first + datetime.timedelta(days=i) for i in range(WINDOW))):
                fail(f"{path}: the scan did not run on every day of the window")
            got = exported.get(tag, set())
            for d in sorted(got - scanned_days)[:5]:
                fail(f"{path}: {tag}: exported on {d}, not found by the scan")
            for d in sorted(scanned_days - got)[:5]:
                fail(f"{path}: {tag}: found by the scan on {d}, not exported")
        if "daily" not in exported or "weekly feb 29" not in exported:
            fail(f"{path}: expected events missing: {sorted(exported)}")
    for summary, found in lasting_uids.items():
        if len(found) != 1:
            fail(f"{summary}: the UID changes between exports: {sorted(found)}")
    for text in failures[:60]:
        print(text)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
