#!/usr/bin/python3
"""Prints what a calendar program reads of each event of an exported calendar.

usage: icalendar_fields.py ICS

One line per VEVENT, fields split by "|": SUMMARY, the first day, the number of days it lasts
(from DTEND, from DURATION, or one when neither is there, as RFC 5545 says of an all-day event),
and the DESCRIPTION of its alarm. The calendar is read with Debian's python3-icalendar; a
calendar it cannot read fails with its error.
"""

import sys

import icalendar


def main():
    calendar = icalendar.Calendar.from_ical(open(sys.argv[1], "rb").read())
    for event in calendar.walk("VEVENT"):
        start = event.decoded("DTSTART")
        if "DTEND" in event:
            days = (event.decoded("DTEND") - start).days
        elif "DURATION" in event:
            days = event.decoded("DURATION").days
        else:
            days = 1
        alarms = event.walk("VALARM")
        alarm = str(alarms[0].get("DESCRIPTION")) if alarms else "-"
        print(f"{event.get('SUMMARY')}|{start.isoformat()}|{days}|{alarm}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
