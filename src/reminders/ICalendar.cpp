#include "ICalendar.h"

#include "AppId.h"
#include "CalendarImport.h"
#include "Classify.h"
#include "CodePage.h"
#include "DateText.h"
#include "EventIdentities.h"
#include "EventRecord.h"
#include "FileIo.h"
#include "FileTexts.h"
#include "HiddenTexts.h"
#include "Occurrence.h"
#include "RecordFile.h"
#include "RecordRuns.h"
#include "SignalCleanup.h"

#include <QFileInfo>
#include <QIODevice>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

namespace {

// The longest a search for an event's first day runs: 29 February comes back within 8 years.
constexpr int LongestGap = 8 * 366 + 1;

// yyyyMMdd, written digit by digit: an export writes several for every event.
QByteArray IcsDate(QDate date) {
    int year = 0, month = 0, day = 0;
    date.getDate(&year, &month, &day);
    if (year < 0 || year > 9999)
        return date.toString(QStringLiteral("yyyyMMdd")).toLatin1();
    char text[8];
    const int digits[] = {year / 1000, year / 100 % 10, year / 10 % 10, year % 10,
                          month / 10,  month % 10,      day / 10,       day % 10};
    for (int i = 0; i < 8; ++i)
        text[i] = static_cast<char>('0' + digits[i]);
    return QByteArray(text, 8);
}

// The first day on or after from on which the event falls; nullopt when none comes soon.
std::optional<QDate> FirstDayFrom(const RecordView& record, QDate from) {
    for (int i = 0; i < LongestGap; ++i) {
        const QDate day = from.addDays(i);
        if (FallsOn(record, day))
            return day;
    }
    return std::nullopt;
}

// The rule that gives the same days as the scan, where there is one: the scan takes the month
// and day in this year or the next, so only 29 February (missing in most years) and the weekly
// weekday (which moves from year to year) cannot be said by one rule.
QByteArray RuleOf(qint16 activate, const WrittenDate& date) {
    const bool leapDay = date.month == 2 && date.day == 29;
    switch (activate) {
    case Yearly:
        return QByteArrayLiteral("FREQ=YEARLY;BYMONTH=")
            .append(QByteArray::number(date.month))
            .append(";BYMONTHDAY=")
            .append(QByteArray::number(date.day));
    case Monthly:
        return leapDay ? QByteArray()
                       : QByteArrayLiteral("FREQ=MONTHLY;BYMONTHDAY=")
                             .append(QByteArray::number(date.day));
    case Daily:
        return leapDay ? QByteArray() : QByteArrayLiteral("FREQ=DAILY");
    default:
        return {};
    }
}

// The days a candidate rule gives in one year from start, each tested: the weekdays, the day
// of the month, or every day.
enum class YearRule { Weekly, Monthly, Daily };

bool RuleGives(YearRule rule, const std::vector<QDate>& days, QDate start, QDate end) {
    unsigned weekdays = 0;
    for (const QDate& d : days)
        weekdays |= 1u << (d.toJulianDay() % 7 + 1);
    // On day numbers: a day's weekday is its number modulo 7 (day 0 was a Monday).
    const qint64 first = start.toJulianDay(), last = end.toJulianDay();
    size_t next = 0;
    for (qint64 day = first; day <= last; ++day) {
        bool given = true; // Daily
        if (rule == YearRule::Weekly)
            given = (weekdays >> (day % 7 + 1) & 1u) != 0;
        else if (rule == YearRule::Monthly)
            given = QDate::fromJulianDay(day).day() == start.day();
        const bool falls = next < days.size() && days[next].toJulianDay() == day;
        if (given != falls)
            return false;
        if (falls)
            ++next;
    }
    return next == days.size();
}

// The codes of the weekdays present, Monday first.
QByteArray WeekdayCodes(const bool (&present)[7]) {
    static const char* const codes[] = {"MO", "TU", "WE", "TH", "FR", "SA", "SU"};
    QByteArray out;
    for (int i = 0; i < 7; ++i) {
        if (!present[i])
            continue;
        if (!out.isEmpty())
            out += ',';
        out += codes[i];
    }
    return out;
}

QByteArray WeekdayCodes(const std::vector<QDate>& days) {
    bool present[7] = {};
    for (const QDate& d : days)
        present[d.toJulianDay() % 7] = true;
    return WeekdayCodes(present);
}

// One calendar year of a weekly event with a date in the written form. Within one year it falls
// by the weekday alone (its occurrences are its month and day in that year and the next), so each
// weekday is asked once: on every weekday the year is every day from 1 January, otherwise its
// weekdays from the first of them, the rules that the day-by-day check would find.
std::optional<CalendarDays> WeeklyYearOf(const RecordView& record, int year) {
    const QDate first(year, 1, 1);
    bool present[7] = {}; // Monday first
    int firstDay = -1;
    for (int i = 0; i < 7; ++i) {
        const QDate day = first.addDays(i);
        if (FallsOn(record, day)) {
            present[day.toJulianDay() % 7] = true;
            if (firstDay < 0)
                firstDay = i;
        }
    }
    if (firstDay < 0)
        return std::nullopt;
    CalendarDays run{first.addDays(firstDay), {}, {}, year};
    const QByteArray until = ";UNTIL=" + IcsDate(QDate(year, 12, 31));
    if (std::all_of(std::begin(present), std::end(present), [](bool p) { return p; }))
        run.rule = "FREQ=DAILY" + until;
    else
        run.rule = "FREQ=WEEKLY;BYDAY=" + WeekdayCodes(present) + until;
    return run;
}

// One calendar year of an event that no rule without end can say: the rule that gives exactly
// its days that year, found by trying each and checking it day by day, or else its days.
std::optional<CalendarDays> YearOf(const RecordView& record, int year) {
    if (record.activate == Weekly && ReadWrittenDate(record.date))
        return WeeklyYearOf(record, year);
    const QDate end(year, 12, 31);
    std::vector<QDate> days;
    for (QDate day(year, 1, 1); day <= end; day = day.addDays(1))
        if (FallsOn(record, day))
            days.push_back(day);
    if (days.empty())
        return std::nullopt;
    CalendarDays run{days.front(), {}, {}, year};
    const QByteArray until = ";UNTIL=" + IcsDate(end);
    if (RuleGives(YearRule::Daily, days, days.front(), end))
        run.rule = "FREQ=DAILY" + until;
    else if (RuleGives(YearRule::Monthly, days, days.front(), end))
        run.rule = "FREQ=MONTHLY;BYMONTHDAY=" + QByteArray::number(days.front().day()) + until;
    else if (RuleGives(YearRule::Weekly, days, days.front(), end))
        run.rule = "FREQ=WEEKLY;BYDAY=" + WeekdayCodes(days) + until;
    else
        run.more.assign(days.begin() + 1, days.end());
    return run;
}

bool IsControl(char16_t c) {
    return (c < 0x20 && c != '\t') || c == 0x7f;
}

// Bytes that a TEXT value holds as they are: printable ASCII but the three escaped.
bool IsPlain(unsigned char c) {
    return c >= 0x20 && c < 0x7f && c != '\\' && c != ';' && c != ',';
}

// EscapedAnsi, appended to out; the plain bytes between two others go in one copy.
void EscapeAnsiInto(std::string& out, QByteArrayView text) {
    out.reserve(out.size() + static_cast<std::size_t>(text.size()) + 16);
    for (qsizetype i = 0; i < text.size(); ++i) {
        qsizetype plain = i;
        while (plain < text.size() && IsPlain(static_cast<unsigned char>(text[plain])))
            ++plain;
        out.append(text.data() + i, static_cast<std::size_t>(plain - i));
        i = plain;
        if (i == text.size())
            break;
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\r' || c == '\n') {
            out += "\\n";
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else if (c == '\\' || c == ';' || c == ',') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x80) {
            if (!IsControl(c))
                out += static_cast<char>(c);
        } else {
            const QByteArrayView utf8 = AnsiAsUtf8(c);
            out.append(utf8.data(), static_cast<std::size_t>(utf8.size()));
        }
    }
}

// FoldedLine, appended to out.
void FoldInto(std::string& out, QByteArrayView line) {
    constexpr qsizetype MaxOctets = 75;
    qsizetype at = 0;
    bool first = true;
    while (true) {
        const qsizetype room = first ? MaxOctets : MaxOctets - 1;
        qsizetype cut = qMin(line.size(), at + room);
        // Back off to the start of a UTF-8 character.
        while (cut < line.size() && cut > at && (static_cast<uchar>(line[cut]) & 0xc0) == 0x80)
            --cut;
        if (!first)
            out += ' ';
        out.append(line.data() + at, static_cast<std::size_t>(cut - at));
        out += "\r\n";
        at = cut;
        first = false;
        if (at >= line.size())
            return;
    }
}

// The bytes whose characters are white space to QString::trimmed: tab, LF, VT, FF, CR, space
// and the no-break space (no other character of the code page is).
bool IsWhiteSpace(unsigned char c) {
    return c == ' ' || (c >= '\t' && c <= '\r') || c == 0xA0;
}

// The title, as a TEXT value: the message's first line that holds anything, trimmed of white
// space (a message may start with an empty line). Each byte is one character, so the lines end
// and are trimmed where their bytes are, and the title is escaped on its bytes.
QByteArray SummaryOf(const RecordView& record) {
    const QByteArrayView message = WithoutSurroundingSpaces(record.message);
    for (qsizetype at = 0; at < message.size();) {
        qsizetype lineEnd = at;
        while (lineEnd < message.size() && message[lineEnd] != '\r' && message[lineEnd] != '\n')
            ++lineEnd;
        qsizetype begin = at, end = lineEnd;
        while (begin < end && IsWhiteSpace(static_cast<unsigned char>(message[begin])))
            ++begin;
        while (end > begin && IsWhiteSpace(static_cast<unsigned char>(message[end - 1])))
            --end;
        if (begin < end)
            return EscapedAnsi(message.sliced(begin, end - begin));
        at = lineEnd + 1;
    }
    return {};
}

// The calendar goes out in runs of about this many bytes.
constexpr std::size_t RunBytes = 1 << 16;

class CalendarWriter {
public:
    // Without out, each event's VEVENTs go to take instead, one event a call, with no calendar
    // around them.
    CalendarWriter(QIODevice* out, const QDateTime& now, const QString& name,
                   const std::function<bool(const CalendarEvent&)>& take = {})
        : out_(out), take_(take), today_(now.date()), name_(name),
          stamp_(now.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")).toLatin1()) {}
    // A writer that keeps the VEVENTs of the events it is given for main to put out: on a thread
    // of its own, so it takes main's day and DTSTAMP as they are.
    static CalendarWriter HelperOf(const CalendarWriter& main) {
        return CalendarWriter(main.today_, main.stamp_);
    }
    QDate Today() const { return today_; }

    // The event's VEVENTs, their UIDs made of its identity.
    bool Event(const RecordView& record, const QByteArray& uid);
    // The VEVENTs of an event whose runs and UID are known: a writer with neither out nor take
    // keeps them in Text(), for the caller to take.
    bool Lines(const RecordView& record, const std::vector<CalendarDays>& runs,
               const QByteArray& uid);
    std::string& Text() { return buffer_; }
    // VEVENTs another writer made, put out after those before.
    bool Put(QByteArrayView vevents);
    // An event's SUMMARY and DESCRIPTION values.
    struct EventTexts {
        QByteArray summary;
        std::string description;
        std::optional<QDate> own; // the event's date, when it names one
    };
    bool Run(const RecordView& record, const CalendarDays& days, const QByteArray& uid,
             const EventTexts& texts);
    bool End() { return Line("END:VCALENDAR") && Flush(); }
    // A calendar needs at least one component, so it is begun with the first event.
    bool Begun() const { return begun_; }
    const QString& ErrorText() const { return error_; }

private:
    CalendarWriter(QDate today, const QByteArray& stamp)
        : out_(nullptr), today_(today), stamp_(stamp) {}
    bool Begin();
    bool Line(QByteArrayView line);
    bool Line(std::initializer_list<QByteArrayView> parts);
    bool Flush();

    QIODevice* out_;
    const std::function<bool(const CalendarEvent&)> take_;
    const QDate today_;
    const QString name_;
    bool begun_ = false;
    const QByteArray stamp_; // DTSTAMP, the same for every event
    std::string buffer_;     // lines not written yet: the calendar goes out in runs
    std::string line_;       // the line being put together
    QString error_;
};

bool CalendarWriter::Line(QByteArrayView line) {
    FoldInto(buffer_, line);
    return !out_ || buffer_.size() < RunBytes || Flush();
}

bool CalendarWriter::Line(std::initializer_list<QByteArrayView> parts) {
    line_.clear();
    for (QByteArrayView part : parts)
        line_.append(part.data(), static_cast<std::size_t>(part.size()));
    return Line(QByteArrayView(line_.data(), static_cast<qsizetype>(line_.size())));
}

bool CalendarWriter::Flush() {
    if (!WriteWhole(*out_, QByteArrayView(buffer_.data(), qsizetype(buffer_.size())))) {
        error_ = out_->errorString();
        return false;
    }
    buffer_.clear();
    return true;
}

bool CalendarWriter::Begin() {
    begun_ = true;
    if (!out_)
        return true;
    return Line("BEGIN:VCALENDAR") && Line("VERSION:2.0") && Line("PRODID:" + CalendarProdId()) &&
           Line("CALSCALE:GREGORIAN") && Line("METHOD:PUBLISH") &&
           Line("X-WR-CALNAME:" + EscapedText(name_));
}

bool CalendarWriter::Event(const RecordView& record, const QByteArray& uid) {
    const std::vector<CalendarDays> runs = CalendarDaysOf(record, today_);
    if (runs.empty())
        return true;
    if (!Lines(record, runs, uid))
        return false;
    if (out_ || !take_)
        return true;
    const CalendarEvent event{uid, QByteArray(buffer_.data(), qsizetype(buffer_.size())),
                              record.date.trimmed().toByteArray(),
                              record.message.trimmed().toByteArray()};
    buffer_.clear();
    return take_(event);
}

// The calendar goes out where Line would have put it out, line by line: at the end of the first
// whole line (a CR LF that no folded part follows) that brings what waits to RunBytes.
bool CalendarWriter::Put(QByteArrayView vevents) {
    if (vevents.isEmpty())
        return true;
    if (!begun_ && !Begin())
        return false;
    for (qsizetype at = 0; at < vevents.size();) {
        qsizetype end = -1;
        const qsizetype room = qMax<qsizetype>(1, qsizetype(RunBytes) - qsizetype(buffer_.size()));
        for (qsizetype lf = at + room - 1; lf < vevents.size(); ++lf) {
            lf = vevents.indexOf('\n', lf);
            if (lf < 0)
                break;
            if (lf + 1 == vevents.size() || vevents[lf + 1] != ' ') {
                end = lf + 1;
                break;
            }
        }
        if (end < 0) {
            buffer_.append(vevents.data() + at, static_cast<std::size_t>(vevents.size() - at));
            return true;
        }
        buffer_.append(vevents.data() + at, static_cast<std::size_t>(end - at));
        if (!Flush())
            return false;
        at = end;
    }
    return true;
}

bool CalendarWriter::Lines(const RecordView& record, const std::vector<CalendarDays>& runs,
                           const QByteArray& uid) {
    // The same texts for every run of the event.
    EventTexts texts{SummaryOf(record), {}, std::nullopt};
    if (const auto written = ReadWrittenDate(record.date))
        texts.own = CalendarDate(written->year, written->month, written->day);
    EscapeAnsiInto(texts.description, WithoutSurroundingSpaces(record.message));
    for (const CalendarDays& run : runs)
        if (!Run(record, run, run.year == 0 ? uid : uid + "-" + QByteArray::number(run.year),
                 texts))
            return false;
    return true;
}

bool CalendarWriter::Run(const RecordView& record, const CalendarDays& days, const QByteArray& uid,
                         const EventTexts& texts) {
    if (!begun_ && !Begin())
        return false;
    // An all-day event without an end lasts its one day; the day after 31 December 9999 has no
    // date of four digits to end it on.
    const QDate end = days.start.addDays(1);
    const bool endWritten = end.year() <= 9999;
    if (!Line("BEGIN:VEVENT") || !Line({"UID:", uid, "@", AppId}) || !Line({"DTSTAMP:", stamp_}) ||
        !Line({"DTSTART;VALUE=DATE:", IcsDate(days.start)}) ||
        (endWritten && !Line({"DTEND;VALUE=DATE:", IcsDate(end)})))
        return false;
    if (!days.rule.isEmpty() && !Line({"RRULE:", days.rule}))
        return false;
    if (!days.more.empty()) {
        QByteArray rdate = "RDATE;VALUE=DATE:";
        for (size_t i = 0; i < days.more.size(); ++i) {
            if (i > 0)
                rdate += ',';
            rdate += IcsDate(days.more[i]);
        }
        if (!Line(rdate))
            return false;
    }
    // Where the VEVENT cannot say the event, our own import still gives it back as it was.
    if (texts.own && (days.year != 0 || days.start != *texts.own)) {
        const QByteArrayView repetition = RepetitionName(record.activate);
        if (!Line({OwnDateProperty, ":", IcsDate(*texts.own)}) ||
            (!repetition.isEmpty() && !Line({OwnRepetitionProperty, ":", repetition})))
            return false;
    }
    if (!Line({"SUMMARY:", texts.summary}) ||
        !Line({"DESCRIPTION:", QByteArrayView(texts.description.data(),
                                              static_cast<qsizetype>(texts.description.size()))}) ||
        !Line("TRANSP:TRANSPARENT"))
        return false;
    if (record.warn >= 0 &&
        !(Line("BEGIN:VALARM") && Line("ACTION:DISPLAY") && Line({"DESCRIPTION:", texts.summary}) &&
          Line({"TRIGGER:-P", QByteArray::number(record.warn), "D"}) && Line("END:VALARM")))
        return false;
    return Line("END:VEVENT");
}

} // namespace

std::vector<CalendarDays> CalendarDaysOf(const RecordView& record, QDate today) {
    const auto written = ReadWrittenDate(record.date);
    const bool valid = written && written->month != 0 &&
                       QDate::isValid(written->year, written->month, written->day);
    if (valid && record.activate == Once) {
        const QDate day(written->year, written->month, written->day);
        if (!FallsOn(record, day))
            return {};
        return {CalendarDays{day, {}, {}, 0}};
    }
    const QDate firstOfYear(today.year(), 1, 1);
    if (valid) {
        const QByteArray rule = RuleOf(record.activate, *written);
        if (!rule.isEmpty()) {
            // Since the event's own date, for a birthday to start at the birth, or since the
            // start of this year for an event dated later.
            const QDate own(written->year, written->month, written->day);
            const auto start = FirstDayFrom(record, qMin(own, firstOfYear));
            if (!start)
                return {};
            return {CalendarDays{*start, rule, {}, 0}};
        }
    }
    std::vector<CalendarDays> runs;
    for (int year = today.year(); year <= today.year() + YearsAhead; ++year)
        if (auto run = YearOf(record, year))
            runs.push_back(std::move(*run));
    return runs;
}

QByteArray EscapedText(QStringView text) {
    QString out;
    out.reserve(text.size() + 16);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c == '\r' || c == '\n') {
            out += QStringLiteral("\\n");
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else if (c == '\\' || c == ';' || c == ',') {
            out += '\\';
            out += QChar(c);
        } else if (!IsControl(c)) {
            out += QChar(c);
        }
    }
    return out.toUtf8();
}

QByteArray EscapedAnsi(QByteArrayView text) {
    std::string out;
    EscapeAnsiInto(out, text);
    return QByteArray(out.data(), static_cast<qsizetype>(out.size()));
}

QByteArray FoldedLine(QByteArrayView line) {
    std::string out;
    FoldInto(out, line);
    return QByteArray(out.data(), static_cast<qsizetype>(out.size()));
}

namespace {

// An event's UID stem: its identity, or for a record not read when the identities were found,
// what a new identity would be.
QByteArray UidFor(const EventIdentity& id, QByteArrayView record) {
    if (id.known)
        return id.Text();
    return IdentityStem(record) + (id.number != 0 ? "-" + QByteArray::number(id.number) : "");
}

// The identities the export names the events by: a side file that describes the file read beside
// the records, a run at a time, so the memory does not grow with the file; else all of them
// matched in memory.
class ExportIdentities {
public:
    explicit ExportIdentities(IdentityFileReader reader) : reader_(std::move(reader)) {}
    explicit ExportIdentities(std::vector<EventIdentity> all) : all_(std::move(all)) {}
    explicit ExportIdentities(NewIdentities fresh) : fresh_(std::move(fresh)) {}
    // Those of events first to first + count - 1 (counted from 0) into out; one that cannot be
    // read is unknown, and its event named by its content. Threads may ask at once.
    void Of(qint64 first, qint64 count, std::vector<EventIdentity>& out) const {
        out.clear();
        if (reader_) {
            StoredIdentities read;
            if (reader_->Read(quint64(first), quint64(count), read))
                out = std::move(read.ids);
        } else if (fresh_) {
            // Named by their content when written, with the number of each that has one.
            out.resize(std::size_t(count));
            for (qint64 i = 0; i < count; ++i)
                out[std::size_t(i)].number = fresh_->NumberOf(first + i);
        } else if (first < qint64(all_.size())) {
            const auto from = all_.begin() + first;
            out.assign(from, from + qMin(count, qint64(all_.size()) - first));
        }
        out.resize(std::size_t(count));
    }

private:
    std::optional<IdentityFileReader> reader_;
    std::optional<NewIdentities> fresh_;
    std::vector<EventIdentity> all_;
};

// A large file is exported by several threads at once, each working out the VEVENTs of a chunk
// of this many records at a time while the calendar is put out in the file's order; at most two
// chunks a thread are held, so the memory does not grow with the file.
constexpr qint64 ChunkRecords = 128;
constexpr unsigned MostWorkers = 4;

// The events of records 1 to n - 1 (the header is record 0), worked out by a number of worker
// threads and put out through main: worker w takes chunks w, w + workers, ..., and main puts
// the chunks out one after another. An event whose date only the general date reader reads
// (which is main's thread's alone) is left to main, at its place among the others. ids gives the
// identities of each chunk's events.
class ChunkedExport {
public:
    ChunkedExport(QFileDevice& file, qint64 n, const ExportIdentities& ids, CalendarWriter& main,
                  unsigned workers)
        : file_(file), n_(n), ids_(ids), main_(main), workers_(workers), chunks_(2 * workers) {}
    ~ChunkedExport() { Stop(); }
    ChunkedExport(const ChunkedExport&) = delete;
    ChunkedExport& operator=(const ChunkedExport&) = delete;

    // Starts the workers; false when not every thread could be had, and nothing was put out.
    bool Start();
    // Puts every event out; false with the reason in error as WriteEvents.
    bool Run(const QString& path, QString* error);

private:
    struct Chunk {
        std::atomic<bool> ready{false}; // filled, for main to put out
        qint64 read = 0;                // records read, from the first
        bool failed = false;            // the next record could not be read: error says why
        QString error;
        QByteArray records;
        std::vector<EventIdentity> ids; // of the records
        std::string vevents;
        // The events left to main: the record's place in the chunk and where its VEVENTs go.
        std::vector<std::pair<qint64, std::size_t>> left;
    };
    void Work(unsigned w);
    void Fill(Chunk& chunk, qint64 first, CalendarWriter& writer);
    void Stop();

    QFileDevice& file_;
    const qint64 n_;
    const ExportIdentities& ids_;
    CalendarWriter& main_;
    const unsigned workers_;
    std::vector<Chunk> chunks_;
    std::atomic<bool> stop_{false};
    std::vector<std::jthread> threads_;
};

bool ChunkedExport::Start() {
    if (StartThreads(threads_, workers_,
                     [this](std::size_t w) { Work(static_cast<unsigned>(w)); }) == workers_)
        return true;
    Stop();
    return false;
}

void ChunkedExport::Work(unsigned w) {
    CalendarWriter writer = CalendarWriter::HelperOf(main_);
    for (qint64 k = w;; k += workers_) {
        const qint64 first = 1 + k * ChunkRecords;
        if (first >= n_ || stop_)
            return;
        Chunk& chunk = chunks_[static_cast<std::size_t>(k) % chunks_.size()];
        chunk.ready.wait(true); // until main has put out what it held
        if (stop_)
            return;
        Fill(chunk, first, writer);
        const bool failed = chunk.failed;
        chunk.ready = true;
        chunk.ready.notify_all();
        if (failed)
            return;
    }
}

void ChunkedExport::Fill(Chunk& chunk, qint64 first, CalendarWriter& writer) {
    const qint64 count = qMin(ChunkRecords, n_ - first);
    chunk.error.clear();
    chunk.read = ReadRecordRun(file_, EventRecordSize, first, count, chunk.records, &chunk.error);
    chunk.failed = chunk.read < count;
    chunk.left.clear();
    ids_.Of(first - 1, chunk.read, chunk.ids);
    writer.Text().clear();
    for (qint64 i = 0; i < chunk.read; ++i) {
        const RecordView record(
            QByteArrayView(chunk.records).sliced(i * EventRecordSize, EventRecordSize));
        if (record.enabled == 0)
            continue;
        if (!ReadWrittenDate(record.date)) {
            chunk.left.emplace_back(i, writer.Text().size());
            continue;
        }
        const std::vector<CalendarDays> runs = CalendarDaysOf(record, writer.Today());
        if (runs.empty())
            continue;
        writer.Lines(
            record, runs,
            UidFor(chunk.ids[static_cast<std::size_t>(i)],
                   QByteArrayView(chunk.records).sliced(i * EventRecordSize, EventRecordSize)));
    }
    std::swap(chunk.vevents, writer.Text());
}

bool ChunkedExport::Run(const QString& path, QString* error) {
    for (qint64 k = 0; 1 + k * ChunkRecords < n_; ++k) {
        Chunk& chunk = chunks_[static_cast<std::size_t>(k) % chunks_.size()];
        chunk.ready.wait(false);
        const QByteArrayView vevents(chunk.vevents.data(),
                                     static_cast<qsizetype>(chunk.vevents.size()));
        qsizetype at = 0;
        for (const auto& [i, place] : chunk.left) {
            const auto to = static_cast<qsizetype>(place);
            if (!main_.Put(vevents.sliced(at, to - at)) ||
                !main_.Event(
                    RecordView(
                        QByteArrayView(chunk.records).sliced(i * EventRecordSize, EventRecordSize)),
                    UidFor(chunk.ids[static_cast<std::size_t>(i)],
                           QByteArrayView(chunk.records)
                               .sliced(i * EventRecordSize, EventRecordSize)))) {
                *error = main_.ErrorText();
                return false;
            }
            at = to;
        }
        if (!main_.Put(vevents.sliced(at))) {
            *error = main_.ErrorText();
            return false;
        }
        if (chunk.failed) {
            *error = path + QStringLiteral(": ") + chunk.error;
            return false;
        }
        chunk.ready = false;
        chunk.ready.notify_all();
    }
    return true;
}

// Every worker ends: those waiting for a chunk are let go, and see the stop.
void ChunkedExport::Stop() {
    stop_ = true;
    for (Chunk& chunk : chunks_) {
        chunk.ready = false;
        chunk.ready.notify_all();
    }
    threads_.clear();
}

// The enabled events of the event file at path through writer; false, with the reason in error,
// as WriteICalendar.
bool WriteEvents(const QString& path, QIODevice* out, const QDateTime& now,
                 const std::function<bool(const CalendarEvent&)>& take, QString* error) {
    auto fail = [error](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    if (!FileExists(path))
        return fail(path + QStringLiteral(": ") + FileNotFoundText());
    if (ClassifyEventFile(path) != FileKind::Current)
        return fail(path + QStringLiteral(" is not of ") + AppTitle() + QStringLiteral(" format."));
    RecordFile events(EventRecordSize);
    if (!events.Open(path, RecordFile::Mode::Read))
        return fail(path + QStringLiteral(": ") + events.ErrorText());
    const qint64 n = events.Count();
    CalendarWriter writer(out, now, QFileInfo(path).completeBaseName(), take);
    // The UIDs are the events' identities; where the file has none yet, the new ones count the
    // identical events among those exported, as the UIDs always did.
    const QDate today = now.date();
    QString failure;
    const auto ids = [&] {
        // A side file that describes the file is read beside the records.
        const auto counted = [today](QByteArrayView record) {
            return EnabledEvent(record) && !CalendarDaysOf(RecordView(record), today).empty();
        };
        if (auto reader = IdentityFileReader::Open(path)) {
            const auto digest = EventsDigestOfFile(events.File(), n);
            if (digest && reader->Describes(quint64(qMax<qint64>(n - 1, 0)), *digest))
                return ExportIdentities(std::move(*reader));
        } else if (NewIdentities fresh; fresh.Prepare(events.File(), n, counted)) {
            // None yet: each event named by its content in the export's own pass.
            return ExportIdentities(std::move(fresh));
        }
        auto all = IdentitiesOfFile(events.File(), n, path, counted, nullptr, &failure, true);
        // A record that could not be read ends the export where the writing reaches it, as it
        // always did; one that can be read by then is named by its content.
        return ExportIdentities(std::move(*all));
    }();
    const auto finish = [&] {
        if (!out)
            return true;
        if (!writer.Begun())
            return fail(path + QStringLiteral(" holds no events to export; nothing was written."));
        if (!writer.End())
            return fail(writer.ErrorText());
        return true;
    };

    // A calendar put out as a whole is worked out by several threads at once where the file has
    // more than a chunk for each.
    const unsigned workers = qMin(std::thread::hardware_concurrency(), MostWorkers);
    if (out && workers > 1 && n - 1 > qint64(workers) * ChunkRecords) {
        ChunkedExport chunked(events.File(), n, ids, writer, workers);
        if (chunked.Start()) {
            if (!chunked.Run(path, &failure))
                return fail(failure);
            return finish();
        }
    }

    RecordRunReader records(events, n);
    constexpr qint64 IdsARun = 1024;
    std::vector<EventIdentity> run; // of events first to first + IdsARun - 1
    qint64 first = -IdsARun;
    for (qint64 r = 1; r <= n; ++r) {
        const auto bytes = records.Next();
        if (!bytes)
            return fail(path + QStringLiteral(": ") + records.ErrorText());
        if (r == 1)
            continue;
        const RecordView record(*bytes);
        if (record.enabled == 0)
            continue;
        const qint64 event = r - 2;
        if (event >= first + IdsARun) {
            first = event;
            ids.Of(first, qMin(IdsARun, n - 1 - first), run);
        }
        if (!writer.Event(record, UidFor(run[static_cast<std::size_t>(event - first)], *bytes)))
            return fail(writer.ErrorText());
    }
    return finish();
}

} // namespace

QByteArray CalendarProdId() {
    return "-//" + Texts().AppTitle + "//" + QByteArray(AppId) + "//EN";
}

bool WriteICalendar(const QString& path, QIODevice& out, const QDateTime& now, QString* error) {
    return WriteEvents(path, &out, now, {}, error);
}

bool ForEachCalendarEvent(const QString& path, const QDateTime& now,
                          const std::function<bool(const CalendarEvent&)>& take, QString* error) {
    return WriteEvents(path, nullptr, now, take, error);
}
