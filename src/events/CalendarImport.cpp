/*
 * Reads an iCalendar stream in one pass and hands its VEVENTs to a writer as records with a date,
 * a repetition, a warning and a message. ReadCalendar makes a CalendarReader, whose Run loop
 * tracks the open components and gathers the lines of one event or time zone at a time; the
 * finished block goes to libical through Event or TimeZone. Zones are stored as they pass, so a
 * VTIMEZONE serves only the events that stand after it. What cannot be carried over is counted or
 * named on the way and put into words at the end; a refusing writer ends the run before that.
 */
#include "CalendarImport.h"

#include "AppId.h"
#include "DateText.h"
#include "EventRecord.h"

#include <QDateTime>
#include <QIODevice>
#include <QLocale>
#include <algorithm>
#include <functional>
#include <libical/ical.h>
#include <map>
#include <memory>

namespace {

// The early returns of TimeZone and Event rely on this to free the component. Its properties go
// with it, so a pointer taken from it, such as a TZID, must not be used afterwards.
struct ComponentFree {
    void operator()(icalcomponent* c) const { icalcomponent_free(c); }
};
using Component = std::unique_ptr<icalcomponent, ComponentFree>;

// The 1 makes libical free the zone's struct as well as what it holds, including the component it
// has taken. That is why TimeZone gives up its own pointer once the zone has the component.
struct ZoneFree {
    void operator()(icaltimezone* z) const { icaltimezone_free(z, 1); }
};
using Zone = std::unique_ptr<icaltimezone, ZoneFree>;

// libical closes a BY list with this mark, so a mark in the first place means that the rule does
// not have the list at all.
bool Listed(const short* values) {
    return values[0] != ICAL_RECURRENCE_ARRAY_MAX;
}

// Whether a BY list is empty or holds only value, which the start says already.
bool OnlyRepeats(const short* values, int value) {
    // With a start in March, BYMONTH=3 passes, as 3 is followed by the end mark; BYMONTH=3,9 does
    // not, as a second value stands where the mark should be.
    return !Listed(values) || (values[0] == value && values[1] == ICAL_RECURRENCE_ARRAY_MAX);
}

// The repetition a rule gives from start, or nullopt when none of ours gives its days.
std::optional<qint16> RepetitionOf(const icalrecurrencetype& rule, QDate start) {
    // An end, a longer interval or one of these lists gives other days than a plain repetition
    // does. FREQ=WEEKLY;COUNT=5 is refused here although its days all fall on one weekday, while
    // INTERVAL=1 passes.
    if (rule.count != 0 || !icaltime_is_null_time(rule.until) || rule.interval > 1 ||
        rule.rscale != nullptr || Listed(rule.by_second) || Listed(rule.by_minute) ||
        Listed(rule.by_hour) || Listed(rule.by_year_day) || Listed(rule.by_week_no) ||
        Listed(rule.by_set_pos))
        return std::nullopt;
    // Sunday is 1 in libical's weekdays, 7 in QDate's.
    const int weekday = start.dayOfWeek() % 7 + 1;
    // Only the same number counts as a repeat of the start. For 15 March, BYMONTHDAY=15 passes,
    // but BYMONTHDAY=-17, the same day counted from the end of the month, does not.
    const bool month = OnlyRepeats(rule.by_month, start.month());
    const bool day = OnlyRepeats(rule.by_month_day, start.day());
    const bool weekdays = !Listed(rule.by_day);
    // A list that narrows a frequency is refused even if it names the start's own value: BYMONTH=3
    // is harmless in a yearly rule from March, but turns a monthly one into a yearly one.
    switch (rule.freq) {
    case ICAL_YEARLY_RECURRENCE:
        return month && day && weekdays ? std::optional<qint16>(Yearly) : std::nullopt;
    case ICAL_MONTHLY_RECURRENCE:
        return !Listed(rule.by_month) && day && weekdays ? std::optional<qint16>(Monthly)
                                                         : std::nullopt;
    case ICAL_WEEKLY_RECURRENCE:
        // A start on Tuesday 16 January 2024 has dayOfWeek 2, so weekday is 3, libical's Tuesday.
        // BYDAY=TU holds just that 3 and gives Weekly; BYDAY=TU,TH holds a second value and gives
        // nullopt.
        return !Listed(rule.by_month) && !Listed(rule.by_month_day) &&
                       OnlyRepeats(rule.by_day, weekday)
                   ? std::optional<qint16>(Weekly)
                   : std::nullopt;
    case ICAL_DAILY_RECURRENCE:
        return !Listed(rule.by_month) && !Listed(rule.by_month_day) && weekdays
                   ? std::optional<qint16>(Daily)
                   : std::nullopt;
    // Hourly and shorter frequencies end here, as does a rule without a frequency.
    default:
        return std::nullopt;
    }
}

// The date a start is written with; nullopt when there is none a record can hold.
std::optional<QDate> WrittenDate(const icaltimetype& time) {
    // A null time is an ordinary case: Event passes one for a missing DTSTART, and a rule without
    // UNTIL holds one.
    if (icaltime_is_null_time(time) || !icaltime_is_valid_time(time))
        return std::nullopt;
    const QDate date(time.year, time.month, time.day);
    if (!date.isValid() || date.year() < 1 || date.year() > 9999)
        return std::nullopt;
    return date;
}

// The values of a BY list, up to its end mark.
QList<int> Values(const short* values, int size) {
    // The size bounds the walk for a list that is full to its last place and so might have no end
    // mark.
    QList<int> out;
    for (int i = 0; i < size && values[i] != ICAL_RECURRENCE_ARRAY_MAX; ++i)
        out.append(values[i]);
    return out;
}

QString Ordinal(int n) {
    const int tens = n % 100;
    const char* suffix = "th";
    // 11, 12 and 13 keep "th" in every hundred: 111 leaves 11 and gives "111th", while 121 leaves
    // 21 and gives "121st".
    if (tens < 11 || tens > 13) {
        if (n % 10 == 1)
            suffix = "st";
        else if (n % 10 == 2)
            suffix = "nd";
        else if (n % 10 == 3)
            suffix = "rd";
    }
    return QString::number(n) + QLatin1String(suffix);
}

// "the 2nd", "the last", "the 3rd last".
QString Position(int n) {
    if (n == -1)
        return QStringLiteral("the last");
    // A negative place counts from the end, so -3 becomes "the 3rd last". Ordinal is given the
    // positive number, as its remainders would be negative otherwise.
    if (n < 0)
        return QStringLiteral("the ") + Ordinal(-n) + QStringLiteral(" last");
    return QStringLiteral("the ") + Ordinal(n);
}

QStringList Joined(const QList<int>& values, const std::function<QString(int)>& word) {
    QStringList out;
    for (int v : values)
        out.append(word(v));
    return out;
}

// A rule in words for the notice: "weekly on Tuesday and Thursday", "every 2 weeks",
// "monthly on the last Friday", "yearly, 5 times".
QString RuleInWords(const icalrecurrencetype& rule) {
    // Units and Adverbs are indexed by libical's frequency values, from 0 for secondly to 6 for
    // yearly, so their order must stay in step with that enum. The value for no frequency lies
    // above 6 and is caught before either table is read.
    static const char* const Units[] = {"second", "minute", "hour", "day", "week", "month", "year"};
    static const char* const Adverbs[] = {"every second", "every minute", "hourly", "daily",
                                          "weekly",       "monthly",      "yearly"};
    static const char* const Weekdays[] = {"",          "Sunday",   "Monday", "Tuesday",
                                           "Wednesday", "Thursday", "Friday", "Saturday"};
    const int freq = static_cast<int>(rule.freq);
    if (freq < 0 || freq > 6)
        return QStringLiteral("a rule without a frequency");
    // An interval of 1 takes the adverb, "weekly"; an interval of 2 takes the unit, "every 2
    // weeks". The parts below are added behind this, and a list the rule does not have adds
    // nothing.
    QString text =
        rule.interval > 1
            ? QStringLiteral("every %1 %2s").arg(rule.interval).arg(QLatin1String(Units[freq]))
            : QLatin1String(Adverbs[freq]);
    const QList<int> days = Values(rule.by_day, ICAL_BY_DAY_SIZE);
    if (!days.isEmpty())
        text += QStringLiteral(" on ") + JoinedWithAnd(Joined(days, [](int v) {
                    // libical packs a weekday and its place in the period into one number. FR
                    // unpacks to place 0 and gives "Friday"; -1FR unpacks to place -1 and gives
                    // "the last Friday".
                    const int day = icalrecurrencetype_day_day_of_week(static_cast<short>(v));
                    const int at = icalrecurrencetype_day_position(static_cast<short>(v));
                    const QString name = QLatin1String(day >= 1 && day <= 7 ? Weekdays[day] : "?");
                    return at == 0 ? name : Position(at) + ' ' + name;
                }));
    const QList<int> monthDays = Values(rule.by_month_day, ICAL_BY_MONTHDAY_SIZE);
    if (!monthDays.isEmpty())
        text += QStringLiteral(" on ") +
                JoinedWithAnd(Joined(monthDays, [](int v) { return Position(v); })) +
                QLatin1String(monthDays.size() == 1 ? " day" : " days");
    const QList<int> yearDays = Values(rule.by_year_day, ICAL_BY_YEARDAY_SIZE);
    if (!yearDays.isEmpty())
        text += QStringLiteral(" on ") +
                JoinedWithAnd(Joined(yearDays, [](int v) { return Position(v); })) +
                QLatin1String(yearDays.size() == 1 ? " day of the year" : " days of the year");
    const QList<int> weeks = Values(rule.by_week_no, ICAL_BY_WEEKNO_SIZE);
    if (!weeks.isEmpty())
        text += QStringLiteral(" in ") +
                JoinedWithAnd(Joined(weeks, [](int v) { return Position(v); })) +
                QLatin1String(weeks.size() == 1 ? " week" : " weeks");
    const QList<int> months = Values(rule.by_month, ICAL_BY_MONTH_SIZE);
    if (!months.isEmpty())
        text += QStringLiteral(" in ") + JoinedWithAnd(Joined(months, [](int v) {
                    // libical can mark a leap month in the same number, so the month is unpacked
                    // before it is named. The C locale keeps the name English like the rest of the
                    // sentence, whatever the user's language. A calendar given by RSCALE may have
                    // a month 13, which has no name here.
                    const int month = icalrecurrencetype_month_month(static_cast<short>(v));
                    return month >= 1 && month <= 12
                               ? QLocale::c().standaloneMonthName(month, QLocale::LongFormat)
                               : QStringLiteral("month %1").arg(month);
                }));
    const QList<int> hours = Values(rule.by_hour, ICAL_BY_HOUR_SIZE);
    if (!hours.isEmpty())
        text += QStringLiteral(" at ") + QLatin1String(hours.size() == 1 ? "hour " : "hours ") +
                JoinedWithAnd(Joined(hours, [](int v) { return QString::number(v); }));
    const QList<int> minutes = Values(rule.by_minute, ICAL_BY_MINUTE_SIZE);
    if (!minutes.isEmpty())
        text += QStringLiteral(" at ") +
                QLatin1String(minutes.size() == 1 ? "minute " : "minutes ") +
                JoinedWithAnd(Joined(minutes, [](int v) { return QString::number(v); }));
    const QList<int> positions = Values(rule.by_set_pos, ICAL_BY_SETPOS_SIZE);
    if (!positions.isEmpty())
        text += QStringLiteral(", only ") +
                JoinedWithAnd(Joined(positions, [](int v) { return Position(v); })) +
                QStringLiteral(" of those");
    if (rule.rscale)
        text += QStringLiteral(" in the ") + QString::fromUtf8(rule.rscale) +
                QStringLiteral(" calendar");
    if (rule.count > 0)
        text += rule.count == 1 ? QStringLiteral(", once")
                                : QStringLiteral(", %1 times").arg(rule.count);
    // Without UNTIL the time is null and WrittenDate gives nullopt, so nothing is added. Only the
    // date of an UNTIL with a time is shown.
    if (const auto until = WrittenDate(rule.until))
        text += QStringLiteral(" until ") + QString::fromLatin1(FormatDisplayDate(*until));
    return text;
}

// libical gives a null pointer for a property the event does not have; it becomes an empty text
// here, so the callers need only test for emptiness.
QString TextOf(const char* text) {
    return text ? QString::fromUtf8(text) : QString();
}

// Blank lines are passed over and the result is trimmed, which also drops a carriage return that
// NameOf leaves in the description. Empty when the text has nothing but white space.
QString FirstLine(const QString& text) {
    for (const QString& line : text.split('\n')) {
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty())
            return trimmed;
    }
    return {};
}

// The time of day in front of the SUMMARY, the LOCATION on the line below, then the
// DESCRIPTION; a DESCRIPTION that starts with the SUMMARY (as the export writes it) is not given
// it twice.
QString MessageOf(icalcomponent* event, const QString& time) {
    const QString summary = TextOf(icalcomponent_get_summary(event)).trimmed();
    QString description = TextOf(icalcomponent_get_description(event));
    description.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QString location = TextOf(icalcomponent_get_location(event)).trimmed();
    location.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    const bool described = !description.trimmed().isEmpty();
    // An event without a SUMMARY counts as repeated too, so that the first line of its description
    // becomes the heading next to the time.
    const bool repeated = described && (summary.isEmpty() || FirstLine(description) == summary);
    // With no time and no place there is nothing to put between heading and text, so the
    // description is passed on whole, without being taken apart and joined again.
    if (time.isEmpty() && location.isEmpty()) {
        if (!described)
            return summary;
        return repeated ? description : summary + '\n' + description;
    }
    QString head = summary, body = description;
    if (repeated) {
        // The summary's line of the description heads the message, the rest follows the place.
        const qsizetype at = description.indexOf(FirstLine(description));
        // Only white space can stand before the first line that is not blank, so at is its true
        // start. Without a line break after it, end is -1: the whole rest is the heading and the
        // body is empty.
        const qsizetype end = description.indexOf('\n', at);
        head = description.mid(at, end < 0 ? -1 : end - at).trimmed();
        body = end < 0 ? QString() : description.mid(end + 1);
    }
    QStringList lines;
    // The space is set only between two parts that are both there. For "09:30-10:15", the summary
    // "Dentist", the place "Room 2" and the description "Dentist\nBring the card", the message is
    // "09:30-10:15 Dentist", "Room 2" and "Bring the card" on three lines.
    const QString first = time.isEmpty() || head.isEmpty() ? time + head : time + ' ' + head;
    for (const QString& line : {first, location, body})
        if (!line.trimmed().isEmpty())
            lines.append(line);
    return lines.join('\n');
}

// What a notice calls an event: its summary, else the first line of its description.
QString NameOf(icalcomponent* event) {
    const QString summary = TextOf(icalcomponent_get_summary(event)).trimmed();
    return summary.isEmpty() ? FirstLine(TextOf(icalcomponent_get_description(event))) : summary;
}

// The first alarm a whole number of days before the start, in days; -1 if none.
int WarningDays(icalcomponent* event) {
    // The alarms are tried in file order and the first that fits wins, even if a later one warns
    // earlier.
    for (icalcomponent* alarm = icalcomponent_get_first_component(event, ICAL_VALARM_COMPONENT);
         alarm; alarm = icalcomponent_get_next_component(event, ICAL_VALARM_COMPONENT)) {
        icalproperty* trigger = icalcomponent_get_first_property(alarm, ICAL_TRIGGER_PROPERTY);
        if (!trigger)
            continue;
        // A trigger counts from the start unless RELATED=END says otherwise. One counted from the
        // end cannot be turned into days before the start without the event's length.
        const icalparameter* related =
            icalproperty_get_first_parameter(trigger, ICAL_RELATED_PARAMETER);
        if (related && icalparameter_get_related(related) == ICAL_RELATED_END)
            continue;
        const icaltriggertype when = icalproperty_get_trigger(trigger);
        // A trigger holds either a fixed time or a duration. A fixed time is passed over, and so
        // is a duration that libical could not read.
        if (!icaltime_is_null_time(when.time) || icaldurationtype_is_bad_duration(when.duration))
            continue;
        const int seconds = icaldurationtype_as_int(when.duration);
        constexpr int Day = 24 * 60 * 60;
        // A duration before the start is negative. -P1W is -604800 seconds and gives 7 days;
        // -PT36H leaves half a day over and is passed over. A trigger at the start itself is 0 and
        // gives a warning of 0 days, which differs from the -1 for none.
        if (seconds > 0 || seconds % Day != 0)
            continue;
        return -seconds / Day;
    }
    return -1;
}

// Finds a property by its X- name, whatever its case; the first of that name decides. A missing
// property and one without a value both give an empty result.
QByteArray XValue(icalcomponent* event, const char* name) {
    for (icalproperty* p = icalcomponent_get_first_property(event, ICAL_X_PROPERTY); p;
         p = icalcomponent_get_next_property(event, ICAL_X_PROPERTY)) {
        const char* x = icalproperty_get_x_name(p);
        if (x && qstricmp(x, name) == 0) {
            const char* value = icalproperty_get_x(p);
            return value ? QByteArray(value).trimmed() : QByteArray();
        }
    }
    return {};
}

// The export's UID of a part written for one calendar year: its event's UID, "-", the year,
// "@" and our name. The event's part, or empty for any other UID.
QByteArray YearPartStem(const char* uid) {
    if (!uid)
        return {};
    const QByteArray suffix = QByteArray("@") + AppId;
    QByteArrayView text(uid);
    if (!text.endsWith(suffix))
        return {};
    // From here on text is only the part in front of the suffix. It is a view into the UID of the
    // caller's event, so what is returned has to be a copy.
    text.chop(suffix.size());
    // The last dash is taken, as the event's own UID may contain dashes. With a 32-character UID
    // the dash is at 32 and text has 37 characters; the difference of 5 is the dash and four
    // digits. Without a dash the index is -1 and fails the first test.
    const qsizetype dash = text.lastIndexOf('-');
    if (dash < 32 || text.size() - dash != 5)
        return {};
    for (qsizetype i = dash + 1; i < text.size(); ++i)
        if (text[i] < '0' || text[i] > '9')
            return {};
    return text.first(dash).toByteArray();
}

// Holds the state of one reading. The zones, the counts and the names build up over the whole file
// and are not reset, so a reader is good for a single Run. The file and the writer belong to the
// caller and must outlive it.
class CalendarReader {
public:
    CalendarReader(QIODevice& file, ForeignEventWriter& out) : lines_(file), out_(out) {}
    ForeignReading Run();

private:
    enum class Stop { None, CutOff, NoCalendarEnd, Mismatch, NotUtf8, TooLong, ReadError };
    bool Event(QByteArray text);
    void TimeZone(QByteArray text);
    icaltimezone* ZoneNamed(const char* tzid);
    std::optional<QDateTime> WallClock(icalproperty* property, icaltimetype time, int addSeconds);

    ContentLines lines_;
    ForeignEventWriter& out_;
    // The stem of the last event that got as far as the join test. Parts are joined only if no
    // ordinary event stands between them, since that one sets it to empty.
    QByteArray lastStem_;
    // The file's own VTIMEZONEs by their TZID; the other TZIDs are looked up in libical's.
    std::map<QByteArray, Zone> zones_;
    bool zoneUnknown_ = false; // in the event being read: a TZID found nowhere
    // The first such TZID of the event, for the notice. It means something only while zoneUnknown_
    // is true.
    QString unknownZone_;
    FewNames notKept_, clamped_, unknownZones_;
    // events_ counts every VEVENT that was closed, also those that are then joined or skipped.
    // others_ counts the to-dos and journal entries directly inside a calendar.
    qint64 events_ = 0, joined_ = 0, noStart_ = 0, changed_ = 0, others_ = 0;
};

// Whether a VTIMEZONE's rules are of the shape real zones have: a few, each yearly on one day of
// one month. libical works out every change of a zone from its first year on, so a rule of
// every second, or thousands of rules, would keep it busy for hours.
bool PlainZoneRules(icalcomponent* zone) {
    constexpr int MostRules = 32;
    int rules = 0;
    for (icalcomponent* part = icalcomponent_get_first_component(zone, ICAL_ANY_COMPONENT); part;
         part = icalcomponent_get_next_component(zone, ICAL_ANY_COMPONENT)) {
        // The RRULEs sit in the STANDARD and DAYLIGHT parts of the zone, and rules counts them
        // over all parts together. A zone without a rule passes.
        for (icalproperty* p = icalcomponent_get_first_property(part, ICAL_RRULE_PROPERTY); p;
             p = icalcomponent_get_next_property(part, ICAL_RRULE_PROPERTY)) {
            const icalrecurrencetype rule = icalproperty_get_rrule(p);
            // Up to seven month days are let through because zones write "the second Sunday" as
            // BYDAY=SU with BYMONTHDAY=8,9,10,11,12,13,14: a whole week of candidates, of which
            // one is a Sunday.
            if (++rules > MostRules || rule.freq != ICAL_YEARLY_RECURRENCE ||
                Listed(rule.by_second) || Listed(rule.by_minute) || Listed(rule.by_hour) ||
                Listed(rule.by_year_day) || Listed(rule.by_week_no) || Listed(rule.by_set_pos) ||
                Values(rule.by_month, ICAL_BY_MONTH_SIZE).size() > 1 ||
                Values(rule.by_day, ICAL_BY_DAY_SIZE).size() > 1 ||
                Values(rule.by_month_day, ICAL_BY_MONTHDAY_SIZE).size() > 7)
                return false;
        }
    }
    return true;
}

// Stores one VTIMEZONE for the events that follow. One that cannot be used is dropped without a
// notice of its own; an event that names it then goes through ZoneNamed's other lookups and is
// reported only if these fail too.
void CalendarReader::TimeZone(QByteArray text) {
    // A NUL would end the C string that libical reads and cut the component short.
    text.replace('\0', ' ');
    Component component(icalcomponent_new_from_string(text.constData()));
    if (!component || icalcomponent_isa(component.get()) != ICAL_VTIMEZONE_COMPONENT)
        return;
    icalproperty* id = icalcomponent_get_first_property(component.get(), ICAL_TZID_PROPERTY);
    const char* tzid = id ? icalproperty_get_tzid(id) : nullptr;
    // The first definition of a TZID stays. Replacing it would free a zone that earlier events
    // were converted with and could give one name two meanings within a file.
    if (!tzid || zones_.count(QByteArray(tzid)) > 0)
        return;
    if (!PlainZoneRules(component.get()))
        return;
    Zone zone(icaltimezone_new());
    // The zone owns the component once it has taken it.
    if (zone && icaltimezone_set_component(zone.get(), component.get())) {
        // tzid points into the component, so the name is copied before the ownership moves. The
        // release comes only after libical has accepted the component; otherwise the component
        // would be freed twice, or not at all after a failure.
        const QByteArray key(tzid);
        component.release();
        zones_.emplace(key, std::move(zone));
    }
}

// The zone returned belongs to zones_ or to libical, so the caller must not free it. The file's
// own definition comes before a built-in zone of the same name.
icaltimezone* CalendarReader::ZoneNamed(const char* tzid) {
    if (const auto it = zones_.find(QByteArray(tzid)); it != zones_.end())
        return it->second.get();
    // Most calendars name the zones of the tz database; libical's own TZIDs carry a prefix.
    // libical opens a name it does not list as a file of the zone folder, so only a name of
    // that form is given it: "../../dev/tty" would wait for the terminal.
    const QByteArrayView name(tzid);
    const bool plain = !name.isEmpty() && !name.contains("..") &&
                       std::all_of(name.begin(), name.end(), [](char c) {
                           return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                                  (c >= '0' && c <= '9') || c == '/' || c == '_' || c == '-' ||
                                  c == '+' || c == '.';
                       });
    // A name such as "W. Europe Standard Time" has spaces and ends here. It works only if the file
    // defines it itself; otherwise the event keeps its time as written.
    if (!plain)
        return nullptr;
    // A leading slash marks a full TZID with its prefix, which libical looks up in another way
    // than a plain name such as "Europe/Berlin".
    if (name.startsWith('/'))
        return icaltimezone_get_builtin_timezone_from_tzid(tzid);
    return icaltimezone_get_builtin_timezone(tzid);
}

// A date-time as the user's clock reads it, addSeconds later, held as a wall-clock reading in
// a QDateTime of UTC (so no zone rule moves it again). A UTC time or one of a known TZID is
// converted to the local time zone; a floating one, or one of a zone found nowhere, is taken
// as written.
std::optional<QDateTime> CalendarReader::WallClock(icalproperty* property, icaltimetype time,
                                                   int addSeconds) {
    const QDate date(time.year, time.month, time.day);
    const QTime clock(time.hour, time.minute, time.second);
    // A second of 60 is not valid for QTime, for example. Event then has no clock time and falls
    // back on the date as written.
    if (!date.isValid() || !clock.isValid())
        return std::nullopt;
    icaltimezone* utc = icaltimezone_get_utc_timezone();
    icaltimezone* zone = icaltime_is_utc(time) ? utc : nullptr;
    if (!zone) {
        if (icalparameter* tzid = icalproperty_get_first_parameter(property, ICAL_TZID_PARAMETER);
            tzid && icalparameter_get_tzid(tzid)) {
            zone = ZoneNamed(icalparameter_get_tzid(tzid));
            // The start and the end of an event usually name the same zone, so only the first miss
            // is kept and the event is named once in the notice.
            if (!zone && !zoneUnknown_) {
                zoneUnknown_ = true;
                unknownZone_ = QString::fromUtf8(icalparameter_get_tzid(tzid));
            }
        }
    }
    if (!zone)
        return QDateTime(date, clock, Qt::UTC).addSecs(addSeconds);
    // time is a copy, so giving it the zone and converting it leaves the caller's value as
    // written, which Event still needs for the rule.
    if (zone != utc) {
        icaltime_set_timezone(&time, zone);
        time = icaltime_convert_to_zone(time, utc);
    }
    // The seconds are added in UTC, before the change to local time, so a duration is real elapsed
    // time even when the clocks change during the event. On a computer one hour ahead of UTC,
    // 23:30 UTC on 15 January becomes 00:30 on 16 January.
    const QDateTime local = QDateTime(QDate(time.year, time.month, time.day),
                                      QTime(time.hour, time.minute, time.second), Qt::UTC)
                                .addSecs(addSeconds)
                                .toLocalTime();
    if (!local.isValid())
        return std::nullopt;
    // The local reading is relabelled as UTC, not converted. Start and end can then be compared
    // and formatted without a further shift.
    return QDateTime(local.date(), local.time(), Qt::UTC);
}

// "09:30-10:15", or "09:30" when the end is on another day, or none is given; empty for an
// event that runs from midnight to a later midnight, which is whole days.
QString TimeOfDay(const QDateTime& start, const std::optional<QDateTime>& end) {
    const QTime midnight(0, 0);
    // An event from 00:00 on the 15th to 00:00 on the 16th gets no time. Midnight without an end,
    // or with an end at the same moment, goes on and gives "00:00".
    if (end && start.time() == midnight && end->time() == midnight && end->date() > start.date())
        return {};
    const QString from = start.time().toString(QStringLiteral("HH:mm"));
    // An end that is not after the start is left out as well, so a range never runs backwards.
    // 22:00 to 01:00 on the next day gives just "22:00".
    if (!end || *end <= start || end->date() != start.date())
        return from;
    return from + '-' + end->time().toString(QStringLiteral("HH:mm"));
}

// Turns one VEVENT block into a record. Skipped events are counted and still return true; false
// comes only from the writer and tells Run to stop.
bool CalendarReader::Event(QByteArray text) {
    ++events_;
    // libical reads a C string, which a NUL would end there, the rest of the event lost with it;
    // it stands for a space, as in a card.
    text.replace('\0', ' ');
    const Component event(icalcomponent_new_from_string(text.constData()));
    if (!event || icalcomponent_isa(event.get()) != ICAL_VEVENT_COMPONENT) {
        ++noStart_;
        return true;
    }
    icalcomponent* e = event.get();
    // A RECURRENCE-ID marks a single changed day of a series. The series has its own VEVENT, so a
    // record for this one would put that day in twice.
    if (icalcomponent_get_first_property(e, ICAL_RECURRENCEID_PROPERTY)) {
        ++changed_;
        return true;
    }
    const QByteArray stem = YearPartStem(icalcomponent_get_uid(e));
    // The first part of such an event has already made the record, so the later years add nothing.
    // The test needs a stem, as two ordinary events both have an empty one.
    if (!stem.isEmpty() && stem == lastStem_) {
        ++joined_;
        return true;
    }
    lastStem_ = stem;
    icalproperty* start = icalcomponent_get_first_property(e, ICAL_DTSTART_PROPERTY);
    const icaltimetype startTime = start ? icalproperty_get_dtstart(start) : icaltime_null_time();
    // The rule's BY parts speak of the start as written, in its own time zone.
    const auto written = WrittenDate(startTime);
    // Cleared for each event before the first WallClock call, or a zone missed in an earlier event
    // would be reported for this one.
    zoneUnknown_ = false;
    std::optional<QDateTime> from, to;
    if (written && !startTime.is_date) {
        from = WallClock(start, startTime, 0);
        // DURATION is looked at only when there is no DTEND; a DTEND that cannot be used leaves
        // the event without an end. For a start at 09:30, a duration of PT45M is 2700 seconds and
        // gives 10:15.
        if (icalproperty* end = icalcomponent_get_first_property(e, ICAL_DTEND_PROPERTY)) {
            const icaltimetype endTime = icalproperty_get_dtend(end);
            if (!endTime.is_date && icaltime_is_valid_time(endTime))
                to = WallClock(end, endTime, 0);
        } else if (icalproperty* length =
                       icalcomponent_get_first_property(e, ICAL_DURATION_PROPERTY)) {
            const icaldurationtype duration = icalproperty_get_duration(length);
            if (!icaldurationtype_is_bad_duration(duration) && !duration.is_neg)
                to = WallClock(start, startTime, icaldurationtype_as_int(duration));
        }
    }
    // The local date wins over the written one, as the conversion can move an event to the day
    // before or after.
    const auto date = from ? std::optional<QDate>(from->date()) : written;
    // The year is tested again because the conversion can carry a date at the very edge out of the
    // range that WrittenDate checked. Past this point written has a value, since from is only set
    // when it has; the rule test below relies on that.
    if (!date || date->year() < 1 || date->year() > 9999) {
        ++noStart_;
        return true;
    }
    ForeignEvent made;
    made.date = *date;
    made.name = NameOf(e);
    if (zoneUnknown_)
        unknownZones_.Add(made.name, QStringLiteral(" (") + unknownZone_ + ')');
    // Where the export wrote the event itself, it is taken as it was.
    const QByteArray ownDate = XValue(e, OwnDateProperty);
    const QByteArray ownRepetition = XValue(e, OwnRepetitionProperty);
    const QDate own = QDate::fromString(QString::fromLatin1(ownDate), QStringLiteral("yyyyMMdd"));
    std::optional<qint16> repetition;
    for (qint16 code : {Yearly, Monthly, Weekly, Daily})
        if (!ownRepetition.isEmpty() && ownRepetition == RepetitionName(code))
            repetition = code;
    // Both the date and the repetition must be readable here. The record then gets the date the
    // export noted, which need not be that of DTSTART, and the rule is not looked at.
    if (own.isValid() && repetition) {
        made.date = own;
        made.activate = *repetition;
    } else {
        const int rules = icalcomponent_count_properties(e, ICAL_RRULE_PROPERTY);
        icalproperty* rule = icalcomponent_get_first_property(e, ICAL_RRULE_PROPERTY);
        // Added or left-out dates make the days differ from any plain repetition, so they rule one
        // out even when the rule alone would fit.
        const bool added = icalcomponent_get_first_property(e, ICAL_RDATE_PROPERTY);
        const bool left = icalcomponent_get_first_property(e, ICAL_EXDATE_PROPERTY) ||
                          icalcomponent_get_first_property(e, ICAL_EXRULE_PROPERTY);
        // A rule libical could not read stays behind as an X-LIC-ERROR, so the raw text asks too.
        const bool ruleWritten = text.contains("\nRRULE") || text.contains("\nrrule");
        // The rule is compared with the written date, not with made.date. A weekly rule for Monday
        // at 23:30 UTC still fits its start, although the local date may be a Tuesday.
        if (rules == 1 && !added && !left)
            repetition = RepetitionOf(icalproperty_get_rrule(rule), *written);
        else if (rules == 0 && !added && !left && !ruleWritten)
            repetition = Once;
        // Gathers the reasons for the notice, such as " (weekly on Tuesday and Thursday, with
        // dates left out)". An event without a rule can come here too, through its added or
        // left-out dates.
        if (!repetition) {
            QStringList how;
            if (rules == 1)
                how.append(RuleInWords(icalproperty_get_rrule(rule)));
            else if (rules > 1)
                how.append(Counted(rules, "rule", "rules"));
            else if (ruleWritten)
                how.append(QStringLiteral("a rule that cannot be read"));
            if (added)
                how.append(QStringLiteral("with dates added"));
            if (left)
                how.append(QStringLiteral("with dates left out"));
            notKept_.Add(made.name, QStringLiteral(" (") + how.join(QStringLiteral(", ")) + ')');
        }
        // An event whose repetition is lost is still made, as a single one on its first date.
        made.activate = repetition.value_or(Once);
    }
    const int warn = WarningDays(e);
    if (warn > MaxWarn)
        clamped_.Add(made.name, QStringLiteral(" (%1 days)").arg(warn));
    // The cut is only at the top, so the -1 for no alarm goes through unchanged.
    made.warn = static_cast<qint16>(qMin(warn, MaxWarn));
    made.message = MessageOf(e, from ? TimeOfDay(*from, to) : QString());
    return out_.Add(made);
}

// Walks the file line by line with open as a stack of components. Nothing inside a VCALENDAR is
// parsed until its component is closed, so an event that is cut off is never handed on.
ForeignReading CalendarReader::Run() {
    ForeignReading reading;
    // event is the one buffer for events and time zones. Both stand directly in the calendar and
    // cannot overlap, so clearing it at their BEGIN is enough.
    QByteArray raw, event;
    ContentLine line;
    QByteArrayList open; // the components begun and not yet ended, outermost first
    // Runs parallel to open and holds the line of each BEGIN. The two must grow and shrink
    // together, or the notices would name the wrong line.
    QList<qint64> begunOn;
    Stop stop = Stop::None;
    qint64 stopLine = 0, eventLine = 0;
    while (stop == Stop::None && lines_.Next(raw)) {
        if (!IsUtf8(raw)) {
            stop = Stop::NotUtf8;
            stopLine = lines_.LineNumber();
            break;
        }
        // The events and the time zones they name are read whole, one at a time.
        const QByteArray component = open.size() >= 2 ? open[1] : QByteArray();
        const bool inEvent = component == "VEVENT" || component == "VTIMEZONE";
        // Only BEGIN and END lines frame the components; libical reads the rest.
        const bool frame = qstrnicmp(raw.constData(), "BEGIN", 5) == 0 ||
                           qstrnicmp(raw.constData(), "END", 3) == 0;
        if (!frame || !SplitContentLine(raw, line) ||
            (line.name != "BEGIN" && line.name != "END")) {
            if (inEvent && !raw.trimmed().isEmpty())
                event.append(raw).append("\r\n");
            continue;
        }
        if (line.name == "BEGIN") {
            const QByteArray name = line.value.trimmed().toUpper();
            // Keeps VCALENDAR as the outermost component, so a size of 2 always means directly
            // inside a calendar. After its END the stack is empty again and a further calendar in
            // the same file is read too.
            if (open.isEmpty() && name != "VCALENDAR")
                continue; // text before the calendar
            open.append(name);
            begunOn.append(lines_.LineNumber());
            if (open.size() == 2 && (name == "VEVENT" || name == "VTIMEZONE")) {
                event.clear();
                eventLine = lines_.LineNumber();
            }
        } else if (line.name == "END" && !open.isEmpty()) {
            // The loop ends before anything is removed, so begunOn.back() is still the line of the
            // component left open when the notice is written.
            if (line.value.trimmed().toUpper() != open.back()) {
                stop = Stop::Mismatch;
                stopLine = lines_.LineNumber();
                break;
            }
            open.removeLast();
            begunOn.removeLast();
            // At size 1 the component just closed stood directly in the calendar. Its END line is
            // added here because the continue skips the append at the end of the loop.
            if (open.size() == 1 && component == "VTIMEZONE") {
                TimeZone(event.append(raw).append("\r\n"));
                continue;
            }
            if (open.size() == 1 && inEvent) {
                event.append(raw).append("\r\n");
                // The writer has refused the record. The reading goes back marked as not written
                // and without notices.
                if (!Event(event)) {
                    reading.written = false;
                    return reading;
                }
                continue;
            }
            if (open.size() == 1 && (line.value.trimmed().toUpper() == "VTODO" ||
                                     line.value.trimmed().toUpper() == "VJOURNAL"))
                ++others_;
        }
        // Adds the frame lines that did not finish a block: the BEGIN of the event or zone itself,
        // which is on the stack by now, and the BEGIN and END of parts inside it, such as VALARM.
        if (open.size() >= 2 && (open[1] == "VEVENT" || open[1] == "VTIMEZONE"))
            event.append(raw).append("\r\n");
    }
    // The loop ends in the same way at the end of the file and at a line that cannot be read, so
    // the two are told apart here. The failed line is the one after the last that was numbered.
    if (stop == Stop::None && lines_.Failed()) {
        stop = lines_.TooLong() ? Stop::TooLong : Stop::ReadError;
        stopLine = lines_.LineNumber() + 1;
    } else if (stop == Stop::None && open.size() > 1) {
        stop = Stop::CutOff;
        stopLine = lines_.LineNumber();
        // The component directly inside the calendar is named, not the innermost one: for a file
        // that breaks off in a VALARM, this is the line of its event.
        eventLine = begunOn[1];
    } else if (stop == Stop::None && open.size() == 1) {
        stop = Stop::NoCalendarEnd;
        stopLine = lines_.LineNumber();
    }

    // The totals come first, then what was changed or skipped, and the reason for an early stop
    // last. Each sentence is added only if its count is above zero.
    reading.notice.append(Counted(out_.Count(), "event", "events") + QStringLiteral(" made from ") +
                          Counted(events_, "calendar event", "calendar events") + '.');
    if (notKept_.Count() > 0)
        reading.notice.append(
            Counted(notKept_.Count(), "event", "events") +
            QLatin1String(notKept_.Count() == 1
                              ? " not kept as it repeats: its rule is none of Yearly, Monthly, "
                                "Weekly and Daily, so it is on its first date only, made Once: "
                              : " not kept as they repeat: their rules are none of Yearly, "
                                "Monthly, Weekly and Daily, so each is on its first date only, "
                                "made Once: ") +
            notKept_.Joined() + '.');
    if (clamped_.Count() > 0)
        reading.notice.append(
            Counted(clamped_.Count(), "warning", "warnings") +
            QStringLiteral(" of more than %1 days cut to %1 days: ").arg(MaxWarn) +
            clamped_.Joined() + '.');
    // The count is of events, not of zones: two events that name the same missing zone count as
    // two.
    if (unknownZones_.Count() > 0)
        reading.notice.append(Counted(unknownZones_.Count(), "event", "events") +
                              QLatin1String(unknownZones_.Count() == 1
                                                ? " keeps its time as written, as its time zone"
                                                : " keep their times as written, as their "
                                                  "time zones") +
                              QStringLiteral(" cannot be found: ") + unknownZones_.Joined() + '.');
    if (joined_ > 0)
        reading.notice.append(
            Counted(joined_, "calendar event", "calendar events") +
            QLatin1String(joined_ == 1
                              ? " written one year at a time joined to the event it belongs to."
                              : " written one year at a time joined to the events they belong "
                                "to."));
    // This count also holds the events that libical could not build a VEVENT from, besides those
    // without a usable date.
    if (noStart_ > 0)
        reading.notice.append(Counted(noStart_, "calendar event", "calendar events") +
                              QStringLiteral(" skipped: no start date that can be read."));
    if (changed_ > 0)
        reading.notice.append(Counted(changed_, "changed day of a repeating event",
                                      "changed days of repeating events") +
                              QStringLiteral(" skipped."));
    if (others_ > 0)
        reading.notice.append(
            Counted(others_, "to-do or journal entry", "to-dos and journal entries") +
            QStringLiteral(" skipped."));
    const QString before = QStringLiteral(" The events before it were read.");
    switch (stop) {
    case Stop::None:
        break;
    case Stop::CutOff:
        reading.notice.append(
            QStringLiteral("The file breaks off on line %1, inside the component that begins on "
                           "line %2, before its END.")
                .arg(stopLine)
                .arg(eventLine) +
            before);
        break;
    case Stop::NoCalendarEnd:
        reading.notice.append(
            QStringLiteral("The file ends on line %1 without END:VCALENDAR; the events in it "
                           "were read.")
                .arg(stopLine));
        break;
    case Stop::Mismatch:
        reading.notice.append(
            QStringLiteral("Reading stopped at line %1: its END does not close the component "
                           "that begins on line %2.")
                .arg(stopLine)
                .arg(begunOn.back()) +
            before);
        break;
    case Stop::NotUtf8:
        reading.notice.append(
            QStringLiteral("Reading stopped at line %1, which is not UTF-8 text.").arg(stopLine) +
            before);
        break;
    case Stop::TooLong:
    case Stop::ReadError:
        // Both cases share one text function, which is given the line reader itself along with the
        // line number.
        reading.notice.append(UnreadLineText(lines_, stopLine, before));
        break;
    }
    return reading;
}

} // namespace

// Event compares a file's own repetition value with these words exactly, case included, so a
// changed spelling would no longer match files already written. Any other code gives an empty
// string, never null, and the strings are literals that nobody has to free.
const char* RepetitionName(qint16 activate) {
    switch (activate) {
    case Yearly:
        return "YEARLY";
    case Monthly:
        return "MONTHLY";
    case Weekly:
        return "WEEKLY";
    case Daily:
        return "DAILY";
    default:
        return "";
    }
}

// Each call makes a fresh reader, so no zones, counts or joined parts carry over from one file to
// the next. The error setting is libical's own and global; it has to be in place before the first
// component is parsed and stays so after the call.
ForeignReading ReadCalendar(QIODevice& file, ForeignEventWriter& out) {
    // A malformed line is libical's to mark inside the component, never a reason to abort.
    icalerror_set_errors_are_fatal(0);
    return CalendarReader(file, out).Run();
}
