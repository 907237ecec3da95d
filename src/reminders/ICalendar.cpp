#include "ICalendar.h"

#include "AppId.h"
#include "CalendarImport.h"
#include "Classify.h"
#include "CodePage.h"
#include "DateText.h"
#include "EventRecord.h"
#include "FileIo.h"
#include "FileTexts.h"
#include "HiddenTexts.h"
#include "Occurrence.h"
#include "RecordFile.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QHash>
#include <QIODevice>
#include <algorithm>
#include <openssl/evp.h>
#include <string>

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

// EscapedAnsi, appended to out.
void EscapeAnsiInto(std::string& out, QByteArrayView text) {
    out.reserve(out.size() + static_cast<std::size_t>(text.size()) + 16);
    for (qsizetype i = 0; i < text.size(); ++i) {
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

// The title, as a TEXT value: the message's first line that holds anything, trimmed (a message
// may start with an empty line). Each byte is one character, so the lines end where their bytes
// do, and only the lines up to the title are converted.
QByteArray SummaryOf(const RecordView& record) {
    const QByteArrayView message = WithoutSurroundingSpaces(record.message);
    QString title;
    for (qsizetype at = 0; at < message.size() && title.isEmpty();) {
        qsizetype lineEnd = at;
        while (lineEnd < message.size() && message[lineEnd] != '\r' && message[lineEnd] != '\n')
            ++lineEnd;
        title = FromAnsi(message.sliced(at, lineEnd - at)).trimmed();
        at = lineEnd + 1;
    }
    return EscapedText(title);
}

// The UIDs handed out so far, told apart by the first 8 bytes of their key and the record that
// first had it (16 bytes an event, where the keys are 32): a prefix met again is checked against
// that record's whole key, so two events are only counted as one when their keys are equal.
class UidCounter {
public:
    explicit UidCounter(RecordFile& events) : events_(events) {}
    // How often the key of record r has come so far, r's own included.
    int Count(QByteArrayView key, qint64 r);

private:
    struct Slot {
        quint64 prefix = 0;
        qint64 record = 0; // 0: free
    };
    void Grow();

    RecordFile& events_;
    std::vector<Slot> slots_ = std::vector<Slot>(1024);
    std::size_t used_ = 0;
    QHash<QByteArray, int> shared_; // the keys of every prefix met more than once
};

class CalendarWriter {
public:
    CalendarWriter(QIODevice& out, const QDateTime& now, const QString& name, RecordFile& events)
        : out_(out), now_(now), name_(name), uids_(events),
          stamp_(now.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")).toLatin1()) {}

    bool Event(const RecordView& record, qint64 r);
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
    bool Begin();
    bool Line(QByteArrayView line);
    bool Line(std::initializer_list<QByteArrayView> parts);
    bool Flush();
    QByteArray UidOf(const RecordView& record, qint64 r);

    QIODevice& out_;
    const QDateTime now_;
    const QString name_;
    bool begun_ = false;
    UidCounter uids_;
    const QByteArray stamp_; // DTSTAMP, the same for every event
    std::string buffer_;     // lines not written yet: the calendar goes out in runs
    std::string line_;       // the line being put together
    QString error_;
};

bool CalendarWriter::Line(QByteArrayView line) {
    FoldInto(buffer_, line);
    return buffer_.size() < (1u << 16) || Flush();
}

bool CalendarWriter::Line(std::initializer_list<QByteArrayView> parts) {
    line_.clear();
    for (QByteArrayView part : parts)
        line_.append(part.data(), static_cast<std::size_t>(part.size()));
    return Line(QByteArrayView(line_.data(), static_cast<qsizetype>(line_.size())));
}

bool CalendarWriter::Flush() {
    const auto size = static_cast<qint64>(buffer_.size());
    if (out_.write(buffer_.data(), size) != size) {
        error_ = out_.errorString();
        return false;
    }
    buffer_.clear();
    return true;
}

bool CalendarWriter::Begin() {
    begun_ = true;
    return Line("BEGIN:VCALENDAR") && Line("VERSION:2.0") &&
           Line("PRODID:-//" + Texts().AppTitle + "//" + QByteArray(AppId) + "//EN") &&
           Line("CALSCALE:GREGORIAN") && Line("METHOD:PUBLISH") &&
           Line("X-WR-CALNAME:" + EscapedText(name_));
}

// The same event gives the same UID at every export; identical events are told apart by their
// order.
// SHA-256 through the system's crypto library, which uses the processor's instructions for it:
// the export hashes every event. One context and one fetched digest for the whole run.
class Sha256 {
public:
    Sha256() : md_(EVP_MD_fetch(nullptr, "SHA256", nullptr)), context_(EVP_MD_CTX_new()) {}
    ~Sha256() {
        EVP_MD_CTX_free(context_);
        EVP_MD_free(md_);
    }
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    // The digest of the parts one after another; empty when the library failed.
    QByteArray Of(std::initializer_list<QByteArrayView> parts) {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        bool ok = md_ && context_ && EVP_DigestInit_ex(context_, md_, nullptr) == 1;
        for (QByteArrayView part : parts)
            ok = ok && EVP_DigestUpdate(context_, part.data(), std::size_t(part.size())) == 1;
        ok = ok && EVP_DigestFinal_ex(context_, digest, &length) == 1;
        return ok ? QByteArray(reinterpret_cast<const char*>(digest), length) : QByteArray();
    }

private:
    EVP_MD* md_;
    EVP_MD_CTX* context_;
};

// The first 16 bytes of the SHA-256 of the event's date, repetition and trimmed message, in hex.
QByteArray UidKey(const RecordView& record) {
    static Sha256 sha256;
    QByteArray digest = sha256.Of({record.date, QByteArray::number(record.activate),
                                   WithoutSurroundingSpaces(record.message)});
    if (digest.isEmpty()) {
        QCryptographicHash hash(QCryptographicHash::Sha256);
        hash.addData(record.date);
        hash.addData(QByteArray::number(record.activate));
        hash.addData(WithoutSurroundingSpaces(record.message));
        digest = hash.result();
    }
    return digest.first(16).toHex();
}

int UidCounter::Count(QByteArrayView key, qint64 r) {
    const quint64 prefix = key.first(16).toULongLong(nullptr, 16);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = prefix & mask;; at = (at + 1) & mask) {
        Slot& slot = slots_[at];
        if (slot.record == 0) {
            slot = {prefix, r};
            if (++used_ * 4 > slots_.size() * 3)
                Grow();
            return 1;
        }
        if (slot.prefix != prefix)
            continue;
        // Met before: from now on this prefix's keys are counted by their whole key.
        if (const auto first = events_.Read(slot.record)) {
            const QByteArray firstKey = UidKey(RecordView(*first));
            if (!shared_.contains(firstKey))
                shared_.insert(firstKey, 1);
        }
        return ++shared_[key.toByteArray()];
    }
}

void UidCounter::Grow() {
    std::vector<Slot> old(slots_.size() * 2);
    old.swap(slots_);
    const std::size_t mask = slots_.size() - 1;
    for (const Slot& slot : old) {
        if (slot.record == 0)
            continue;
        std::size_t at = slot.prefix & mask;
        while (slots_[at].record != 0)
            at = (at + 1) & mask;
        slots_[at] = slot;
    }
}

QByteArray CalendarWriter::UidOf(const RecordView& record, qint64 r) {
    const QByteArray key = UidKey(record);
    const int n = uids_.Count(key, r);
    return key + (n > 1 ? "-" + QByteArray::number(n) : QByteArray());
}

bool CalendarWriter::Event(const RecordView& record, qint64 r) {
    const std::vector<CalendarDays> runs = CalendarDaysOf(record, now_.date());
    if (runs.empty())
        return true;
    const QByteArray uid = UidOf(record, r);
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

bool WriteICalendar(const QString& path, QIODevice& out, const QDateTime& now, QString* error) {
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
    // The UIDs look back at earlier records through a file of their own, so the reads here
    // keep their place.
    RecordFile again(EventRecordSize);
    if (!again.Open(path, RecordFile::Mode::Read))
        return fail(path + QStringLiteral(": ") + again.ErrorText());
    CalendarWriter writer(out, now, QFileInfo(path).completeBaseName(), again);
    const qint64 n = events.Count();
    for (qint64 r = 2; r <= n; ++r) {
        const auto bytes = events.Read(r);
        if (!bytes)
            return fail(path + QStringLiteral(": ") + events.ErrorText());
        const RecordView record(*bytes);
        if (record.enabled != 0 && !writer.Event(record, r))
            return fail(writer.ErrorText());
    }
    if (!writer.Begun())
        return fail(path + QStringLiteral(" holds no events to export; nothing was written."));
    if (!writer.End())
        return fail(writer.ErrorText());
    return true;
}
