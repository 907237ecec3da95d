#pragma once

#include "DateText.h"

#include <QByteArrayView>
#include <QDate>
#include <QtGlobal>
#include <optional>

// An event record read in place: the five integers decoded, the texts left in the record.
struct RecordView {
    explicit RecordView(QByteArrayView bytes);

    QByteArrayView date, message;
    qint16 warn, activate, enabled, backDated, cleanUp;
};

// One occurrence of an event: its date and the day difference from today (positive: still to
// come). The list keeps the occurrence as date text, built only for the entries it lists.
struct Occurrence {
    QDate date;
    qint16 days = 0;
};

// Occurrence j of an event, or nullopt when it cannot be computed (a date that names no day, a
// repetition code we do not know, 29 February in a year without it, a year that date text
// cannot hold in four digits, a day difference beyond 16 bits). Such an event lists nothing for
// that occurrence and stays in the file as it is.
// j is the year offset tried for a repeating event: 0 puts its month and day in this year, 1 in
// the next (so a December warning window finds a yearly event of January). A one-time event
// keeps its own year and is tried with j = 0 only.
std::optional<Occurrence> OccurrenceOf(const RecordView& record, int j, QDate today);

// The occurrences of one event on one day, its date read once for all of them: the scan asks
// for occurrence 0 and then 1 of every event of a large file.
class RecordOccurrences {
public:
    RecordOccurrences(const RecordView& record, QDate today);
    // As OccurrenceOf(record, j, today).
    std::optional<Occurrence> Of(int j) const;
    // The last j tried: 0 for a one-time event, 1 otherwise.
    int LastJ() const;
    // Whether the event's date is in the form the program writes: the occurrence text that the
    // list keeps then names the occurrence's date itself.
    bool Written() const { return written_.has_value(); }

private:
    std::optional<qint16> DaysTo(QDate date, int day) const;

    const RecordView& record_;
    const QDate today_;
    std::optional<WrittenDate> written_;
    std::optional<QDate> own_; // the event's own date, when written_ names one
};

// Whether a scan without a Range lists an occurrence this many days away: within the warning
// days, or one or two days past when the event asks for that.
bool IsDueInWarning(const RecordView& record, qint16 days);

// The occurrence a scan without a Range on day lists: occurrence 0, or when that is not due
// occurrence 1 (a one-time event has occurrence 0 only); nullopt when neither is due. Whether the
// event is switched on is not looked at.
std::optional<Occurrence> ListedOccurrence(const RecordView& record, QDate day);

// Whether a scan without a Range on day finds the event's day there: the occurrence it lists
// (occurrence 0, or when that is not due occurrence 1) lies at a day difference of 0. A weekly
// event whose occurrence 0 is due on another weekday is not tried on its occurrence 1 weekday.
// Whether the event is switched on is not looked at.
bool FallsOn(const RecordView& record, QDate day);
