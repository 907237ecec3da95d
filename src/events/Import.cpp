#include "Import.h"

#include "CalendarImport.h"
#include "CardImport.h"
#include "CodePage.h"
#include "DateReader.h"
#include "DateText.h"
#include "DialogService.h"
#include "ErrorBox.h"
#include "FileIo.h"
#include "FileTexts.h"
#include "HiddenTexts.h"
#include "RecordRuns.h"
#include "TextLines.h"

#include <QFile>
#include <cstring>

namespace {

const QString CrLf = QStringLiteral("\r\n");
constexpr char NameMark = static_cast<char>(0xF8);

QString EditorTitle() {
    return AppTitle() + QStringLiteral(" Editor");
}

// The notice before a conversion; the user can only acknowledge it. after follows its text.
void ConversionNotice(DialogService& dialogs, const QString& path, const QString& format,
                      const QString& after = {}) {
    dialogs.Message({path + QStringLiteral(" is of ") + format + QStringLiteral(" format.") + CrLf +
                         QStringLiteral("It will be converted to ") + AppTitle() +
                         QStringLiteral(" format when saved.") + after,
                     MsgButtons::Ok, MsgIcon::None, EditorTitle(), 0});
}

// Birthdays made with Enabled off are never announced: the user must know before relying on them.
QString SwitchedOffNotice() {
    return CrLf + CrLf +
           QStringLiteral("The birthdays it makes are switched off, as your defaults for new "
                          "events have Enabled off: none of them will be announced. To switch "
                          "them on, tick \"5. Enabled.\" in each one; or, before opening the "
                          "file, tick it, choose File > Set As Default, and then open the file.");
}

void Caption(const std::function<void(const QString&)>& setCaption, const QString& caption) {
    if (setCaption)
        setCaption(caption);
}

ImportResult Fail(DialogService& dialogs, const QString& text) {
    dialogs.SetPointer(Pointer::Normal);
    dialogs.Message(ErrorBox(text));
    return {};
}

// A failed read of the file being imported.
ImportResult FailOpening(DialogService& dialogs, const QString& error, const QString& path) {
    return Fail(dialogs, error + QStringLiteral(" while opening ") + path);
}

// A failed write of the working copy: the temporary folder is full, not the file being imported.
ImportResult FailWriting(DialogService& dialogs, const RecordFile& into) {
    return Fail(dialogs, into.ErrorText() + QStringLiteral(" while writing the temporary file ") +
                             into.Path());
}

// The events of a file of fixed-length records, each turned into an event record by convert,
// written to records 2, 3, ... of the working copy.
template <typename Convert>
ImportResult CopyRecords(RecordFile& source, RecordFile& into, const QString& path, ImportKind kind,
                         DialogService& dialogs, Convert convert) {
    // A file shorter than its own header holds no events.
    const qint64 n = qMax<qint64>(source.Count(), 1);
    // Both files in runs; the header is read with the events but not copied.
    RecordRunReader records(source, n);
    RecordRunWriter written(into, 2);
    for (qint64 r = 1; n > 1 && r <= n; ++r) {
        const auto bytes = records.Next();
        if (!bytes)
            return FailOpening(dialogs, records.ErrorText(), path);
        if (r > 1 && !written.Append(convert(*bytes)))
            return FailWriting(dialogs, into);
    }
    if (!written.Finish() || !into.Flush())
        return FailWriting(dialogs, into);
    return {kind, n - 1};
}

// Appends part to a message text, which only ever keeps its first MessageLength characters.
void AppendCut(QByteArray& text, QByteArrayView part) {
    if (const qsizetype had = text.size(); had < MessageLength) {
        const qsizetype taken = qMin<qsizetype>(part.size(), MessageLength - had);
        text.resize(had + taken);
        std::memcpy(text.data() + had, part.data(), static_cast<std::size_t>(taken));
    }
}

bool EndsNoEntry(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\x1A';
}

// Where the entries of an export end: blank lines and a DOS end-of-file mark (^Z) after the last
// one belong to none. The file is read back from its end as far as they go.
qint64 EntriesEnd(QFile& file) {
    constexpr qint64 Step = 4096;
    qint64 end = file.size();
    while (end > 0) {
        const qint64 from = qMax<qint64>(0, end - Step);
        const QByteArray tail = file.seek(from) ? file.read(end - from) : QByteArray();
        if (tail.size() != end - from)
            break; // the conversion meets the failure and tells it
        qsizetype kept = tail.size();
        while (kept > 0 && EndsNoEntry(tail[kept - 1]))
            --kept;
        end = from + kept;
        if (kept > 0)
            break;
    }
    return end;
}

// An export re-saved as UTF-8 starts with a byte-order mark or holds the mark line in its UTF-8
// form; the first mark line decides. The file is left at the start of its text.
bool ReadsAsUtf8(QFile& file, qint64 end) {
    static const QByteArray ByteOrderMark("\xEF\xBB\xBF");
    if (!file.seek(0))
        return false;
    if (file.peek(ByteOrderMark.size()) == ByteOrderMark)
        return file.seek(ByteOrderMark.size());
    TextLineReader lines(file, 0);
    lines.StopAt(end);
    TextLineReader::Line line;
    bool utf8 = false;
    while (lines.ReadLine(line)) {
        if (line.isMark) {
            utf8 = line.utf8Mark;
            break;
        }
    }
    file.seek(0);
    return utf8;
}

// Converts an address-book export, or any text, one birthday at a time.
class AddressBookImport {
public:
    AddressBookImport(QFile& file, const QString& path, const EventRecord& defaults, QDate today,
                      RecordFile& into, DialogService& dialogs)
        : file_(file), lines_(file), path_(path), record_(defaults.ToBytes()), today_(today),
          into_(into), dialogs_(dialogs) {
        message_.reserve(MessageLength);
    }

    ImportResult Run();

private:
    // The part of an entry that was being read when the text ran out or could not be read.
    enum class Part { FirstName, Telephone, Birthday, Address, Misc };

    bool Read(TextLineReader::Line& line);
    bool Section();
    ImportResult Failure(Part part, qint64 entryLine);

    QFile& file_;
    TextLineReader lines_;
    const QString& path_;
    // One record's lines, message and bytes, their memory used again for the next record.
    TextLineReader::Line line_, firstName_;
    QByteArray message_;
    QByteArray record_; // its five numbers are the defaults
    bool utf8_ = false;
    const QDate today_;
    RecordFile& into_;
    RecordRunWriter written_{into_, 2}; // the records, from record 2 on
    DialogService& dialogs_;
};

// One line, in Windows-1252 whatever the file's own encoding.
bool AddressBookImport::Read(TextLineReader::Line& line) {
    if (!lines_.ReadLine(line))
        return false;
    if (utf8_)
        line.text = ToAnsi(QString::fromUtf8(line.text));
    return true;
}

// The lines up to a mark line; those that hold more than spaces go into the message.
bool AddressBookImport::Section() {
    for (;;) {
        if (!Read(line_))
            return false;
        if (line_.isMark)
            return true;
        if (!WithoutSurroundingSpaces(QByteArrayView(line_.text)).isEmpty()) {
            AppendCut(message_, line_.text);
            AppendCut(message_, "\r\n");
        }
    }
}

ImportResult AddressBookImport::Run() {
    const DateOrder order = SystemDateOrder();
    const qint64 end = EntriesEnd(file_);
    utf8_ = ReadsAsUtf8(file_, end);
    lines_.StopAt(end);
    qint64 count = 0;
    while (!lines_.AtEnd()) {
        const qint64 entryLine = lines_.LineNumber() + 1;
        if (!Read(line_) || !Read(firstName_))
            return Failure(Part::FirstName, entryLine);
        QByteArrayView name = line_.text;
        if (name.endsWith(NameMark))
            name.chop(1);
        message_.resize(0);
        AppendCut(message_, WithoutSurroundingSpaces(name));
        AppendCut(message_, ", ");
        AppendCut(message_, WithoutSurroundingSpaces(QByteArrayView(firstName_.text)));
        AppendCut(message_, "'s birthday.\r\n\r\n");
        if (!Read(line_))
            return Failure(Part::Telephone, entryLine);
        AppendCut(message_, "Phone #: ");
        AppendCut(message_, line_.text);
        AppendCut(message_, "\r\n\r\nAddress:\r\n");
        if (!Read(line_))
            return Failure(Part::Birthday, entryLine);
        // A record whose date is no date (or lies past year 9999) is read to its end and left out.
        const auto date = ReadDateOfAnsi(line_.text, today_, order);
        if (!Section())
            return Failure(Part::Address, entryLine);
        AppendCut(message_, "\r\n\r\nMisc:\r\n");
        if (!Section())
            return Failure(Part::Misc, entryLine);
        const auto dateText = date ? DateText(*date) : std::nullopt;
        if (!dateText)
            continue;
        // The record is built in place over the defaults: the import is one pass at disk speed.
        std::memcpy(record_.data(), dateText->constData(), DateLength);
        const QByteArrayView text = WithoutSurroundingSpaces(QByteArrayView(message_));
        char* field = record_.data() + DateLength;
        std::memcpy(field, text.data(), text.size());
        std::memset(field + text.size(), ' ', MessageLength - text.size());
        if (!written_.Append(record_))
            return FailWriting(dialogs_, into_);
        ++count;
    }
    if (lines_.Failed())
        return Failure(Part::FirstName, lines_.LineNumber() + 1);
    if (!written_.Finish() || !into_.Flush())
        return FailWriting(dialogs_, into_);
    return {ImportKind::AddressBook, count};
}

// Says what in the file could not be read, and where, so that the user can mend the file.
ImportResult AddressBookImport::Failure(Part part, qint64 entryLine) {
    const qint64 line = lines_.LineNumber();
    if (lines_.Failed())
        return Fail(dialogs_, file_.errorString() +
                                  QStringLiteral(" while reading line %1 of ").arg(line + 1) +
                                  path_);
    const QString head = path_ + QStringLiteral(" cannot be converted.") + CrLf;
    if (lines_.TooLong())
        return Fail(dialogs_, head + QStringLiteral("Line %1 is longer than %2 characters.")
                                         .arg(line + 1)
                                         .arg(MaxLineLength));
    const QString entry = QStringLiteral("the entry that begins on line %1").arg(entryLine);
    const QString mark = QStringLiteral(" without a line that holds only the mark \u00D8.");
    QString what;
    switch (part) {
    case Part::FirstName:
    case Part::Telephone:
    case Part::Birthday: {
        const char* names[] = {"first name", "telephone number", "birthday"};
        what = QStringLiteral("The text ends on line %1, inside ").arg(line) + entry +
               QStringLiteral(", before its ") + QLatin1String(names[static_cast<int>(part)]) +
               QStringLiteral(" line. An entry begins with four lines: name, first name, "
                              "telephone number and birthday.");
        break;
    }
    case Part::Address:
        what = QStringLiteral("The address of ") + entry +
               QStringLiteral(" runs to the end of the text on line %1").arg(line) + mark;
        break;
    case Part::Misc:
        what = QStringLiteral("The lines after the address of ") + entry +
               QStringLiteral(" run to the end of the text on line %1").arg(line) + mark;
        break;
    }
    return Fail(dialogs_, head + what);
}

// A vCard or iCalendar file, read as far as it is whole; one notice at the end says what came of
// it.
ImportResult ForeignImport(QFile& file, const QString& path, FileKind kind,
                           const EventRecord& defaults, QDate today, RecordFile& into,
                           DialogService& dialogs,
                           const std::function<void(const QString&)>& setCaption) {
    const bool cards = kind == FileKind::VCard;
    Caption(setCaption, QStringLiteral("Converting ") + path + QStringLiteral("..."));
    ForeignEventWriter writer(defaults, into);
    const ForeignReading reading =
        cards ? ReadCards(file, today, writer) : ReadCalendar(file, writer);
    if (!reading.written || !writer.Finish())
        return FailWriting(dialogs, into);
    QStringList notice = reading.notice;
    for (const QString& line : {CutTextLine(writer), LostTextLine(writer)})
        if (!line.isEmpty())
            notice.append(line);
    ConversionNotice(dialogs, path, QLatin1String(cards ? "vCard" : "iCalendar"),
                     CrLf + CrLf + notice.join(CrLf));
    return {cards ? ImportKind::VCard : ImportKind::ICalendar, writer.Count()};
}

} // namespace

ImportResult ImportEventFile(const QString& path, FileKind kind, const EventRecord& defaults,
                             QDate today, RecordFile& into, DialogService& dialogs,
                             const std::function<void(const QString&)>& setCaption) {
    // Whether the file can be read at all is asked before any notice: a file that cannot be
    // opened is no export, whatever its classification said.
    // The identity is taken before the first read, so a change made while the file is read
    // counts as a change since the open.
    const auto identified = [](ImportResult result, const std::optional<FileIdentity>& identity) {
        if (result.kind != ImportKind::Failed)
            result.identity = identity;
        return result;
    };
    if (kind == FileKind::Current || kind == FileKind::Older) {
        const bool current = kind == FileKind::Current;
        RecordFile source(current ? EventRecordSize : LegacyRecordSize);
        if (!source.Open(path, RecordFile::Mode::Read))
            return FailOpening(dialogs, source.ErrorText(), path);
        const auto identity = IdentityOfOpenFile(source.File());
        if (current) {
            Caption(setCaption, QStringLiteral("Opening ") + path + QStringLiteral("..."));
            return identified(CopyRecords(source, into, path, ImportKind::Copied, dialogs,
                                          [](QByteArrayView bytes) { return bytes; }),
                              identity);
        }
        ConversionNotice(dialogs, path, AppTitle().left(6) + QStringLiteral("2.01 or 3.0"));
        Caption(setCaption, QStringLiteral("Converting ") + path + QStringLiteral("..."));
        return identified(CopyRecords(source, into, path, ImportKind::Older, dialogs,
                                      [&defaults](QByteArrayView bytes) {
                                          const LegacyRecord old = LegacyRecord::FromBytes(bytes);
                                          EventRecord r;
                                          r.Date = old.Date;
                                          r.Message = old.Message;
                                          r.Warn = old.Warn;
                                          r.Activate = defaults.Activate;
                                          r.Enabled = old.Enabled;
                                          r.BackDated = old.BackDated;
                                          r.CleanUp = 0;
                                          return r.ToBytes();
                                      }),
                          identity);
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return FailOpening(dialogs, file.errorString(), path);
    const auto identity = IdentityOfOpenFile(file);
    if (kind == FileKind::VCard || kind == FileKind::ICalendar)
        return identified(
            ForeignImport(file, path, kind, defaults, today, into, dialogs, setCaption), identity);
    ConversionNotice(dialogs, path, FromAnsi(Texts().AddressBookName) + 'x',
                     defaults.Enabled == 0 ? SwitchedOffNotice() : QString());
    Caption(setCaption, QStringLiteral("Converting ") + path + QStringLiteral("..."));
    return identified(AddressBookImport(file, path, defaults, today, into, dialogs).Run(),
                      identity);
}

ImportResult OpenIntoWorkingCopy(const QString& path, const EventRecord& defaults, QDate today,
                                 RecordFile& into, DialogService& dialogs,
                                 const std::function<void(const QString&)>& setCaption) {
    if (!FileExists(path)) {
        dialogs.Message(ErrorBox(FileNotFoundText()));
        return {};
    }
    dialogs.SetPointer(Pointer::Busy);
    const ImportResult result =
        ImportEventFile(path, ClassifyForImport(path), defaults, today, into, dialogs, setCaption);
    dialogs.SetPointer(Pointer::Normal);
    return result;
}

QString ConvertedFileName(const QString& path) {
    for (qsizetype i = path.size() - 1; i >= 0; --i) {
        if (path[i] == '/' || path[i] == '\\')
            break;
        if (path[i] == '.') {
            // Names tell case apart here: "old.tms" must stay the file it is, not get a twin.
            if (path.mid(i + 1).compare(QLatin1String("tms"), Qt::CaseInsensitive) == 0)
                return path;
            return path.left(i + 1) + QStringLiteral("tms");
        }
    }
    return path;
}
