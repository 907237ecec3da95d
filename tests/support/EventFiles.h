#pragma once

#include "EventRecord.h"

#include <QByteArray>
#include <QDate>
#include <vector>

// The fields of a test event that most events leave alone; a call names those it sets:
// Event("Jul141997", Once, 0, "past", {.BackDated = 1}).
struct EventFlags {
    qint16 Enabled = 1;
    qint16 BackDated = 0;
    qint16 CleanUp = 0;
};

// An event of an event file: its date text (or the date it is written from), repetition, warning
// days and message.
EventRecord Event(const QByteArray& date, qint16 activate, qint16 warn,
                  const QByteArray& message = "event", EventFlags flags = {});
EventRecord Event(QDate date, qint16 activate, qint16 warn, const QByteArray& message = "event",
                  EventFlags flags = {});

// The bytes of an event file: the header record, then the events.
QByteArray FileOf(const std::vector<EventRecord>& events);

// Every repetition on the awkward days, as the export and its round trip through the import are
// tested on. The first line of each message names the event.
std::vector<EventRecord> AwkwardEvents();

// The bytes of an event file of the older versions holding one event.
QByteArray OlderFileOfOneEvent();
