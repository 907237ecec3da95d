#include "Import.h"

#include "CodePage.h"
#include "DateReader.h"
#include "DateText.h"
#include "DialogService.h"
#include "HiddenTexts.h"
#include "OsFiles.h"
#include "TextLines.h"

#include <QFile>
#include <cstring>

namespace {

const QString CrLf = QStringLiteral("\r\n");
constexpr char NameMark = static_cast<char>(0xF8);

QString EditorTitle() {
    return AppTitle() + QStringLiteral(" Editor");
}

// The notice before a conversion; the user can only acknowledge it.
void ConversionNotice(DialogService& dialogs, const QString& path, const QString& format) {
    dialogs.Message({path + QStringLiteral(" is of ") + format + QStringLiteral(" format.") + CrLf +
                         QStringLiteral("It will be converted to ") + AppTitle() +
                         QStringLiteral(" format when saved."),
                     MsgButtons::Ok, MsgIcon::None, EditorTitle(), 0});
}

void Caption(const std::function<void(const QString&)>& setCaption, const QString& caption) {
    if (setCaption)
        setCaption(caption);
}

ImportResult Fail(DialogService& dialogs, const QString& text) {
    dialogs.SetPointer(Pointer::Normal);
    dialogs.Message({text, MsgButtons::Ok, MsgIcon::Critical, AppTitle(), 0});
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
    for (qint64 r = 2; r <= n; ++r) {
        const auto bytes = source.Read(r);
        if (!bytes)
            return FailOpening(dialogs, source.ErrorText(), path);
        if (!into.Write(r, convert(*bytes)))
            return FailWriting(dialogs, into);
    }
    if (!into.Flush())
        return FailWriting(dialogs, into);
    return {kind, n - 1};
}

// Appends part to a message text, which only ever keeps its first MessageLength characters.
void AppendCut(QByteArray& text, QByteArrayView part) {
    if (text.size() < MessageLength)
        text.append(part.first(qMin<qsizetype>(part.size(), MessageLength - text.size())));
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
    bool Section();
    ImportResult Failure();

    QFile& file_;
    TextLineReader lines_;
    const QString& path_;
    // One record's lines, message and bytes, their memory used again for the next record.
    TextLineReader::Line line_, firstName_;
    QByteArray message_;
    QByteArray record_; // its five numbers are the defaults
    const QDate today_;
    RecordFile& into_;
    DialogService& dialogs_;
};

// The lines up to a mark line; those that hold more than spaces go into the message.
bool AddressBookImport::Section() {
    for (;;) {
        if (!lines_.ReadLine(line_))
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
    qint64 count = 0;
    while (!lines_.AtEnd()) {
        if (!lines_.ReadLine(line_) || !lines_.ReadLine(firstName_))
            return Failure();
        QByteArrayView name = line_.text;
        if (name.endsWith(NameMark))
            name.chop(1);
        message_.resize(0);
        AppendCut(message_, WithoutSurroundingSpaces(name));
        AppendCut(message_, ", ");
        AppendCut(message_, WithoutSurroundingSpaces(QByteArrayView(firstName_.text)));
        AppendCut(message_, "'s birthday.\r\n\r\n");
        if (!lines_.ReadLine(line_))
            return Failure();
        AppendCut(message_, "Phone #: ");
        AppendCut(message_, line_.text);
        AppendCut(message_, "\r\n\r\nAddress:\r\n");
        if (!lines_.ReadLine(line_))
            return Failure();
        // A record whose date is no date (or lies past year 9999) is read to its end and left out.
        const auto date = ReadDateOfAnsi(line_.text, today_, order);
        if (!Section())
            return Failure();
        AppendCut(message_, "\r\n\r\nMisc:\r\n");
        if (!Section())
            return Failure();
        const auto dateText = date ? DateText(*date) : std::nullopt;
        if (!dateText)
            continue;
        // The record is built in place over the defaults: the import is one pass at disk speed.
        std::memcpy(record_.data(), dateText->constData(), DateLength);
        const QByteArrayView text = WithoutSurroundingSpaces(QByteArrayView(message_));
        char* field = record_.data() + DateLength;
        std::memcpy(field, text.data(), text.size());
        std::memset(field + text.size(), ' ', MessageLength - text.size());
        if (!into_.Write(count + 2, record_))
            return FailWriting(dialogs_, into_);
        ++count;
    }
    if (lines_.Failed())
        return Failure();
    if (!into_.Flush())
        return FailWriting(dialogs_, into_);
    return {ImportKind::AddressBook, count};
}

ImportResult AddressBookImport::Failure() {
    if (lines_.TooLong())
        return Fail(
            dialogs_,
            QStringLiteral("A line longer than %1 characters while opening ").arg(MaxLineLength) +
                path_);
    const QString error =
        lines_.Failed() ? file_.errorString() : QStringLiteral("Input past end of file");
    return Fail(dialogs_, error + QStringLiteral(" while attempting to create temporary file.") +
                              CrLf + QStringLiteral("Please restart ") + AppTitle());
}

} // namespace

ImportResult ImportEventFile(const QString& path, FileKind kind, const EventRecord& defaults,
                             QDate today, RecordFile& into, DialogService& dialogs,
                             const std::function<void(const QString&)>& setCaption) {
    // Whether the file can be read at all is asked before any notice: a file that cannot be
    // opened is no export, whatever its classification said.
    if (kind == FileKind::Current || kind == FileKind::Older) {
        const bool current = kind == FileKind::Current;
        RecordFile source(current ? EventRecordSize : LegacyRecordSize);
        if (!source.Open(path, RecordFile::Mode::Read))
            return FailOpening(dialogs, source.ErrorText(), path);
        if (current) {
            Caption(setCaption, QStringLiteral("Opening ") + path + QStringLiteral("..."));
            return CopyRecords(source, into, path, ImportKind::Copied, dialogs,
                               [](const QByteArray& bytes) { return bytes; });
        }
        ConversionNotice(dialogs, path, AppTitle().left(6) + QStringLiteral("2.01 or 3.0"));
        Caption(setCaption, QStringLiteral("Converting ") + path + QStringLiteral("..."));
        return CopyRecords(source, into, path, ImportKind::Older, dialogs,
                           [&defaults](const QByteArray& bytes) {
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
                           });
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return FailOpening(dialogs, file.errorString(), path);
    ConversionNotice(dialogs, path, FromAnsi(Texts().AddressBookName) + 'x');
    Caption(setCaption, QStringLiteral("Converting ") + path + QStringLiteral("..."));
    return AddressBookImport(file, path, defaults, today, into, dialogs).Run();
}

ImportResult OpenIntoWorkingCopy(const QString& path, const EventRecord& defaults, QDate today,
                                 RecordFile& into, DialogService& dialogs,
                                 const std::function<void(const QString&)>& setCaption) {
    if (!FileExists(path)) {
        dialogs.Message({FileNotFoundText(), MsgButtons::Ok, MsgIcon::Critical, AppTitle(), 0});
        return {};
    }
    dialogs.SetPointer(Pointer::Busy);
    const ImportResult result =
        ImportEventFile(path, ClassifyEventFile(path), defaults, today, into, dialogs, setCaption);
    dialogs.SetPointer(Pointer::Normal);
    return result;
}

QString ConvertedFileName(const QString& path) {
    for (qsizetype i = path.size() - 1; i >= 0; --i) {
        if (path[i] == '/' || path[i] == '\\')
            break;
        if (path[i] == '.')
            return path.left(i + 1) + QStringLiteral("TMS");
    }
    return path;
}
