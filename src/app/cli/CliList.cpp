#include "CliList.h"

#include "AnsiSearch.h"
#include "AppSettings.h"
#include "CliShared.h"
#include "Clock.h"
#include "CodePage.h"
#include "DateReader.h"
#include "DateText.h"
#include "DeferredOutput.h"
#include "EventRecord.h"
#include "FileIo.h"
#include "RecordFile.h"
#include "RecordRuns.h"
#include "StandardOutput.h"
#include "TerminalText.h"
#include "TextCuts.h"
#include "UserFolders.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <array>
#include <charconv>
#include <cstring>
#include <unistd.h>

namespace {

// The longest output of one event: every byte of its date and message shown in at most
// MaxShownLength bytes, and the fields around them.
constexpr qsizetype MaxShownLength = 12;
constexpr qsizetype MaxEventOutput = (DateLength + MessageLength) * MaxShownLength + 512;
// What the output keeps in memory before it goes on in a scratch file.
constexpr qsizetype OutputBound = 4 << 20;
// Records read at once.
constexpr qint64 RunRecords = (1 << 20) / EventRecordSize;

// How one byte of a field's text is shown, as a whole text would be: UTF-8, in JSON escaped
// as Qt escapes a string, and on a terminal with its control characters made visible.
struct ShownByte {
    char bytes[MaxShownLength] = {};
    unsigned char length = 0;
};
using ShownBytes = std::array<ShownByte, 256>;

ShownBytes ShownBytesOf(bool json, bool toTerminal) {
    ShownBytes table;
    for (int b = 0; b < 256; ++b) {
        const char c = static_cast<char>(b);
        QString text = FromAnsi(QByteArrayView(&c, 1));
        if (json) {
            // ["x"]: the string's content lies between the first two and the last two bytes.
            const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
            text = QString::fromUtf8(array.sliced(2, array.size() - 4));
        }
        const QByteArray shown = ErrorLine(text, toTerminal);
        Q_ASSERT(shown.size() <= MaxShownLength);
        std::memcpy(table[b].bytes, shown.constData(), shown.size());
        table[b].length = static_cast<unsigned char>(shown.size());
    }
    return table;
}

// Writes the events of a file one after another, as a line each or as the objects of one JSON
// array, into a buffer that holds one event.
class EventWriter {
public:
    EventWriter(const ListRequest& request, bool toTerminal, QDate today)
        : json_(request.json), full_(request.full), today_(today),
          shown_(ShownBytesOf(request.json, toTerminal)), buffer_(MaxEventOutput, '\0') {
        for (const qint16 code : {Yearly, Monthly, Weekly, Daily, Once})
            repetitions_[code] = RepetitionWord(code).toLatin1();
        for (int b = 0; b < 256; ++b)
            plain_[b] = b != '\r' && shown_[b].length == 1 && shown_[b].bytes[0] == char(b);
    }

    // The output of the event of record, message its message's lines broken by LF; valid until
    // the next call.
    QByteArrayView Event(qint64 position, QByteArrayView record, QByteArrayView message);

private:
    void Put(QByteArrayView ascii) {
        std::memcpy(at_, ascii.data(), ascii.size());
        at_ += ascii.size();
    }
    void PutNumber(qint64 n) { at_ = std::to_chars(at_, buffer_.data() + buffer_.size(), n).ptr; }
    // Text of the file; a CR LF is shown as the LF alone, as on standard error. Most bytes are
    // shown as themselves, and a run of those is copied at once.
    void PutText(QByteArrayView text) {
        const qsizetype size = text.size();
        for (qsizetype i = 0; i < size;) {
            qsizetype plain = i;
            while (plain < size && plain_[static_cast<unsigned char>(text[plain])])
                ++plain;
            std::memcpy(at_, text.data() + i, plain - i);
            at_ += plain - i;
            if (plain == size)
                break;
            i = plain;
            if (!json_ && text[i] == '\r' && i + 1 < size && text[i + 1] == '\n') {
                ++i;
                continue;
            }
            const ShownByte& shown = shown_[static_cast<unsigned char>(text[i])];
            std::memcpy(at_, shown.bytes, MaxShownLength);
            at_ += shown.length;
            ++i;
        }
    }
    // Two digits, or four, of a date.
    void PutDigits(int n, int digits) {
        for (int d = digits - 1; d >= 0; --d, n /= 10)
            at_[d] = static_cast<char>('0' + n % 10);
        at_ += digits;
    }
    void PutKey(QByteArrayView key) {
        Put("        \"");
        Put(key);
        Put("\": ");
    }
    void PutBool(QByteArrayView key, bool value) {
        PutKey(key);
        Put(value ? "true,\n" : "false,\n");
    }
    QByteArrayView Repetition(qint16 activate) {
        if (activate >= Yearly && activate <= Once)
            return repetitions_[activate];
        number_ = QByteArray::number(activate);
        return number_;
    }

    const bool json_, full_;
    const QDate today_;
    const ShownBytes shown_;
    std::array<bool, 256> plain_{};
    QByteArray repetitions_[Once + 1];
    QByteArray number_;
    QByteArray buffer_;
    char* at_ = nullptr;
    bool first_ = true;
};

QByteArrayView EventWriter::Event(qint64 position, QByteArrayView record, QByteArrayView message) {
    at_ = buffer_.data();
    const QByteArrayView dateText = record.sliced(EventRecordLayout::Date, DateLength);
    const auto number = [&record](qsizetype at) {
        return static_cast<qint16>(static_cast<unsigned char>(record[at]) |
                                   static_cast<unsigned char>(record[at + 1]) << 8);
    };
    const qint16 warn = number(EventRecordLayout::Warn);
    const qint16 activate = number(EventRecordLayout::Activate);
    const bool enabled = number(EventRecordLayout::Enabled) != 0;
    const bool backDated = number(EventRecordLayout::BackDated) != 0;
    const bool cleanUp = number(EventRecordLayout::CleanUp) != 0;

    // The date as the date box shows it and as yyyy-mm-dd, when it names a calendar date.
    std::optional<WrittenDate> date = ReadWrittenDate(dateText);
    if (date && !CalendarDate(date->year, date->month, date->day))
        date.reset();
    else if (!date)
        if (const auto calendar = DateOfDateText(dateText, today_))
            date = WrittenDate{calendar->month(), calendar->day(), calendar->year()};
    // Only a date of years 1 to 9999 is read from text; another would have no four digits.
    const auto putDisplay = [this, &date] {
        Put(MonthAbbreviation(date->month));
        Put(" ");
        PutDigits(date->day, 2);
        Put(", ");
        PutDigits(date->year, 4);
    };
    if (!json_) {
        PutNumber(position);
        Put("\t");
        if (date)
            putDisplay();
        else
            PutText(WithoutSurroundingSpaces(dateText));
        Put("\t");
        Put(Repetition(activate));
        Put("\t");
        PutNumber(warn);
        Put(enabled ? "\tenabled" : "\tdisabled");
        if (backDated)
            Put(",backdated");
        if (cleanUp)
            Put(",cleanup");
        Put("\t");
        for (qsizetype start = 0;;) {
            const qsizetype end = message.indexOf('\n', start);
            PutText(message.sliced(start, (end < 0 ? message.size() : end) - start));
            if (end < 0 || !full_)
                break;
            Put("\n\t");
            start = end + 1;
        }
        Put("\n");
        return QByteArrayView(buffer_.data(), at_ - buffer_.data());
    }

    // Indented as QJsonDocument writes an array of objects, the keys in its order.
    Put(first_ ? "    {\n" : ",\n    {\n");
    first_ = false;
    PutBool("backdated", backDated);
    PutBool("cleanup", cleanUp);
    PutKey("date");
    if (date) {
        Put("\"");
        PutDigits(date->year, 4);
        Put("-");
        PutDigits(date->month, 2);
        Put("-");
        PutDigits(date->day, 2);
        Put("\",\n");
    } else {
        Put("null,\n");
    }
    PutKey("dateText");
    Put("\"");
    if (date)
        putDisplay();
    else
        PutText(WithoutSurroundingSpaces(dateText));
    Put("\",\n");
    PutBool("enabled", enabled);
    PutKey("message");
    Put("\"");
    PutText(message);
    Put("\",\n");
    PutKey("position");
    PutNumber(position);
    Put(",\n");
    PutKey("repetition");
    Put("\"");
    PutText(Repetition(activate));
    Put("\",\n");
    PutKey("warning");
    PutNumber(warn);
    Put("\n    }");
    return QByteArrayView(buffer_.data(), at_ - buffer_.data());
}

// The message of a record without its surrounding spaces, its lines broken by LF as the
// editor's box has them (a CR LF or a lone CR), written into lines when it has a CR.
QByteArrayView MessageLines(QByteArrayView record, char (&lines)[MessageLength]) {
    // A field is mostly padding: its trailing spaces are passed over 32 at a time, in words.
    constexpr quint64 Spaces = 0x2020202020202020ull;
    const char* field = record.data() + EventRecordLayout::Message;
    qsizetype length = MessageLength;
    while (length >= 32) {
        quint64 words[4];
        std::memcpy(words, field + length - 32, sizeof words);
        if (((words[0] ^ Spaces) | (words[1] ^ Spaces) | (words[2] ^ Spaces) |
             (words[3] ^ Spaces)) != 0)
            break;
        length -= 32;
    }
    const QByteArrayView message = WithoutSurroundingSpaces(QByteArrayView(field, length));
    const char* at = message.data();
    const char* const end = at + message.size();
    const char* cr = static_cast<const char*>(std::memchr(at, '\r', end - at));
    if (!cr)
        return message;
    qsizetype n = 0;
    for (; cr; cr = static_cast<const char*>(std::memchr(at, '\r', end - at))) {
        std::memcpy(lines + n, at, cr - at);
        n += cr - at;
        at = cr + 1;
        if (at == end || *at != '\n')
            lines[n++] = '\n';
    }
    std::memcpy(lines + n, at, end - at);
    n += end - at;
    return QByteArrayView(lines, n);
}

} // namespace

Parsed<ListRequest> ParseListWords(const std::vector<QByteArray>& args, std::size_t first,
                                   const CliCommand* command) {
    ListRequest request;
    for (std::size_t i = first; i < args.size(); ++i) {
        const QByteArray& arg = args[i];
        if (arg == "--json" && !request.json) {
            request.json = true;
        } else if (arg == "--full" && !request.full) {
            request.full = true;
        } else if (const auto status = TakeFileWord(arg, request.file, command)) {
            return *status;
        }
    }
    return request;
}

Parsed<ListRequest> ParseList(const CliWords& words) {
    return ParseListWords(words.bytes, 0, words.command);
}

ExitStatus RunList(const ListRequest& request, CliContext& context) {
    const AppSettingsValues settings = ReadSettings();
    const auto file = FileToRead(request.file, settings, context);
    if (const ExitStatus* status = std::get_if<ExitStatus>(&file))
        return *status;
    const QString& path = std::get<QString>(file);
    if (RefusedKind(path))
        return ExitStatus::NotDone;
    RecordFile events(EventRecordSize);
    if (!events.Open(path, RecordFile::Mode::Read)) {
        PrintToolError(path + QStringLiteral(": ") + events.ErrorText());
        return ExitStatus::NotDone;
    }

    // The output is kept back until every record is read, so a file that fails half way prints
    // nothing; past a bound it waits in a scratch file, so no size of file fills the memory.
    const std::optional<AnsiSearch> search =
        request.findText ? std::optional<AnsiSearch>(TrimSpaces(*request.findText)) : std::nullopt;
    EventWriter writer(request, ::isatty(STDOUT_FILENO), context.clock.Today());
    DeferredOutput output(TempFolder(context.programFolder), OutputBound);
    if (request.json)
        output.Append("[\n");
    bool listed = false;
    QByteArray run;
    char lines[MessageLength];
    const qint64 n = events.Count();
    // Record 1 is the file's header; the events' positions count from the record after it.
    for (qint64 first = 1; first < n && !output.Failed(); first += RunRecords) {
        const qint64 count = qMin(RunRecords, n - first);
        QString error;
        const qint64 read =
            ReadRecordRun(events.File(), EventRecordSize, first, count, run, &error);
        if (read < count) {
            PrintToolError(path + QStringLiteral(": ") + error);
            return ExitStatus::NotDone;
        }
        for (qint64 i = 0; i < count; ++i) {
            const QByteArrayView record =
                QByteArrayView(run).sliced(i * EventRecordSize, EventRecordSize);
            const QByteArrayView message = MessageLines(record, lines);
            if (search && (message.isEmpty() || !search->FoundIn(message)))
                continue;
            output.Append(writer.Event(first + i, record, message));
            listed = true;
        }
    }
    if (request.json)
        output.Append(listed ? "\n]\n" : "]\n");
    if (output.Failed()) {
        PrintToolError(QStringLiteral("the output could not be kept back in ") +
                       output.ErrorText() + QStringLiteral("; nothing was written."));
        return ExitStatus::OutputNotWritten;
    }

    StandardOutput out;
    QString error;
    if (OpenStandardOutput(out, context, error) && output.WriteTo(out) && out.flush())
        return ExitStatus::Done;
    PrintToolError(output.Failed() ? output.ErrorText() : OutputFailureText(out, error));
    return ExitStatus::OutputNotWritten;
}

const CliCommand ListCommand = {
    "list", "list [--json] [--full] [FILE]",
    "list    prints every event of FILE (default: the AutoLoad file), one a line:\n"
    "        its position as the editor counts it, date, repetition, warning days,\n"
    "        switches (enabled or disabled, backdated, cleanup) and the first line\n"
    "        of its message, a tab between each. --full prints the whole message,\n"
    "        each further line after a tab. --json prints one JSON array of\n"
    "        objects with every field (date as yyyy-mm-dd, message as UTF-8).\n"
    "        FILE is only read, never changed.\n",
    false, ParseThenRun<ParseList, RunList>};
