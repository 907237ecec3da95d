/*
 * Finds the events whose day passed since a file was last shown and words them, with what is due
 * today and tomorrow, for a message box, a printed report and a desktop notification. FindMissed
 * returns them sorted by day, and the box and the notification name just the first few of that
 * vector, so the earliest win. NoticeOfLoad walks the list entries once, in list order. Nothing is
 * kept between calls.
 */
#include "LoadNotice.h"

#include "CodePage.h"
#include "DateText.h"
#include "EventRecord.h"
#include "HiddenTexts.h"
#include "Occurrence.h"
#include "RecordFile.h"
#include "RecordRuns.h"
#include "ReminderEngine.h"
#include "TextCuts.h"

#include <QStringList>
#include <algorithm>

namespace {

// The box and the notification stay readable however many were missed.
constexpr int MostBoxLines = 20;
constexpr int MostNamedInNotice = 3;
// A summary is one line of a small bubble.
constexpr int MostSummaryCharacters = 100;

QString Heading() {
    return QStringLiteral("While ") + AppTitle() + QStringLiteral(" was not running:");
}

// The first line of a message that holds anything, in the message's own bytes.
QByteArray FirstLineBytes(QByteArrayView message) {
    qsizetype start = 0;
    while (start < message.size()) {
        qsizetype end = start;
        while (end < message.size() && message[end] != '\r' && message[end] != '\n')
            ++end;
        const QByteArray line = TrimSpaces(message.sliced(start, end - start));
        if (!line.trimmed().isEmpty())
            return line.trimmed();
        // CR and LF each end a line, so a CR LF pair leaves an empty line between them, which the
        // blank test skips: "\r\n\r\nPay rent\r\n" gives "Pay rent".
        start = end + 1;
    }
    return {};
}

// The same as text, cut to fit a summary.
QString FirstLine(QByteArrayView message) {
    const QString text = FromAnsi(FirstLineBytes(message));
    if (text.size() <= MostSummaryCharacters)
        return text;
    // A text of 130 characters keeps its first 97 and gains three dots, 100 in all. The cut comes
    // after decoding, so it counts characters, not bytes.
    return text.left(MostSummaryCharacters - 3) + QStringLiteral("...");
}

// One line a missed reminder: its day and the first line of its message.
QByteArray MissedLine(const MissedReminder& missed) {
    return FormatDisplayDate(missed.day) + "  " + FirstLineBytes(missed.message);
}

// The event's day in the year of day, by the scan's own rule.
std::optional<QDate> DayInYearOf(const RecordView& record, QDate day) {
    // A yearly event lands in the year of day, while a one-time event keeps its own year whatever
    // day is.
    const auto occurrence = OccurrenceOf(record, 0, day);
    return occurrence ? std::optional<QDate>(occurrence->date) : std::nullopt;
}

} // namespace

std::vector<MissedReminder> FindMissed(const QString& eventFile, QDate lastShown, QDate today,
                                       bool ranged) {
    std::vector<MissedReminder> missed;
    // Shown on the 10th and loaded on the 12th, only the 11th can have been missed. A lastShown
    // after today gives a negative difference and ends here too.
    if (!lastShown.isValid() || lastShown.daysTo(today) < 2)
        return missed;
    RecordFile events(EventRecordSize);
    if (!events.Open(eventFile, RecordFile::Mode::Read))
        return missed;
    const QDate first = lastShown.addDays(1);
    const QDate last = today.addDays(-1);
    RecordRunReader reader(events, events.Count());
    reader.Next(); // the header
    while (const auto bytes = reader.Next()) {
        const RecordView record(*bytes);
        if (record.enabled == 0 || (record.activate != Yearly && record.activate != Once))
            continue;
        // A ranged list shows nothing past.
        const auto listed = ranged ? std::nullopt : ListedOccurrence(record, today);
        // Both ends count. An event of yesterday that is still listed because it is backdated is
        // not reported a second time as missed.
        const auto take = [&](std::optional<QDate> day) {
            if (day && *day >= first && *day <= last && (!listed || listed->date != *day))
                missed.push_back({*day, TrimSpaces(record.message)});
        };
        // Its date is the same for any year tried, so the loop below would add it once for each
        // year.
        if (record.activate == Once) {
            take(DayInYearOf(record, today));
        } else {
            // The gap can cross New Year: from 20 December 2025 to 5 January 2026 both years are
            // tried, which finds 28 December in the first and 2 January in the second.
            for (int year = first.year(); year <= last.year(); ++year)
                take(DayInYearOf(record, QDate(year, 1, 1)));
        }
    }
    // Events of the same day keep the order of the file.
    std::stable_sort(
        missed.begin(), missed.end(),
        [](const MissedReminder& a, const MissedReminder& b) { return a.day < b.day; });
    return missed;
}

MessageBoxRequest MissedBox(const std::vector<MissedReminder>& missed) {
    QString text = Heading();
    const int shown = std::min<int>(MostBoxLines, static_cast<int>(missed.size()));
    for (int i = 0; i < shown; ++i)
        text += QStringLiteral("\r\n") + FromAnsi(MissedLine(missed[i]));
    if (missed.size() > std::size_t(shown))
        text += QStringLiteral("\r\nand ") + QString::number(missed.size() - shown) +
                QStringLiteral(" more");
    return {text, MsgButtons::Ok, MsgIcon::Exclamation, {}, 0};
}

QByteArray MissedReport(const std::vector<MissedReminder>& missed) {
    // With nothing missed there is no heading either, unlike MissedBox, which would show its
    // heading alone.
    if (missed.empty())
        return {};
    QByteArray text = "\r\n" + Heading().toLatin1() + "\r\n";
    for (const MissedReminder& one : missed)
        text += MissedLine(one) + "\r\n";
    return text;
}

std::optional<LoadNotice> NoticeOfLoad(RecordFile& listFile, qint64 count, QDate today,
                                       const std::vector<MissedReminder>& missed) {
    RecordRunReader reader(listFile, count);
    return NoticeOfLoad(reader, count, today, missed);
}

std::optional<LoadNotice> NoticeOfLoad(RecordReader& reader, qint64 count, QDate today,
                                       const std::vector<MissedReminder>& missed) {
    const QDate tomorrow = today.addDays(1);
    int todayCount = 0, tomorrowCount = 0;
    int todayRow = -1, tomorrowRow = -1;
    QString todayLine, tomorrowLine;
    for (int row = 0; row < count; ++row) {
        const auto bytes = reader.Next();
        if (!bytes)
            break;
        const ListEntry entry = ListEntry::FromBytes(*bytes);
        // A text that names no day gives nullopt, which equals neither day, so the entry still
        // takes up a row but is not counted.
        const auto day = OccurrenceDate(entry.Occurrence, today);
        // The count goes up for every entry due today, but the first alone sets the row and the
        // line. Later ones go on to the next test, which fails because their day is not tomorrow.
        if (day == today && todayCount++ == 0) {
            todayRow = row;
            todayLine = FirstLine(entry.Message);
        } else if (day == tomorrow && tomorrowCount++ == 0) {
            tomorrowRow = row;
            tomorrowLine = FirstLine(entry.Message);
        }
    }
    if (todayCount == 0 && tomorrowCount == 0 && missed.empty())
        return std::nullopt;

    LoadNotice notice;
    QStringList others;
    std::size_t namedMissed = 0;
    if (todayCount > 0) {
        notice.notification.summary = QStringLiteral("Today: ") + todayLine;
        notice.row = todayRow;
        if (todayCount > 1)
            others << QString::number(todayCount - 1) + QStringLiteral(" more today");
        if (tomorrowCount > 0)
            others << QString::number(tomorrowCount) + QStringLiteral(" tomorrow");
    } else if (tomorrowCount > 0) {
        notice.notification.summary = QStringLiteral("Tomorrow: ") + tomorrowLine;
        notice.row = tomorrowRow;
        if (tomorrowCount > 1)
            others << QString::number(tomorrowCount - 1) + QStringLiteral(" more tomorrow");
    } else {
        // missed has an entry here, since the return above took the case of nothing at all. row
        // stays -1, as no list entry was chosen.
        notice.notification.summary = QStringLiteral("Missed: ") + FirstLine(missed[0].message) +
                                      QStringLiteral(" on ") +
                                      QString::fromLatin1(FormatDisplayDate(missed[0].day));
        namedMissed = 1;
    }
    QStringList lines;
    if (!others.isEmpty())
        lines << QStringLiteral("and ") + others.join(QStringLiteral(", "));
    if (missed.size() > namedMissed) {
        QStringList named;
        // With 6 missed and the first already in the summary, last is 4: entries 1 to 3 are named
        // and "and 2 more" follows. With none in the summary, 0 to 2 are named and 3 are left.
        const std::size_t last = std::min(missed.size(), namedMissed + MostNamedInNotice);
        for (std::size_t i = namedMissed; i < last; ++i)
            named << FirstLine(missed[i].message) + QStringLiteral(" on ") +
                         QString::fromLatin1(FormatDisplayDate(missed[i].day));
        QString line = (namedMissed > 0 ? QStringLiteral("Also missed: ") : Heading() + ' ') +
                       named.join(QStringLiteral("; "));
        if (missed.size() > last)
            line += QStringLiteral(" and ") + QString::number(missed.size() - last) +
                    QStringLiteral(" more");
        lines << line;
    }
    notice.notification.body = lines.join(QLatin1Char('\n'));
    notice.notification.showAction = true;
    return notice;
}
