// Writes an event file of COUNT events for the benchmark. The "mixed" kind is a realistic file:
// every repetition, warnings 0 to 49, some events switched off, backdated or cleaned up. The
// "due" kind has only events that a range scan of 400 days from today lists, so that such a
// scan sorts every one of them. The "older" kind is an event file of the older versions with the
// events of "mixed"; "addressbook" is an address-book export of COUNT birthdays (a few with a
// date that is no date), for the conversions. "alternating" has one-time events due in 10 and in
// 20 days, turn about: the worst case of the list's sort; "shuffled" the same events in a random
// order.

#include "DateText.h"
#include "EventRecord.h"
#include "HiddenTexts.h"

#include <QCoreApplication>
#include <QDate>
#include <QFile>
#include <QRandomGenerator>
#include <algorithm>
#include <cstdio>
#include <vector>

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
    r.Date = DateText(date).value();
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
    r.Date = DateText(date).value();
    return r;
}

// One exported birthday: name (some with the mark), first name, phone, date in one of the forms
// people write, address lines with blank ones among them, further lines, each part ended by a
// mark line.
QByteArray Contact(QRandomGenerator& random, qint64 n) {
    static const char* const names[] = {"Smith",
                                        "M\xFCller",
                                        "O'Brien",
                                        "Nu\xF1"
                                        "ez",
                                        "Lee",
                                        "Dupont",
                                        "\xC5str\xF6m",
                                        "Garc\xED"
                                        "a",
                                        "Kowalski"};
    static const char* const firstNames[] = {"John", "Ann", "Ren\xE9", "Zo\xEB", "Sam", "Kim"};
    static const char* const streets[] = {"Main St", "High Street", "Rue de la Paix",
                                          "Hauptstra\xDF"
                                          "e",
                                          "Elm Road"};
    static const char* const misc[] = {"likes tulips", "call before noon", "met at school",
                                       "  allergic to nuts", "send a card"};
    auto pick = [&random](const auto& list) {
        return QByteArray(list[random.bounded(static_cast<int>(std::size(list)))]);
    };
    QByteArray out;
    out += pick(names) + QByteArray::number(n) + (random.bounded(5) == 0 ? "\xF8" : "") + "\r\n";
    out += "  " + pick(firstNames) + "\r\n";
    out += "555-" + QByteArray::number(random.bounded(1000, 10000)) + "\r\n";
    const QDate birthday = RandomDay(random, QDate(1930, 1, 1), QDate(2015, 12, 31));
    const QByteArray day = QByteArray::number(birthday.day());
    const QByteArray month = DateText(birthday).value().left(3);
    const QByteArray year = QByteArray::number(birthday.year());
    switch (random.bounded(50)) {
    case 0:
        out += "unknown\r\n"; // left out by the conversion
        break;
    default:
        switch (random.bounded(3)) {
        case 0:
            out += month + ' ' + day + ", " + year + "\r\n";
            break;
        case 1:
            out += day + ' ' + month + ' ' + year + "\r\n";
            break;
        default:
            out += birthday.toString(Qt::ISODate).toLatin1() + "\r\n";
            break;
        }
    }
    for (int i = random.bounded(1, 4); i > 0; --i) {
        out += QByteArray::number(random.bounded(1, 200)) + ' ' + pick(streets) + "\r\n";
        if (random.bounded(4) == 0)
            out += random.bounded(2) ? "\r\n" : "    \r\n";
    }
    out += random.bounded(3) == 0 ? " \xD8 \r\n" : "\xD8\r\n";
    for (int i = random.bounded(3); i > 0; --i)
        out += pick(misc) + "\r\n";
    out += "\xD8\r\n";
    return out;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    bool ok = args.size() == 4 || args.size() == 5;
    const qint64 count = ok ? args[2].toLongLong(&ok) : 0;
    const QString kind = ok ? args[3] : QString();
    ok = ok && count >= 0 &&
         (kind == QLatin1String("mixed") || kind == QLatin1String("due") ||
          kind == QLatin1String("older") || kind == QLatin1String("addressbook") ||
          kind == QLatin1String("alternating") || kind == QLatin1String("shuffled"));
    if (!ok) {
        std::fprintf(stderr, "Usage: tamsel-bench-events FILE COUNT "
                             "mixed|due|older|addressbook|alternating|shuffled [SEED]\n");
        return 2;
    }
    QRandomGenerator random(args.size() == 5 ? args[4].toUInt() : 1997u);
    const QDate today = QDate::currentDate();
    QFile file(args[1]);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "%s\n", qPrintable(file.errorString()));
        return 1;
    }
    auto write = [&file](const QByteArray& bytes) { return file.write(bytes) == bytes.size(); };
    bool written = true;
    if (kind == QLatin1String("older"))
        written = write(LegacyRecord{Texts().BlankMarker, Texts().OlderSignature}.ToBytes());
    else if (kind != QLatin1String("addressbook"))
        written = write(HeaderRecord().ToBytes());
    std::vector<qint64> order; // the alternating events' numbers, in the order written
    if (kind == QLatin1String("alternating") || kind == QLatin1String("shuffled")) {
        for (qint64 n = 1; n <= count; ++n)
            order.push_back(n);
        if (kind == QLatin1String("shuffled"))
            std::shuffle(order.begin(), order.end(), random);
    }
    for (qint64 n = 1; written && n <= count; ++n) {
        if (!order.empty()) {
            const qint64 k = order[n - 1];
            EventRecord r;
            r.Activate = Once;
            r.Enabled = 1;
            r.Warn = 30;
            r.Date = DateText(today.addDays(k % 2 == 0 ? 10 : 20)).value();
            r.Message = Message(random, k);
            written = write(r.ToBytes());
            continue;
        }
        if (kind == QLatin1String("addressbook")) {
            written = write(Contact(random, n));
            continue;
        }
        EventRecord r =
            kind == QLatin1String("due") ? DueEvent(random, today) : MixedEvent(random, today);
        r.Message = Message(random, n);
        if (kind == QLatin1String("older")) {
            const LegacyRecord old{r.Date, r.Message, r.Warn, r.Enabled, r.BackDated};
            written = write(old.ToBytes(static_cast<qint16>(random.bounded(65536) - 32768)));
        } else {
            written = write(r.ToBytes());
        }
    }
    if (!written || !file.flush()) {
        std::fprintf(stderr, "%s\n", qPrintable(file.errorString()));
        return 1;
    }
    return 0;
}
