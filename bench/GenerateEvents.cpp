// Writes an event file of COUNT events for the benchmark. The "mixed" kind is a realistic file:
// every repetition, warnings 0 to 49, some events switched off, backdated or cleaned up. The
// "due" kind has only events that a range scan of 400 days from today lists, so that such a
// scan sorts every one of them.

#include "DateText.h"
#include "EventRecord.h"

#include <QCoreApplication>
#include <QDate>
#include <QFile>
#include <QRandomGenerator>
#include <cstdio>

namespace {

int SundayFirstWeekday(QDate date) {
    return date.dayOfWeek() % 7 + 1;
}

QByteArray Message(QRandomGenerator& random, qint64 n) {
    static const char* const words[] = {"birthday", "call",   "Anna",    "dentist", "bring",
                                        "cake",     "rent",   "meeting", "at",      "noon",
                                        "tickets",  "garden", "renew",   "card",    "bin"};
    QByteArray text = "Event " + QByteArray::number(n);
    const int length = random.bounded(20, 300);
    while (text.size() < length) {
        text += random.bounded(8) == 0 ? "\r\n" : " ";
        text += words[random.bounded(static_cast<int>(std::size(words)))];
    }
    return text.left(MessageLength);
}

QDate RandomDay(QRandomGenerator& random, QDate from, QDate to) {
    return from.addDays(random.bounded(from.daysTo(to) + 1));
}

// Both kinds of file repeat their events in the same shares.
qint16 RandomRepetition(QRandomGenerator& random) {
    const int kind = random.bounded(100);
    return kind < 55 ? Yearly : kind < 67 ? Monthly : kind < 75 ? Weekly : kind < 80 ? Daily : Once;
}

EventRecord MixedEvent(QRandomGenerator& random, QDate today) {
    EventRecord r;
    r.Activate = RandomRepetition(random);
    r.Warn = static_cast<qint16>(random.bounded(50));
    r.Enabled = random.bounded(10) == 0 ? 0 : 1;
    r.BackDated = random.bounded(4) == 0 ? 1 : 0;
    QDate date;
    switch (r.Activate) {
    case Yearly:
        date = RandomDay(random, QDate(1930, 1, 1), QDate(2015, 12, 31));
        break;
    case Monthly:
        date =
            QDate(today.year() - random.bounded(5), random.bounded(1, 13), random.bounded(1, 29));
        break;
    case Weekly:
        date = RandomDay(random, QDate(today.year(), 1, 1), QDate(today.year(), 12, 31));
        break;
    case Daily:
        date = RandomDay(random, QDate(1990, 1, 1), today);
        break;
    default:
        date = RandomDay(random, today.addDays(-400), today.addDays(400));
        r.CleanUp = random.bounded(3) == 0 ? 1 : 0;
        break;
    }
    r.Date = DateText(date);
    return r;
}

// An event that a 400-day range scan from today lists.
EventRecord DueEvent(QRandomGenerator& random, QDate today) {
    EventRecord r;
    r.Activate = RandomRepetition(random);
    r.Warn = static_cast<qint16>(random.bounded(50));
    r.Enabled = 1;
    r.BackDated = random.bounded(4) == 0 ? 1 : 0;
    QDate date;
    switch (r.Activate) {
    case Yearly: // this year's or next year's day is always within 400 days
        date = RandomDay(random, QDate(1930, 1, 1), QDate(2015, 12, 31));
        if (date.month() == 2 && date.day() == 29) // that day may be missing in both years
            date = date.addDays(1);
        break;
    case Monthly: { // the day of the month must not have passed
        const int day = random.bounded(today.day(), 32);
        date = QDate(today.year(), 1, day); // January has every day
        break;
    }
    case Weekly: // this year's weekday of its day must not lie before today's
        do
            date = RandomDay(random, QDate(today.year(), 1, 1), QDate(today.year(), 12, 31));
        while (SundayFirstWeekday(date) < SundayFirstWeekday(today) ||
               (date.month() == 2 && date.day() == 29));
        break;
    case Daily: // 29 February has no occurrence in most years
        date = RandomDay(random, QDate(1990, 1, 1), today);
        if (date.month() == 2 && date.day() == 29)
            date = date.addDays(1);
        break;
    default:
        date = RandomDay(random, today, today.addDays(400));
        break;
    }
    r.Date = DateText(date);
    return r;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    bool ok = args.size() == 4 || args.size() == 5;
    const qint64 count = ok ? args[2].toLongLong(&ok) : 0;
    const bool due = ok && args[3] == QLatin1String("due");
    ok = ok && count >= 0 && (due || args[3] == QLatin1String("mixed"));
    if (!ok) {
        std::fprintf(stderr, "Usage: tamsel-bench-events FILE COUNT mixed|due [SEED]\n");
        return 2;
    }
    QRandomGenerator random(args.size() == 5 ? args[4].toUInt() : 1997u);
    const QDate today = QDate::currentDate();
    QFile file(args[1]);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "%s\n", qPrintable(file.errorString()));
        return 1;
    }
    bool written = file.write(HeaderRecord().ToBytes()) == EventRecordSize;
    for (qint64 n = 1; written && n <= count; ++n) {
        EventRecord r = due ? DueEvent(random, today) : MixedEvent(random, today);
        r.Message = Message(random, n);
        written = file.write(r.ToBytes()) == EventRecordSize;
    }
    if (!written || !file.flush()) {
        std::fprintf(stderr, "%s\n", qPrintable(file.errorString()));
        return 1;
    }
    return 0;
}
