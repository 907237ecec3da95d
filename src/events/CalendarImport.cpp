#include "CalendarImport.h"

#include "AppId.h"
#include "EventRecord.h"

#include <QDateTime>
#include <QIODevice>
#include <libical/ical.h>
#include <memory>

namespace {

struct ComponentFree {
    void operator()(icalcomponent* c) const { icalcomponent_free(c); }
};
using Component = std::unique_ptr<icalcomponent, ComponentFree>;

bool Listed(const short* values) {
    return values[0] != ICAL_RECURRENCE_ARRAY_MAX;
}

// Whether a BY list is empty or holds only value, which the start says already.
bool OnlyRepeats(const short* values, int value) {
    return !Listed(values) || (values[0] == value && values[1] == ICAL_RECURRENCE_ARRAY_MAX);
}

// The repetition a rule gives from start, or nullopt when none of ours gives its days.
std::optional<qint16> RepetitionOf(const icalrecurrencetype& rule, QDate start) {
    if (rule.count != 0 || !icaltime_is_null_time(rule.until) || rule.interval > 1 ||
        rule.rscale != nullptr || Listed(rule.by_second) || Listed(rule.by_minute) ||
        Listed(rule.by_hour) || Listed(rule.by_year_day) || Listed(rule.by_week_no) ||
        Listed(rule.by_set_pos))
        return std::nullopt;
    // Sunday is 1 in libical's weekdays, 7 in QDate's.
    const int weekday = start.dayOfWeek() % 7 + 1;
    const bool month = OnlyRepeats(rule.by_month, start.month());
    const bool day = OnlyRepeats(rule.by_month_day, start.day());
    const bool weekdays = !Listed(rule.by_day);
    switch (rule.freq) {
    case ICAL_YEARLY_RECURRENCE:
        return month && day && weekdays ? std::optional<qint16>(Yearly) : std::nullopt;
    case ICAL_MONTHLY_RECURRENCE:
        return !Listed(rule.by_month) && day && weekdays ? std::optional<qint16>(Monthly)
                                                         : std::nullopt;
    case ICAL_WEEKLY_RECURRENCE:
        return !Listed(rule.by_month) && !Listed(rule.by_month_day) &&
                       OnlyRepeats(rule.by_day, weekday)
                   ? std::optional<qint16>(Weekly)
                   : std::nullopt;
    case ICAL_DAILY_RECURRENCE:
        return !Listed(rule.by_month) && !Listed(rule.by_month_day) && weekdays
                   ? std::optional<qint16>(Daily)
                   : std::nullopt;
    default:
        return std::nullopt;
    }
}

// The date of a start as the event keeps it: a date, a date-time's date as written (in its own
// time zone, or floating), or a UTC time's date here.
std::optional<QDate> DateOf(const icaltimetype& time) {
    if (icaltime_is_null_time(time) || !icaltime_is_valid_time(time))
        return std::nullopt;
    QDate date(time.year, time.month, time.day);
    if (!time.is_date && icaltime_is_utc(time))
        date = QDateTime(date, QTime(time.hour, time.minute, time.second), Qt::UTC)
                   .toLocalTime()
                   .date();
    if (!date.isValid() || date.year() < 1 || date.year() > 9999)
        return std::nullopt;
    return date;
}

QString TextOf(const char* text) {
    return text ? QString::fromUtf8(text) : QString();
}

QString FirstLine(const QString& text) {
    for (const QString& line : text.split('\n')) {
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty())
            return trimmed;
    }
    return {};
}

// The SUMMARY, then the DESCRIPTION on the lines below; a DESCRIPTION that starts with the
// SUMMARY (as the export writes it) is not given it twice.
QString MessageOf(icalcomponent* event) {
    const QString summary = TextOf(icalcomponent_get_summary(event)).trimmed();
    QString description = TextOf(icalcomponent_get_description(event));
    description.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (description.trimmed().isEmpty())
        return summary;
    if (summary.isEmpty() || FirstLine(description) == summary)
        return description;
    return summary + '\n' + description;
}

// The first alarm a whole number of days before the start, in days; -1 if none.
int WarningDays(icalcomponent* event) {
    for (icalcomponent* alarm = icalcomponent_get_first_component(event, ICAL_VALARM_COMPONENT);
         alarm; alarm = icalcomponent_get_next_component(event, ICAL_VALARM_COMPONENT)) {
        icalproperty* trigger = icalcomponent_get_first_property(alarm, ICAL_TRIGGER_PROPERTY);
        if (!trigger)
            continue;
        const icalparameter* related =
            icalproperty_get_first_parameter(trigger, ICAL_RELATED_PARAMETER);
        if (related && icalparameter_get_related(related) == ICAL_RELATED_END)
            continue;
        const icaltriggertype when = icalproperty_get_trigger(trigger);
        if (!icaltime_is_null_time(when.time) || icaldurationtype_is_bad_duration(when.duration))
            continue;
        const int seconds = icaldurationtype_as_int(when.duration);
        constexpr int Day = 24 * 60 * 60;
        if (seconds > 0 || seconds % Day != 0)
            continue;
        return -seconds / Day;
    }
    return -1;
}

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
    text.chop(suffix.size());
    const qsizetype dash = text.lastIndexOf('-');
    if (dash < 32 || text.size() - dash != 5)
        return {};
    for (qsizetype i = dash + 1; i < text.size(); ++i)
        if (text[i] < '0' || text[i] > '9')
            return {};
    return text.first(dash).toByteArray();
}

class CalendarReader {
public:
    CalendarReader(QIODevice& file, ForeignEventWriter& out) : lines_(file), out_(out) {}
    ForeignReading Run();

private:
    enum class Stop { None, CutOff, NoCalendarEnd, Mismatch, NotUtf8, TooLong, ReadError };
    bool Event(QByteArray text);

    ContentLines lines_;
    ForeignEventWriter& out_;
    QByteArray lastStem_;
    qint64 events_ = 0, notKept_ = 0, clamped_ = 0, joined_ = 0, noStart_ = 0, changed_ = 0,
           others_ = 0;
};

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
    if (icalcomponent_get_first_property(e, ICAL_RECURRENCEID_PROPERTY)) {
        ++changed_;
        return true;
    }
    const QByteArray stem = YearPartStem(icalcomponent_get_uid(e));
    if (!stem.isEmpty() && stem == lastStem_) {
        ++joined_;
        return true;
    }
    lastStem_ = stem;
    icalproperty* start = icalcomponent_get_first_property(e, ICAL_DTSTART_PROPERTY);
    const auto date = start ? DateOf(icalproperty_get_dtstart(start)) : std::nullopt;
    if (!date) {
        ++noStart_;
        return true;
    }
    ForeignEvent made;
    made.date = *date;
    // Where the export wrote the event itself, it is taken as it was.
    const QByteArray ownDate = XValue(e, OwnDateProperty);
    const QByteArray ownRepetition = XValue(e, OwnRepetitionProperty);
    const QDate own = QDate::fromString(QString::fromLatin1(ownDate), QStringLiteral("yyyyMMdd"));
    std::optional<qint16> repetition;
    for (qint16 code : {Yearly, Monthly, Weekly, Daily})
        if (!ownRepetition.isEmpty() && ownRepetition == RepetitionName(code))
            repetition = code;
    if (own.isValid() && repetition) {
        made.date = own;
        made.activate = *repetition;
    } else {
        const int rules = icalcomponent_count_properties(e, ICAL_RRULE_PROPERTY);
        const bool exceptions = icalcomponent_get_first_property(e, ICAL_RDATE_PROPERTY) ||
                                icalcomponent_get_first_property(e, ICAL_EXDATE_PROPERTY) ||
                                icalcomponent_get_first_property(e, ICAL_EXRULE_PROPERTY);
        // A rule libical could not read stays behind as an X-LIC-ERROR, so the raw text asks too.
        const bool ruleWritten = text.contains("\nRRULE") || text.contains("\nrrule");
        if (rules == 1 && !exceptions)
            repetition = RepetitionOf(
                icalproperty_get_rrule(icalcomponent_get_first_property(e, ICAL_RRULE_PROPERTY)),
                *date);
        else if (rules == 0 && !exceptions && !ruleWritten)
            repetition = Once;
        if (!repetition)
            ++notKept_;
        made.activate = repetition.value_or(Once);
    }
    const int warn = WarningDays(e);
    if (warn > MaxWarn)
        ++clamped_;
    made.warn = static_cast<qint16>(qMin(warn, MaxWarn));
    made.message = MessageOf(e);
    return out_.Add(made);
}

ForeignReading CalendarReader::Run() {
    ForeignReading reading;
    QByteArray raw, event;
    ContentLine line;
    QByteArrayList open; // the components begun and not yet ended, outermost first
    QList<qint64> begunOn;
    Stop stop = Stop::None;
    qint64 stopLine = 0, eventLine = 0;
    while (stop == Stop::None && lines_.Next(raw)) {
        if (!IsUtf8(raw)) {
            stop = Stop::NotUtf8;
            stopLine = lines_.LineNumber();
            break;
        }
        const bool inEvent = open.size() >= 2 && open[1] == "VEVENT";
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
            if (open.isEmpty() && name != "VCALENDAR")
                continue; // text before the calendar
            open.append(name);
            begunOn.append(lines_.LineNumber());
            if (open.size() == 2 && name == "VEVENT") {
                event.clear();
                eventLine = lines_.LineNumber();
            }
        } else if (line.name == "END" && !open.isEmpty()) {
            if (line.value.trimmed().toUpper() != open.back()) {
                stop = Stop::Mismatch;
                stopLine = lines_.LineNumber();
                break;
            }
            open.removeLast();
            begunOn.removeLast();
            if (open.size() == 1 && inEvent) {
                event.append(raw).append("\r\n");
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
        if (open.size() >= 2 && open[1] == "VEVENT")
            event.append(raw).append("\r\n");
    }
    if (stop == Stop::None && lines_.Failed()) {
        stop = lines_.TooLong() ? Stop::TooLong : Stop::ReadError;
        stopLine = lines_.LineNumber() + 1;
    } else if (stop == Stop::None && open.size() > 1) {
        stop = Stop::CutOff;
        stopLine = lines_.LineNumber();
        eventLine = begunOn[1];
    } else if (stop == Stop::None && open.size() == 1) {
        stop = Stop::NoCalendarEnd;
        stopLine = lines_.LineNumber();
    }

    reading.notice.append(Counted(out_.Count(), "event", "events") + QStringLiteral(" made from ") +
                          Counted(events_, "calendar event", "calendar events") + '.');
    if (notKept_ > 0)
        reading.notice.append(
            Counted(notKept_, "event", "events") +
            QLatin1String(notKept_ == 1
                              ? " not kept as it repeats: its rule is none of Yearly, Monthly, "
                                "Weekly and Daily, so it is made Once, on its first date."
                              : " not kept as they repeat: their rules are none of Yearly, "
                                "Monthly, Weekly and Daily, so they are made Once, each on its "
                                "first date."));
    if (clamped_ > 0)
        reading.notice.append(Counted(clamped_, "warning", "warnings") +
                              QStringLiteral(" of more than %1 days cut to %1 days.").arg(MaxWarn));
    if (joined_ > 0)
        reading.notice.append(
            Counted(joined_, "calendar event", "calendar events") +
            QStringLiteral(" written one year at a time joined to the event they belong to."));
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
        reading.notice.append(UnreadLineText(lines_, stopLine, before));
        break;
    }
    return reading;
}

} // namespace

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

ForeignReading ReadCalendar(QIODevice& file, ForeignEventWriter& out) {
    // A malformed line is libical's to mark inside the component, never a reason to abort.
    icalerror_set_errors_are_fatal(0);
    return CalendarReader(file, out).Run();
}
