/*
 * Turns the days between two loads into text: a message box, report lines and a desktop
 * notification. FindMissed reads the event file and returns the reminders passed over in day
 * order, which MissedBox, MissedReport and NoticeOfLoad then word in their own ways. NoticeOfLoad
 * also walks the sorted list once, leaves out what the caller marks as done, and hands back the
 * DoneKey of each reminder it counted, so that those keys can come back as done later. Messages
 * stay in their own bytes until they are cut into lines, and only text for the screen goes through
 * FromAnsi.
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

#include <QCryptographicHash>
#include <QSet>
#include <QStringList>
#include <algorithm>

namespace {

// The box and the notification stay readable however many are due or were missed.
constexpr int MostBoxLines = 20;
constexpr int MostNamedInNotice = 3;
// Counts the summary too: one headline there and up to four in the body.
constexpr std::size_t MostNamedDue = 5;
// A summary is one line of a small bubble.
constexpr int MostSummaryCharacters = 100;

QString Heading() {
    return QStringLiteral("While ") + AppTitle() + QStringLiteral(" was not running:");
}

// The first n lines of a message that hold anything, in the message's own bytes.
QList<QByteArray> FirstLinesBytes(QByteArrayView message, int n) {
    QList<QByteArray> lines;
    qsizetype start = 0;
    while (start < message.size() && lines.size() < n) {
        qsizetype end = start;
        // Either character ends a line, so CR LF leaves an empty piece between the two, which the
        // check below drops along with blank lines.
        while (end < message.size() && message[end] != '\r' && message[end] != '\n')
            ++end;
        // Trimmed twice: trimmed() also takes off tabs and other white space, so a line of tabs
        // alone counts as empty.
        const QByteArray line = TrimSpaces(message.sliced(start, end - start)).trimmed();
        if (!line.isEmpty())
            lines << line;
        start = end + 1;
    }
    return lines;
}

QByteArray FirstLineBytes(QByteArrayView message) {
    const QList<QByteArray> lines = FirstLinesBytes(message, 1);
    return lines.isEmpty() ? QByteArray() : lines[0];
}

// A line cut to fit a summary.
QString Cut(const QString& text) {
    if (text.size() <= MostSummaryCharacters)
        return text;
    // 97 characters and three dots keep the result at 100.
    return text.left(MostSummaryCharacters - 3) + QStringLiteral("...");
}

QString FirstLine(QByteArrayView message) {
    return Cut(FromAnsi(FirstLineBytes(message)));
}

// How far the day is, in the words of the banner.
QString DueLabel(qint64 away) {
    switch (away) {
    case 0:
        return QStringLiteral("Today: ");
    case 1:
        return QStringLiteral("Tomorrow: ");
    case -1:
        return QStringLiteral("Yesterday: ");
    default:
        return away > 0 ? QStringLiteral("In %1 days: ").arg(away)
                        : QStringLiteral("%1 days ago: ").arg(-away);
    }
}

// One line a missed reminder: its day and the first line of its message.
QByteArray MissedLine(const MissedReminder& missed) {
    return FormatDisplayDate(missed.day) + "  " + FirstLineBytes(missed.message);
}

// The event's day in the year of day, by the scan's own rule.
std::optional<QDate> DayInYearOf(const RecordView& record, QDate day) {
    // Offset 0 keeps a repeating event in day's year, so the caller picks the year by the day it
    // passes; a one-time event keeps its own year whatever day is.
    const auto occurrence = OccurrenceOf(record, 0, day);
    return occurrence ? std::optional<QDate>(occurrence->date) : std::nullopt;
}

} // namespace

std::optional<int> YearsOn(const ListEntry& entry, const EntryDay& day, QDate today) {
    if (day.activate != Yearly || !day.day.isValid() ||
        entry.Message.contains(QByteArrayLiteral("(year unknown)")))
        return std::nullopt;
    const auto own = DateOfDateText(entry.OwnDate, today);
    // An own date of 1983 on a day in 2026 gives 43; equal years would give 0, which is no count
    // worth showing.
    if (!own || own->year() >= day.day.year())
        return std::nullopt;
    return day.day.year() - own->year();
}

std::vector<MissedReminder> FindMissed(const QString& eventFile, QDate lastShown, QDate today,
                                       bool ranged) {
    std::vector<MissedReminder> missed;
    // With lastShown on the 10th and today the 12th, only the 11th was missed. A smaller
    // difference leaves no day between, and a lastShown after today gives a negative one and ends
    // here too.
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
        const auto occurrence = ranged ? std::nullopt : ListedOccurrence(record, today);
        // A null date where none is listed: it equals no day of the calendar.
        const QDate listed = occurrence ? occurrence->date : QDate();
        // Both ends count, as first and last already leave out lastShown and today. The listed day
        // is left out so that a backdated event is not told both as due and as missed.
        const auto take = [&](std::optional<QDate> day) {
            if (day && *day >= first && *day <= last && listed != *day)
                missed.push_back({*day, TrimSpaces(record.message)});
        };
        if (record.activate == Once) {
            take(DayInYearOf(record, today));
        } else {
            // A gap over New Year needs both years: last shown 20 December 2026 and loaded 10
            // January 2027, an event of 5 January is out of range for 2026 and taken for 2027. A
            // gap of several years can take the same event once for each.
            for (int year = first.year(); year <= last.year(); ++year)
                take(DayInYearOf(record, QDate(year, 1, 1)));
        }
    }
    // Days were gathered event by event, so they need sorting; a stable sort keeps events of one
    // day in the file's order.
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
    // With 25 missed, 20 have lines and this adds "and 5 more".
    if (missed.size() > std::size_t(shown))
        text += QStringLiteral("\r\nand ") + QString::number(missed.size() - shown) +
                QStringLiteral(" more");
    return {text, MsgButtons::Ok, MsgIcon::Exclamation, {}, 0};
}

QByteArray MissedReport(const std::vector<MissedReminder>& missed) {
    if (missed.empty())
        return {};
    // Built as bytes throughout, so the messages reach the report unconverted.
    QByteArray text = "\r\n" + Heading().toLatin1() + "\r\n";
    for (const MissedReminder& one : missed)
        text += MissedLine(one) + "\r\n";
    return text;
}

QString DoneKey(const ListEntry& entry, QDate day) {
    // The first 32 hex digits, 128 bits of the hash, stand for the message, so the key stays short
    // and on one line however long the message is. An edited message gives a new key, while two
    // events alike in date and message share one.
    const QByteArray digest =
        QCryptographicHash::hash(TrimSpaces(entry.Message), QCryptographicHash::Sha256).toHex();
    return day.toString(Qt::ISODate) + ' ' + QString::fromLatin1(TrimSpaces(entry.OwnDate)) + ' ' +
           QString::fromLatin1(digest.left(32));
}

std::optional<LoadNotice> NoticeOfLoad(RecordFile& listFile, qint64 count, QDate today,
                                       const std::vector<EntryDay>& days,
                                       const std::vector<MissedReminder>& missed,
                                       const QStringList& done) {
    RecordRunReader reader(listFile, count);
    return NoticeOfLoad(reader, count, today, days, missed, done);
}

std::optional<LoadNotice> NoticeOfLoad(RecordReader& reader, qint64 count, QDate today,
                                       const std::vector<EntryDay>& days,
                                       const std::vector<MissedReminder>& missed,
                                       const QStringList& done) {
    // A set, because each row of the list is looked up in it.
    const QSet<QString> doneSet(done.begin(), done.end());
    QStringList told;
    struct Due {
        int row;
        qint64 away; // days from today to the day it falls on
        QString first, second;
    };
    // What is still to come first, the nearest first; then what has just gone by. Only the ones
    // named are kept, so a long list costs no more than a short one.
    const auto order = [](qint64 away) { return away >= 0 ? away : (qint64(1) << 20) - away; };
    // Kept sorted by order and cut back to MostNamedDue after each insertion, while dueCount goes
    // on counting those not kept.
    std::vector<Due> due;
    std::size_t dueCount = 0;
    // A reader that ends before count stops the walk, and what was gathered until then is still
    // told.
    for (int row = 0; row < count; ++row) {
        const auto bytes = reader.Next();
        if (!bytes)
            break;
        const ListEntry entry = ListEntry::FromBytes(*bytes);
        // The scan's own day is preferred; reading the occurrence text is the fallback for rows
        // past the end of days.
        const auto day = std::size_t(row) < days.size() ? std::optional<QDate>(days[row].day)
                                                        : OccurrenceDate(entry.Occurrence, today);
        if (!day || !day->isValid())
            continue;
        QString doneKey = DoneKey(entry, *day);
        if (doneSet.contains(doneKey))
            continue;
        // Recorded and counted before the skip below, since a reminder covered only by "and N
        // more" is told as well.
        told << std::move(doneKey);
        ++dueCount;
        const qint64 away = today.daysTo(*day);
        // Three days ahead has order 3 and yesterday 1048577, so past days come after those to
        // come. On a tie the earlier row stays, as the insertion below would put this one last and
        // drop it; leaving now saves decoding its message.
        if (due.size() == MostNamedDue && order(away) >= order(due.back().away))
            continue;
        const QList<QByteArray> lines = FirstLinesBytes(entry.Message, 2);
        QString first = lines.isEmpty() ? QString() : Cut(FromAnsi(lines[0]));
        // The repetition code comes with days, not with the list entry, so a row without one gets
        // no years. They are added after the cut, so a long first line cannot push them out.
        if (std::size_t(row) < days.size())
            if (const auto years = YearsOn(entry, days[row], today))
                first += QStringLiteral(" (%1)").arg(*years);
        // After those of the same order that came before it.
        const auto at =
            std::upper_bound(due.begin(), due.end(), order(away),
                             [&](qint64 key, const Due& other) { return key < order(other.away); });
        due.insert(at, {row, away, first, lines.size() < 2 ? QString() : Cut(FromAnsi(lines[1]))});
        if (due.size() > MostNamedDue)
            due.pop_back();
    }
    // due is empty only when no row was counted, so no told keys are lost here.
    if (due.empty() && missed.empty())
        return std::nullopt;

    LoadNotice notice;
    notice.told = std::move(told);
    QStringList lines;
    std::size_t namedMissed = 0;
    if (!due.empty()) {
        notice.row = due[0].row;
        const std::size_t named = due.size();
        for (std::size_t i = 0; i < named; ++i) {
            // The first headline becomes the summary, but its second line still goes to the body,
            // ahead of the other headlines.
            const QString headline = DueLabel(due[i].away) + due[i].first;
            if (i == 0)
                notice.notification.summary = headline;
            else
                lines << headline;
            if (!due[i].second.isEmpty())
                lines << due[i].second;
        }
        // With 17 due and 5 named this adds "and 12 more".
        if (dueCount > named)
            lines << QStringLiteral("and ") + QString::number(dueCount - named) +
                         QStringLiteral(" more");
    } else {
        // The first is the earliest day, as FindMissed sorts them. row stays -1 here, since a
        // missed reminder has no line in the list.
        notice.notification.summary = QStringLiteral("Missed: ") + FirstLine(missed[0].message) +
                                      QStringLiteral(" on ") +
                                      QString::fromLatin1(FormatDisplayDate(missed[0].day));
        // Keeps the body from naming the summary's reminder again.
        namedMissed = 1;
    }
    if (missed.size() > namedMissed) {
        QStringList named;
        // With 6 missed and one already in the summary, last is 4: the body names three and adds
        // "and 2 more".
        const std::size_t last = std::min(missed.size(), namedMissed + MostNamedInNotice);
        for (std::size_t i = namedMissed; i < last; ++i)
            named << FirstLine(missed[i].message) + QStringLiteral(" on ") +
                         QString::fromLatin1(FormatDisplayDate(missed[i].day));
        // "Also" fits only when the summary told a missed one; after due reminders the full
        // heading explains what follows.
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
