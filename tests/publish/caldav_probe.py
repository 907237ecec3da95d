#!/usr/bin/python3
"""A second CalDAV client on the test's server: python3-caldav, from Debian.

usage: caldav_probe.py URL USER PASSWORD_FILE COMMAND [ARGS]

  make                   makes the calendar collection URL
  state                  prints one line a resource: its name, ETag and PRODID
  compare EXPORT TODAY   the collection's events against the export's calendar EXPORT made on
                         TODAY: the same UIDs, summaries, alarms and days over 400 days from
                         TODAY (rules expanded with dateutil); prints each difference
  foreign NAME           puts a resource NAME.ics of another program's (UID NAME)
  edit NAME [SUMMARY]    changes the summary of resource NAME as another client would
  events                 prints one line a resource: its name, UID, DTSTART, SUMMARY and its
                         alarms' triggers (", " between them)
  add NAME SUMMARY DATE [RRULE]
                         puts a resource NAME.ics of a phone's: an all-day event on DATE
                         (yyyymmdd), UID NAME, with two alarms (a day and an hour before)
  delete NAME            deletes resource NAME
  touch NAME             puts resource NAME again with only its DTSTAMP changed
  empty                  deletes every resource
  batch OP...            the phone's changes one after another, each OP one of add=NAME=SUMMARY
                         (an event of the phone's on 1 July 2030), edit=NAME=SUMMARY and
                         delete=NAME

The password is read from the file, so it never shows in the process list.
"""

import datetime
import re
import sys
from urllib.parse import urlparse

import caldav
import icalendar
from caldav.elements import dav
from dateutil import rrule

WINDOW = 400


def calendar(url, user, password):
    client = caldav.DAVClient(url, username=user, password=password)
    return client, caldav.Calendar(client=client, url=url)


def name_of(obj):
    return urlparse(str(obj.url)).path.rstrip("/").rsplit("/", 1)[-1]


def days_of(vevent, first, last):
    start = vevent.decoded("DTSTART")
    days = set()
    if "RRULE" in vevent:
        rule = rrule.rrulestr(vevent["RRULE"].to_ical().decode(), dtstart=datetime.datetime.combine(start, datetime.time()))
        for d in rule.between(datetime.datetime.combine(first, datetime.time()),
                              datetime.datetime.combine(last, datetime.time()), inc=True):
            days.add(d.date())
    elif first <= start <= last:
        days.add(start)
    rdates = vevent.get("RDATE")
    for group in rdates if isinstance(rdates, list) else [rdates] if rdates else []:
        for d in group.dts:
            if first <= d.dt <= last:
                days.add(d.dt)
    return days


def events_of(calendars, today):
    """UID -> (summary, alarm triggers, days) over the window."""
    last = today + datetime.timedelta(days=WINDOW - 1)
    events = {}
    for cal in calendars:
        for vevent in cal.walk("VEVENT"):
            alarms = sorted(str(a.get("TRIGGER").to_ical()) for a in vevent.walk("VALARM"))
            uid = str(vevent["UID"])
            if uid in events:
                raise SystemExit("UID twice: " + uid)
            events[uid] = (str(vevent.get("SUMMARY")), alarms, days_of(vevent, today, last))
    return events


def main():
    url, user, password_file, command = sys.argv[1:5]
    args = sys.argv[5:]
    with open(password_file, encoding="utf-8") as f:
        password = f.readline().rstrip("\n")
    client, cal = calendar(url, user, password)
    if command == "make":
        parent, path = url.rstrip("/").rsplit("/", 1)
        principal = caldav.DAVClient(parent + "/", username=user, password=password).principal()
        principal.make_calendar(name=path, cal_id=path)
    elif command == "state":
        for obj in cal.objects(load_objects=True):
            if obj.data is None:  # a resource deleted since, as the sync report tells it
                continue
            prodid = str(icalendar.Calendar.from_ical(obj.data).get("PRODID"))
            print(name_of(obj), obj.props.get(dav.GetEtag.tag), prodid, sep="\t")
    elif command == "compare":
        today = datetime.date.fromisoformat(args[1])
        with open(args[0], "rb") as f:
            exported = events_of([icalendar.Calendar.from_ical(f.read())], today)
        ours = [icalendar.Calendar.from_ical(e.data) for e in cal.events()]
        published = events_of([c for c in ours if "org.tamsel.Tamsel" in str(c.get("PRODID"))], today)
        failures = 0
        for uid in sorted(set(exported) | set(published)):
            if exported.get(uid) != published.get(uid):
                failures += 1
                print("differs:", uid, "export:", exported.get(uid), "server:", published.get(uid))
        if not exported:
            print("the export holds no events")
            failures += 1
        sys.exit(1 if failures else 0)
    elif command == "foreign":
        cal.save_event(
            "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Another//Client//EN\r\nBEGIN:VEVENT\r\n"
            "UID:%s\r\nDTSTAMP:20260101T000000Z\r\nDTSTART;VALUE=DATE:20260301\r\n"
            "SUMMARY:not ours\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n" % args[0])
    elif command == "edit":
        obj = cal.event_by_url(url.rstrip("/") + "/" + args[0])
        obj.load()
        obj.vobject_instance.vevent.summary.value = args[1] if len(args) > 1 else "changed elsewhere"
        obj.save()
    elif command == "events":
        for obj in cal.objects(load_objects=True):
            if obj.data is None:
                continue
            for vevent in icalendar.Calendar.from_ical(obj.data).walk("VEVENT"):
                alarms = ", ".join(a.get("TRIGGER").to_ical().decode() for a in vevent.walk("VALARM"))
                print(name_of(obj), vevent["UID"], vevent["DTSTART"].to_ical().decode(),
                      vevent.get("SUMMARY"), alarms, sep="\t")
    elif command == "add":
        rule = "RRULE:%s\r\n" % args[3] if len(args) > 3 else ""
        cal.save_event(
            "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//A Phone//EN\r\nBEGIN:VEVENT\r\n"
            "UID:%s\r\nDTSTAMP:20260101T000000Z\r\nDTSTART;VALUE=DATE:%s\r\n%s"
            "SUMMARY:%s\r\nCATEGORIES:family\r\n"
            "BEGIN:VALARM\r\nACTION:DISPLAY\r\nDESCRIPTION:x\r\nTRIGGER:-P1D\r\nEND:VALARM\r\n"
            "BEGIN:VALARM\r\nACTION:DISPLAY\r\nDESCRIPTION:y\r\nTRIGGER:-PT1H\r\nEND:VALARM\r\n"
            "END:VEVENT\r\nEND:VCALENDAR\r\n" % (args[0], args[2], rule, args[1]))
    elif command == "delete":
        cal.event_by_url(url.rstrip("/") + "/" + args[0]).delete()
    elif command == "touch":
        obj = cal.event_by_url(url.rstrip("/") + "/" + args[0])
        obj.load()
        obj.data = re.sub(r"DTSTAMP:[0-9TZ]+", "DTSTAMP:20310506T070809Z", obj.data)
        obj.save()
    elif command == "batch":
        for op in args:
            kind, name, *rest = op.split("=", 2)
            if kind == "add":
                cal.save_event(
                    "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//A Phone//EN\r\nBEGIN:VEVENT\r\n"
                    "UID:%s\r\nDTSTAMP:20260101T000000Z\r\nDTSTART;VALUE=DATE:20300701\r\n"
                    "SUMMARY:%s\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n" % (name, rest[0]))
            elif kind == "edit":
                obj = cal.event_by_url(url.rstrip("/") + "/" + name)
                obj.load()
                obj.vobject_instance.vevent.summary.value = rest[0]
                obj.save()
            elif kind == "delete":
                cal.event_by_url(url.rstrip("/") + "/" + name).delete()
            else:
                raise SystemExit("unknown change " + op)
    elif command == "empty":
        for obj in cal.objects():
            obj.delete()
    else:
        raise SystemExit("unknown command " + command)


main()
