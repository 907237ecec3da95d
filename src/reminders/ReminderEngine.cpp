#include "ReminderEngine.h"

#include "Classify.h"
#include "Clock.h"
#include "CodePage.h"
#include "DateReader.h"
#include "DateText.h"
#include "Desktop.h"
#include "DialogService.h"
#include "ErrorBox.h"
#include "EventIdentities.h"
#include "EventRecord.h"
#include "FileIo.h"
#include "FileReplacement.h"
#include "FileTexts.h"
#include "HelpTopics.h"
#include "HiddenTexts.h"
#include "NumberReader.h"
#include "Occurrence.h"
#include "RecordFile.h"
#include "ReminderView.h"
#include "SignalCleanup.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <limits>
#include <optional>
#include <thread>

namespace {

const QString CrLf = QStringLiteral("\r\n");

// A non-negative number in the sign position of its text: " 3".
QString WithSignSpace(qint64 n) {
    return ' ' + QString::number(n);
}

QString RefusalText(const QString& path, FileKind kind) {
    const QString app = AppTitle();
    const QString convert = CrLf + QStringLiteral("Please use the Editor to convert it into ") +
                            app + QStringLiteral(" format.");
    switch (kind) {
    case FileKind::Older:
        return path + QStringLiteral(" is of ") + app.left(6) +
               QStringLiteral("2.01 or 3.0 format.") + convert;
    case FileKind::AddressBook:
        return path + QStringLiteral(" is of ") + FromAnsi(Texts().AddressBookName) +
               QStringLiteral("x format.") + convert;
    case FileKind::VCard:
        return path + QStringLiteral(" is of vCard format.") + convert;
    case FileKind::ICalendar:
        return path + QStringLiteral(" is of iCalendar format.") + convert;
    default:
        return path + QStringLiteral(" is not of ") + app + QStringLiteral(" format.");
    }
}

// The occurrence text the list keeps: the event's own date for a one-time event, otherwise its
// month and day followed by the occurrence's year.
void PutOccurrenceText(char* out, const RecordView& record, int year) {
    std::memcpy(out, record.date.data(), DateLength);
    if (record.activate == Once)
        return;
    if (year < 0 || year > 9999) {
        const QByteArray text = QByteArray::number(year).rightJustified(4, '0');
        std::memcpy(out + 5, text.constData(), 4);
        return;
    }
    const int digits[] = {year / 1000, year / 100 % 10, year / 10 % 10, year % 10};
    for (int i = 0; i < 4; ++i)
        out[5 + i] = static_cast<char>('0' + digits[i]);
}

char* PutTwoDigits(char* out, int n) {
    *out++ = static_cast<char>('0' + n / 10 % 10);
    *out++ = static_cast<char>('0' + n % 10);
    return out;
}

char* PutText(char* out, QByteArrayView text) {
    std::memcpy(out, text.data(), static_cast<std::size_t>(text.size()));
    return out + text.size();
}

template <typename Number> char* PutNumber(char* out, Number n) {
    return std::to_chars(out, out + 24, n).ptr;
}

// The bytes of a message up to its last one that is not a space.
qint64 ContentLength(QByteArrayView message) {
    qsizetype end = message.size();
    constexpr quint64 Spaces = 0x2020202020202020ull;
    for (quint64 word = Spaces; end >= 8; end -= 8) {
        std::memcpy(&word, message.data() + end - 8, 8);
        if (word != Spaces)
            break;
    }
    while (end > 0 && message[end - 1] == ' ')
        --end;
    return end;
}

} // namespace

QByteArray ListLine(QByteArrayView occurrence, QByteArrayView ownDate, QDate today) {
    QByteArray line;
    AppendListLine(line, DateOfDateText(occurrence, today), ownDate, today);
    return line;
}

bool AppendListLine(QByteArray& out, std::optional<QDate> occurrence, QByteArrayView ownDate,
                    QDate today) {
    char line[ListLineRoom];
    const char* end = PutListLine(line, occurrence, ownDate, today);
    if (end)
        out.append(line, end - line);
    return end != nullptr;
}

// Written byte by byte into room the caller has: the report writes one for every entry.
char* PutListLine(char* out, std::optional<QDate> occurrence, QByteArrayView ownDate, QDate today) {
    // The written form is read straight to its numbers, which are the date's own when it is one.
    DayParts own;
    if (const auto written = ReadWrittenDate(ownDate)) {
        if (!CalendarDate(written->year, written->month, written->day))
            return nullptr;
        own = {written->year, written->month, written->day};
    } else if (const auto date = DateOfDateText(ownDate, today)) {
        date->getDate(&own.year, &own.month, &own.day);
    } else {
        return nullptr;
    }
    if (!occurrence)
        return nullptr;
    out = PutText(out, WeekdayAbbreviation(occurrence->dayOfWeek()));
    out = PutText(out, ", ");
    out = PutText(out, MonthAbbreviation(own.month));
    *out++ = ' ';
    out = PutTwoDigits(out, own.day);
    out = PutText(out, ", (");
    if (own.year >= 0 && own.year <= 9999) {
        out = PutTwoDigits(out, own.year / 100);
        out = PutTwoDigits(out, own.year % 100);
    } else {
        out = PutNumber(out, own.year);
    }
    *out++ = ')';
    return out;
}

namespace {

// Event records are read and written in runs of this many, so a large file costs few calls.
constexpr qint64 RunOfRecords = 1024;
// The first pass reads a file of more records than this in parts at once, at most MostParts.
constexpr qint64 RecordsOfAPart = 8192;
constexpr qint64 MostParts = 4;

// The load-mode scan of one current-format event file. The event file is only read; the new
// content goes to a file of its own beside it, which replaces the event file in one rename once
// it is complete and on the disk, so the event file is whole at every moment. The event file is
// locked against other runs from before its first read to the rename.
class LoadScan {
public:
    LoadScan(const QString& path, const ScanSettings& settings, QDate today, DialogService& dialogs,
             Beeper& beeper, ReminderView& view, ScratchFiles& scratch, FileWriter& writer)
        : path_(path), settings_(settings), today_(today), dialogs_(dialogs), beeper_(beeper),
          view_(view), list_(scratch.ListFile.file), replacement_(writer) {}

    ScanResult Run();

private:
    bool ReadRecords();
    bool Append(QByteArrayView bytes);
    bool WriteKept();
    QString FileFailure(const QString& error) const;
    QString ListFileFailure(const QString& error) const;
    QString ChangedText() const;
    static bool IsCurrentHeader(QByteArrayView header);
    bool RecordSteps(QByteArrayView bytes);
    bool IsDue(const RecordView& record, qint16 days) const;
    MsgAnswer AskCleanUp(qint64 r, const RecordView& record);
    // The caption counts as the scan goes; it is put up before each question and at the end,
    // the moments at which the window can show it.
    void UpdateCaption() { captionChanged_ = true; }
    void ShowCaption();
    std::optional<Occurrence> DueOccurrence(const RecordOccurrences& occurrences,
                                            const RecordView& record) const;
    bool ListDays(std::vector<qint32>& days);
    // What the first pass finds of one record: a due entry's record, occurrence year and day
    // key, or a record whose date the general date reader must read, on the scan's own thread.
    struct DueFound {
        qint32 record;
        qint32 year;
        qint32 day;
        bool pending;
        qint16 away = 0; // the day difference
        qint16 activate = 0;
    };
    bool FindDue(QFileDevice& file, qint64 first, qint64 last, std::vector<DueFound>& found,
                 qint64& longest, QString* error) const;
    bool TakeFound(const DueFound& found, std::vector<qint32>& days);
    QString FirstPassFailure(const QString& error);
    bool AppendEntry(const RecordView& record, int year);
    bool FinishList(const std::function<void(QByteArrayView entry)>& each);
    bool Listed(SortedListWriter::Result result);
    bool Commit();
    void KeepIdentities();
    ScanResult Fail(const QString& error);

    const QString path_;
    const ScanSettings& settings_;
    const QDate today_;
    const double range_ = settings_.rangeDays.isEmpty() ? 0 : LeadingNumber(settings_.rangeDays);
    DialogService& dialogs_;
    Beeper& beeper_;
    ReminderView& view_;
    RecordFile& list_;

    RecordFile events_{EventRecordSize};
    // A linked event file is rewritten where it really lives, so the link stays a link.
    FileReplacement replacement_;
    std::optional<SortedListWriter> sorted_; // writes the entries in their sorted order
    // What the first pass found of each entry, in their order: the record it comes from (from
    // 2) and the year of its occurrence, so the record steps need not work it out again.
    struct DueRecord {
        qint32 record;
        qint32 year;
    };
    std::vector<DueRecord> due_;
    std::vector<EntryDay> dueDays_; // of each entry, in the order of due_
    std::size_t nextDue_ = 0;
    // A list read once, by the caller, is put in order as it is read, and keeps of each entry's
    // message only as much as the longest needs: the rest of each is spaces, which the reader
    // gives back.
    bool readOnce_ = false;
    qint64 longestMessage_ = 0; // the longest message of an entry, to its last non-space byte
    qint64 record_ = 0;         // the record the steps are at
    QByteArrayView kept_;       // records kept one after another in the run read, not written yet
    qint64 listed_ = 0;         // entries listed
    qint64 cleaned_ = 0;        // confirmed removals
    // The digests of the events read and of those kept, and which were removed (counted from
    // 0), for the identities to follow the events kept.
    quint64 eventsRead_ = 0;
    quint64 readDigest_ = EventsDigestStart;
    quint64 keptDigest_ = EventsDigestStart;
    std::vector<std::size_t> removed_;
    std::optional<IdentityFileWriter> identities_; // written beside the new file
    bool captionChanged_ = false;
    QString error_;
};

ScanResult LoadScan::Run() {
    view_.SetCaption(QStringLiteral("Loading ") + path_ + QStringLiteral("..."));
    view_.SetDateLabel(QStringLiteral("Date: ") + FromAnsi(FormatLongDate(today_)));

    // Locked first, and read through the descriptor that holds the lock, so what is read is
    // what the lock and the check before the rename refer to, wherever a link is re-pointed.
    QDeadlineTimer wait(settings_.waitForOtherRuns);
    while (!replacement_.Begin(path_, FileReplacement::Target::MustExist, &error_)) {
        if (!replacement_.Contended() || wait.hasExpired())
            return Fail(FileFailure(error_));
        QThread::msleep(10);
    }
    // A read-only event file cannot be replaced; say so before any question is asked.
    if (!replacement_.TargetWritable())
        return Fail(FileFailure(SystemErrorText(EACCES)));
    if (replacement_.ReadDescriptor() < 0)
        return Fail(FileFailure(SystemErrorText(EACCES)));
    if (!events_.OpenDescriptor(replacement_.ReadDescriptor(), path_))
        return Fail(FileFailure(events_.ErrorText()));

    view_.ClearList();
    view_.SetMessageText({});
    view_.SetBannerText({});
    view_.SetBannerOpaque(false);
    view_.StopBlink();

    // A trailing fragment that counts as a record cannot be read: the scan would fail there, so
    // it fails here, before the user has confirmed any removal.
    if (events_.Count() * EventRecordSize > events_.File().size())
        return Fail(FileFailure(QStringLiteral("Input past end of file")));

    // The list is filled as its stretches are put in order, before the rewrite is committed,
    // but shown only once it is, so a failed rewrite leaves it empty.
    std::function<void(QByteArrayView entry)> fill;
    if (view_.ShowsListLines())
        fill = [&](QByteArrayView entry) {
            view_.AddListLine(ListLine(entry.sliced(ListEntryLayout::Occurrence, DateLength),
                                       entry.sliced(ListEntryLayout::OwnDate, DateLength), today_));
        };
    readOnce_ = settings_.orderWhenRead && !fill;

    // The days the entries sort by come first, so that each entry can go straight to its place
    // in the sorted list.
    std::vector<qint32> days;
    if (!ListDays(days))
        return Fail(error_);
    // The list is sorted by these days, so the first entry that is not past, the one selected,
    // comes after every entry whose day is past (or not a date, whose key is the lowest).
    const qint32 todayKey = static_cast<qint32>(today_.toJulianDay());
    const auto past =
        std::count_if(days.begin(), days.end(), [&](qint32 d) { return d < todayKey; });
    const qint64 selected = past < static_cast<qint64>(days.size()) ? past + 1 : 0;
    sorted_.emplace(list_, std::move(days),
                    readOnce_ ? ListEntryLayout::Message + longestMessage_ : 0);
    const bool read = ReadRecords();
    ShowCaption();
    if (!read)
        return Fail(error_);
    if (!(readOnce_ ? Listed(sorted_->FinishForReading()) : FinishList(fill))) {
        view_.ClearList();
        return Fail(error_);
    }
    if (!Commit()) {
        view_.ClearList();
        return Fail(FileFailure(error_));
    }

    if (listed_ > 0) {
        if (settings_.sound)
            beeper_.Beep();
        view_.SelectListLine(static_cast<int>((selected == 0 ? 1 : selected) - 1));
    }
    ScanResult result;
    result.outcome = ScanOutcome::Loaded;
    result.count = static_cast<int>(listed_);
    result.stamp = FileStamp(path_);
    result.days.reserve(dueDays_.size());
    for (const qint32 arrival : sorted_->Arrivals())
        result.days.push_back(dueDays_[static_cast<std::size_t>(arrival)]);
    if (readOnce_)
        result.order = std::make_shared<const SortedListWriter::Order>(sorted_->TakeOrder());
    view_.EnablePrintAndRange();
    return result;
}

// Copies the header and runs the record steps for every event, reading runs of records. A
// trailing fragment too short to count as a record is the user's bytes all the same: it is
// copied unchanged to the end of the new file.
bool LoadScan::ReadRecords() {
    const qint64 n = events_.Count();
    QFile& in = events_.File();
    QByteArray run(RunOfRecords * EventRecordSize, Qt::Uninitialized);
    for (qint64 r = 1; r <= n;) {
        const qint64 wanted = qMin(RunOfRecords, n - r + 1) * EventRecordSize;
        const qint64 got = in.read(run.data(), wanted);
        if (got < 0) {
            error_ = FileFailure(in.errorString());
            return false;
        }
        for (qint64 at = 0; at + EventRecordSize <= got; at += EventRecordSize, ++r) {
            const QByteArrayView bytes = QByteArrayView(run).sliced(at, EventRecordSize);
            if (r == 1 && !IsCurrentHeader(bytes)) {
                error_ = ChangedText();
                return false;
            }
            record_ = r;
            if (!(r == 1 ? Append(bytes) : RecordSteps(bytes)))
                return false;
        }
        // The run's buffer is read into again next.
        if (!WriteKept())
            return false;
        if (got < wanted) {
            // The file was shortened after its length was taken.
            error_ = ChangedText();
            return false;
        }
    }
    const QByteArray fragment = in.readAll();
    if (in.error() != QFileDevice::NoError) {
        error_ = FileFailure(in.errorString());
        return false;
    }
    return fragment.isEmpty() || (Append(fragment) && WriteKept());
}

// Records kept one after another go out together, as one write of the run they lie in.
bool LoadScan::Append(QByteArrayView bytes) {
    if (!kept_.isEmpty() && kept_.data() + kept_.size() == bytes.data()) {
        kept_ = QByteArrayView(kept_.data(), kept_.size() + bytes.size());
        return true;
    }
    if (!WriteKept())
        return false;
    kept_ = bytes;
    return true;
}

bool LoadScan::WriteKept() {
    const QByteArrayView bytes = kept_;
    kept_ = {};
    if (bytes.isEmpty() || replacement_.Write(bytes, &error_))
        return true;
    error_ = FileFailure(error_);
    return false;
}

// The file's name and what happened to it, as one sentence; a text of the replacement's own
// already is one.
QString LoadScan::FileFailure(const QString& error) const {
    return NamesTheFile(error) ? error : path_ + QStringLiteral(": ") + error;
}

QString LoadScan::ListFileFailure(const QString& error) const {
    return list_.Path() + QStringLiteral(": ") + error;
}

// The classification read the path before the lock was taken: a file put there meanwhile is
// not rewritten as an event file.
QString LoadScan::ChangedText() const {
    return path_ + QStringLiteral(" was changed by another program while it was being read;"
                                  " load it again.");
}

bool LoadScan::IsCurrentHeader(QByteArrayView header) {
    return TrimSpaces(header.sliced(DateLength, MessageLength)) == Texts().FileSignature;
}

// The entries come from what the first pass found; only a one-time event that asks for its
// clean-up needs its occurrence again here, for the question. A file changed between the passes
// is found before the rename.
bool LoadScan::RecordSteps(QByteArrayView bytes) {
    const RecordView record(bytes);
    const quint64 digest = MarkOf(bytes).digest;
    readDigest_ = FoldEventsDigest(readDigest_, digest);
    ++eventsRead_;
    if (record.enabled == 0) {
        keptDigest_ = FoldEventsDigest(keptDigest_, digest);
        return Append(bytes);
    }

    bool removed = false;
    if (record.activate == Once && record.cleanUp != 0) {
        const auto occurrence = OccurrenceOf(record, 0, today_);
        if (occurrence && occurrence->days == 0) {
            if (!settings_.confirmCleanUp) {
                removed = true;
            } else if (AskCleanUp(record_, record) == MsgAnswer::Yes) {
                removed = true;
                ++cleaned_;
                UpdateCaption();
            }
        }
    }
    if (removed)
        removed_.push_back(std::size_t(eventsRead_ - 1));
    else
        keptDigest_ = FoldEventsDigest(keptDigest_, digest);
    if (!removed && !Append(bytes))
        return false;
    if (nextDue_ < due_.size() && due_[nextDue_].record == record_) {
        return AppendEntry(record, due_[nextDue_++].year);
    }
    return true;
}

// The occurrence the scan lists of a record, when one is due.
std::optional<Occurrence> LoadScan::DueOccurrence(const RecordOccurrences& occurrences,
                                                  const RecordView& record) const {
    for (int j = 0; j <= occurrences.LastJ(); ++j) {
        const auto occurrence = occurrences.Of(j);
        if (occurrence && IsDue(record, occurrence->days))
            return occurrence;
    }
    return std::nullopt;
}

// The day key of every entry the record steps will list, in their order, read through the
// locked descriptor at its offsets (the record steps then read the file from its start). A large
// file is read in parts at once, each on a thread of its own: the pass is a read and a little
// arithmetic for every record, which the processors share as the page cache does.
bool LoadScan::ListDays(std::vector<qint32>& days) {
    const qint64 n = events_.Count();
    const qint64 records = qMax<qint64>(0, n - 1);
    const qint64 parts = qBound<qint64>(
        1, qMin<qint64>(records / RecordsOfAPart, std::thread::hardware_concurrency()), MostParts);
    std::vector<std::vector<DueFound>> found(static_cast<std::size_t>(parts));
    std::vector<QString> errors(static_cast<std::size_t>(parts));
    std::vector<qint64> longest(static_cast<std::size_t>(parts), 0);
    std::vector<char> failed(static_cast<std::size_t>(parts), 0);
    const auto part = [&](qint64 p) {
        const qint64 first = 2 + records * p / parts;
        const qint64 last = 1 + records * (p + 1) / parts;
        failed[p] = !FindDue(events_.File(), first, last, found[p], longest[p], &errors[p]);
    };
    {
        std::vector<std::jthread> threads;
        const auto started = static_cast<qint64>(
            StartThreads(threads, static_cast<std::size_t>(parts - 1),
                         [&](std::size_t i) { part(static_cast<qint64>(i) + 1); }));
        // Where no thread was to be had, the parts left are read here.
        for (qint64 p = 1 + started; p < parts; ++p)
            part(p);
        part(0);
    }
    // Taken in the file's order: the first part that failed says why, as one pass would.
    for (qint64 p = 0; p < parts; ++p) {
        if (failed[p]) {
            error_ = FirstPassFailure(errors[p]);
            return false;
        }
        longestMessage_ = qMax(longestMessage_, longest[p]);
        for (const DueFound& f : found[p])
            if (!TakeFound(f, days))
                return false;
        std::vector<DueFound>().swap(found[p]);
    }
    return true;
}

// Records first to last of the file; the day keys of dates in the written form, which are read
// here, the others left pending.
bool LoadScan::FindDue(QFileDevice& file, qint64 first, qint64 last, std::vector<DueFound>& found,
                       qint64& longest, QString* error) const {
    QByteArray run(RunOfRecords * EventRecordSize, Qt::Uninitialized);
    for (qint64 r = first; r <= last;) {
        const qint64 count = qMin(RunOfRecords, last - r + 1);
        if (!ReadAt(file, (r - 1) * EventRecordSize, run.data(), count * EventRecordSize, error))
            return false;
        for (qint64 at = 0; at < count * EventRecordSize; at += EventRecordSize, ++r) {
            const RecordView record(QByteArrayView(run).sliced(at, EventRecordSize));
            if (record.enabled == 0)
                continue;
            const RecordOccurrences occurrences(record, today_);
            if (!occurrences.Written()) {
                found.push_back({static_cast<qint32>(r), 0, 0, true});
            } else if (const auto due = DueOccurrence(occurrences, record)) {
                // The occurrence text of a date in the written form names the date itself.
                found.push_back({static_cast<qint32>(r), due->date.year(),
                                 static_cast<qint32>(due->date.toJulianDay()), false, due->days,
                                 record.activate});
                if (readOnce_)
                    longest = qMax(longest, ContentLength(record.message));
            }
        }
    }
    return true;
}

// A read of the first pass that failed: the file cut short meanwhile, or the system's reason.
QString LoadScan::FirstPassFailure(const QString& error) {
    return events_.File().size() < events_.Count() * EventRecordSize ? ChangedText()
                                                                     : FileFailure(error);
}

bool LoadScan::TakeFound(const DueFound& found, std::vector<qint32>& days) {
    qint32 day = found.day;
    int year = found.year;
    qint16 away = found.away;
    qint16 activate = found.activate;
    if (found.pending) {
        QByteArray bytes(EventRecordSize, Qt::Uninitialized);
        QString error;
        if (!ReadAt(events_.File(), (found.record - 1) * EventRecordSize, bytes.data(),
                    EventRecordSize, &error)) {
            error_ = FirstPassFailure(error);
            return false;
        }
        const RecordView record(bytes);
        const auto due = DueOccurrence(RecordOccurrences(record, today_), record);
        if (!due)
            return true;
        if (readOnce_)
            longestMessage_ = qMax(longestMessage_, ContentLength(record.message));
        char text[DateLength];
        PutOccurrenceText(text, record, due->date.year());
        day = ListDayKey(QByteArrayView(text, DateLength), today_);
        year = due->date.year();
        away = due->days;
        activate = record.activate;
    }
    // The sort numbers the entries in 32 bits.
    if (days.size() >= std::size_t(std::numeric_limits<qint32>::max())) {
        error_ = ListFileFailure(SystemErrorText(EFBIG));
        return false;
    }
    days.push_back(day);
    due_.push_back({found.record, year});
    dueDays_.push_back({today_.addDays(away), activate});
    return true;
}

// Built where it waits for its stretch of the sorted list.
bool LoadScan::AppendEntry(const RecordView& record, int year) {
    char* entry = sorted_->Room();
    if (!entry)
        return Listed(SortedListWriter::Result::NotAsGiven);
    // A message longer than the first pass found is a file changed in between.
    const qint64 kept = sorted_->EntryLength() - ListEntryLayout::Message;
    if (kept < MessageLength && ContentLength(record.message) > kept)
        return Listed(SortedListWriter::Result::NotAsGiven);
    PutOccurrenceText(entry + ListEntryLayout::Occurrence, record, year);
    std::memcpy(entry + ListEntryLayout::OwnDate, record.date.data(), DateLength);
    std::memcpy(entry + ListEntryLayout::Message, record.message.data(),
                static_cast<std::size_t>(kept));
    ++listed_;
    UpdateCaption();
    return Listed(sorted_->Take());
}

bool LoadScan::FinishList(const std::function<void(QByteArrayView entry)>& each) {
    return Listed(sorted_->Finish(each));
}

// Entries other than those the days were worked out for mean the file changed in between.
bool LoadScan::Listed(SortedListWriter::Result result) {
    switch (result) {
    case SortedListWriter::Result::Written:
        return true;
    case SortedListWriter::Result::NotAsGiven:
        error_ = ChangedText();
        return false;
    case SortedListWriter::Result::Failed:
        break;
    }
    error_ = ListFileFailure(sorted_->ErrorText());
    return false;
}

bool LoadScan::IsDue(const RecordView& record, qint16 days) const {
    if (settings_.rangeDays.isEmpty())
        return IsDueInWarning(record, days);
    return days >= 0 && days <= range_;
}

MsgAnswer LoadScan::AskCleanUp(qint64 r, const RecordView& record) {
    ShowCaption();
    const QByteArray shown = DisplayDate(record.date, today_).value_or(QByteArray());
    const QString text = QStringLiteral("Delete Record") + WithSignSpace(r - 1) +
                         QStringLiteral(" from ") + path_ + QStringLiteral(" ?") + CrLf + CrLf +
                         QStringLiteral("Contents:") + CrLf + FromAnsi(shown) + CrLf +
                         FromAnsi(TrimSpaces(record.message).left(50)) + CrLf + CrLf +
                         QStringLiteral("Press F1 for help.");
    MessageBoxRequest request{text, MsgButtons::YesNo, MsgIcon::Question,
                              QStringLiteral("Confirm Clean Up"), HelpTopics::ExitTimeOut};
    // A terminal has no F1 and no box to keep small: the message's lines whole.
    request.terminalText = QStringLiteral("Delete Record") + WithSignSpace(r - 1) +
                           QStringLiteral(" from ") + path_ + QStringLiteral(" ?") + CrLf + CrLf +
                           QStringLiteral("Contents:") + CrLf + FromAnsi(shown) + CrLf +
                           FromAnsi(TrimSpaces(record.message));
    return dialogs_.Message(request);
}

void LoadScan::ShowCaption() {
    if (!captionChanged_)
        return;
    captionChanged_ = false;
    view_.SetCaption(QStringLiteral("Loading ") + path_ + QStringLiteral("...Active:") +
                     WithSignSpace(listed_) + QStringLiteral("...Cleaned:") +
                     WithSignSpace(cleaned_));
}

bool LoadScan::Commit() {
    KeepIdentities();
    events_.Close();
    if (!replacement_.Commit(&error_))
        return false;
    // After the file: a run that ends in between leaves a side file that the next one matches.
    if (identities_)
        identities_->Commit();
    return true;
}

// The identities of the events kept, written beside the new file but put in place only after
// it. A side file that describes the file and loses no event stays as it is, so a load with
// nothing to clean writes nothing there; one that loses some has the others' entries copied in
// their order. Only a side file that does not describe the file has its events matched in
// memory.
void LoadScan::KeepIdentities() {
    const auto reader = IdentityFileReader::Open(path_);
    const bool describes = reader && reader->Describes(eventsRead_, readDigest_);
    if (describes && removed_.empty())
        return;
    const quint64 kept = eventsRead_ - removed_.size();
    identities_.emplace();
    if (!identities_->Begin(path_, kept, keptDigest_)) {
        identities_.reset();
        return;
    }
    const auto keepAll = [&](const auto& entryOf, std::size_t count) {
        std::size_t next = 0;
        for (std::size_t i = 0; i < count; ++i) {
            if (next < removed_.size() && removed_[next] == i) {
                ++next;
                continue;
            }
            const auto [mark, id] = entryOf(i);
            if (!identities_->Add(mark, id))
                return false;
        }
        return true;
    };
    bool written = false;
    // Event i's record, read again in runs; empty when it cannot be read.
    constexpr qint64 Run = 1024;
    QByteArray records;
    qint64 first = -Run, read = 0;
    const auto recordOf = [&](qint64 i) {
        if (i >= first + Run) {
            first = i;
            read = ReadRecordRun(events_.File(), EventRecordSize, i + 1,
                                 qMin<qint64>(Run, qint64(eventsRead_) - i), records, nullptr);
        }
        return i - first < read
                   ? QByteArrayView(records).sliced((i - first) * EventRecordSize, EventRecordSize)
                   : QByteArrayView();
    };
    NewIdentities fresh;
    if (describes) {
        constexpr std::size_t Block = 4096;
        StoredIdentities block;
        std::size_t from = 0;
        written = keepAll(
            [&](std::size_t i) {
                if (i >= from + block.ids.size()) {
                    from = i;
                    block = {};
                    if (!reader->Read(i, qMin<quint64>(Block, eventsRead_ - i), block))
                        block = {};
                }
                // An entry that cannot be read now is as none: the next load matches again.
                return i - from < block.ids.size()
                           ? std::pair(block.marks[i - from], block.ids[i - from])
                           : std::pair(EventMark{}, EventIdentity{});
            },
            std::size_t(eventsRead_));
    } else if (!reader && fresh.Prepare(events_.File(), qint64(eventsRead_) + 1)) {
        // No identities yet: each event's new one made as its record is read again.
        written = keepAll(
            [&](std::size_t i) {
                const QByteArrayView record = recordOf(qint64(i));
                if (record.isEmpty())
                    return std::pair(EventMark{}, EventIdentity{});
                return std::pair(MarkOf(record), fresh.Of(qint64(i), record));
            },
            std::size_t(eventsRead_));
    } else if (auto marks = MarksOfFile(events_.File(), qint64(eventsRead_) + 1)) {
        std::optional<StoredIdentities> stored;
        if (reader && !reader->Read(0, reader->Count(), stored.emplace()))
            stored.reset();
        std::vector<EventIdentity> ids = MatchIdentities(stored ? &*stored : nullptr, *marks);
        stored.reset();
        // Those not matched get new ones as they are written, where the file can be read again.
        if (!fresh.Prepare(events_.File(), qint64(eventsRead_) + 1, EnabledEvent, &ids))
            FillNewIdentities(ids, EventsOfFile(events_.File()));
        written = keepAll(
            [&](std::size_t i) {
                if (ids[i].known)
                    return std::pair((*marks)[i], ids[i]);
                const QByteArrayView record = recordOf(qint64(i));
                if (record.isEmpty())
                    return std::pair(EventMark{}, EventIdentity{});
                return std::pair((*marks)[i], fresh.Of(qint64(i), record));
            },
            marks->size());
    }
    if (!written)
        identities_.reset();
}

ScanResult LoadScan::Fail(const QString& error) {
    events_.Close();
    replacement_.Abandon();
    dialogs_.SetPointer(Pointer::Normal);
    dialogs_.Message(ErrorBox(error));
    return {};
}

} // namespace

ReminderEngine::ReminderEngine(const Clock& clock, DialogService& dialogs, Beeper& beeper,
                               ReminderView& view, ScratchFiles& scratch, FileWriter* writer)
    : clock_(clock), dialogs_(dialogs), beeper_(beeper), view_(view), scratch_(scratch),
      writer_(writer ? *writer : FileWriter::System()) {}

ScanResult ReminderEngine::ScanEventFile(const QString& path, const ScanSettings& settings) {
    switch (KindOfPath(path)) {
    case PathKind::Missing:
        dialogs_.Message(ErrorBox(FileNotFoundText()));
        return {};
    case PathKind::Other:
        dialogs_.Message(ErrorBox(NotARegularFileText(path)));
        return {};
    case PathKind::RegularFile:
        break;
    }
    // A file we may not read is a permission problem, not one of its format.
    if (QFile readable(path); !readable.open(QIODevice::ReadOnly)) {
        dialogs_.Message(ErrorBox(path + QStringLiteral(": ") + readable.errorString()));
        return {};
    }
    dialogs_.SetPointer(Pointer::Busy);
    const FileKind kind = ClassifyEventFile(path);
    ScanResult result;
    if (kind != FileKind::Current) {
        dialogs_.SetPointer(Pointer::Normal);
        dialogs_.Message({RefusalText(path, kind), MsgButtons::Ok, MsgIcon::Exclamation,
                          AppTitle() + QStringLiteral(" Editor"), 0});
    } else {
        result =
            LoadScan(path, settings, clock_.Today(), dialogs_, beeper_, view_, scratch_, writer_)
                .Run();
    }
    dialogs_.SetPointer(Pointer::Normal);
    return result;
}

bool ReminderEngine::ShowReminder(int n) {
    const QDate today = clock_.Today();
    const auto bytes = scratch_.ListFile.file.Read(n);
    std::optional<QDate> occurrence;
    QString error;
    if (!bytes) {
        error = scratch_.ListFile.file.ErrorText();
    } else {
        occurrence = DateOfDateText(QByteArrayView(*bytes).first(DateLength), today);
        if (!occurrence)
            error = SystemErrorText(EINVAL);
    }
    if (!occurrence) {
        dialogs_.SetPointer(Pointer::Normal);
        dialogs_.Message(ErrorBox(error));
        return false;
    }
    const ListEntry entry = ListEntry::FromBytes(*bytes);
    view_.SetBannerText(BannerText(occurrence->daysTo(today)));
    view_.SetMessageText(TrimSpaces(entry.Message));
    dialogs_.SetPointer(Pointer::Normal);
    return true;
}

QString BannerText(qint64 daysAgo) {
    QByteArray text;
    AppendBannerText(text, daysAgo);
    return QString::fromLatin1(text);
}

void AppendBannerText(QByteArray& out, qint64 daysAgo) {
    char text[BannerRoom];
    out.append(text, PutBannerText(text, daysAgo) - text);
}

char* PutBannerText(char* out, qint64 daysAgo) {
    if (daysAgo == 0)
        return PutText(out, "Today!!");
    if (daysAgo == -1)
        return PutText(out, "Tomorrow!");
    if (daysAgo == 1)
        return PutText(out, "Yesterday!");
    if (daysAgo < 0)
        return PutText(PutNumber(out, -daysAgo), " days more!");
    return PutText(PutNumber(out, daysAgo), " days ago!");
}

std::optional<QDate> OccurrenceDate(QByteArrayView occurrence, QDate today) {
    return DateOfDateText(occurrence, today);
}

int BannerBlink::Tick() {
    phase_ = phase_ == 0 ? -1 : 0;
    return 1000 + 850 * phase_;
}
