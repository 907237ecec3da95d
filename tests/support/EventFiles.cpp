#include "EventFiles.h"

#include "DateText.h"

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
