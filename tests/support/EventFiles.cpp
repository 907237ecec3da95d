#include "EventFiles.h"

#include "DateText.h"
#include "HiddenTexts.h"

EventRecord Event(const QByteArray& date, qint16 activate, qint16 warn, const QByteArray& message,
                  EventFlags flags) {
    EventRecord r;
    r.Date = date;
    r.Message = message;
    r.Activate = activate;
    r.Warn = warn;
    r.Enabled = flags.Enabled;
    r.BackDated = flags.BackDated;
    r.CleanUp = flags.CleanUp;
    return r;
}

EventRecord Event(QDate date, qint16 activate, qint16 warn, const QByteArray& message,
                  EventFlags flags) {
    return Event(DateText(date).value(), activate, warn, message, flags);
}

QByteArray FileOf(const std::vector<EventRecord>& events) {
    QByteArray bytes = HeaderRecord().ToBytes();
    for (const EventRecord& e : events)
        bytes += e.ToBytes();
    return bytes;
}

QByteArray OlderFileOfOneEvent() {
    return LegacyRecord{Texts().BlankMarker, Texts().OlderSignature, 0, 0, 0}.ToBytes(-1) +
           LegacyRecord{"Mar031990", "old one", 5, 1, 0}.ToBytes(-1);
}
