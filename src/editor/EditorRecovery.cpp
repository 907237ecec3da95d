/*
 * Writes the editor's unsaved state as a checked text note, reads it back, and finds or clears up
 * the notes that ended runs left. RecoveryText and ReadRecoveryText are two halves of one format
 * and must change together: a fixed order of lines, with a checksum as the last. A RecoveryNote
 * comes from Begin, is rewritten by Keep and finishes through Remove or Leave. NextLeftRecovery
 * later takes such a note over and matches it against its records file before handing it out. The
 * note's file name ties a run's files together: the names of its records copy and working copies
 * derive from it.
 */
#include "EditorRecovery.h"

#include "EventRecord.h"
#include "FileIo.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QList>
#include <QRegularExpression>
#include <limits>

namespace {

// The first form kept no known file; it is still read.
const QByteArray FirstMagic = "Tamsl 4.00 editor recovery 1";
// The second form adds the lines Known, KnownId and KnownDigest. The reader chooses the layout by
// this first line, so a change of layout needs a new magic.
const QByteArray Magic = "Tamsl 4.00 editor recovery 2";
const QString NoteSuffix = QStringLiteral(".recovery");
const QString RecordsSuffix = QStringLiteral(".records");
constexpr qint64 LongestNote = 1024 * 1024;

// Hex keeps the line format intact: a message may hold line breaks, and a path may hold '=' or
// ',', but hex digits contain none of these. The text "é" becomes "c3a9".
QByteArray Hex(const QString& text) {
    return text.toUtf8().toHex();
}

std::optional<QString> FromHex(const QByteArray& hex) {
    if (hex.size() % 2 != 0)
        return std::nullopt;
    // Checked by hand because QByteArray::fromHex skips characters that are not hex digits instead
    // of failing. Upper case is refused too, since toHex writes lower case.
    for (char c : hex)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return std::nullopt;
    const QByteArray bytes = QByteArray::fromHex(hex);
    const QString text = QString::fromUtf8(bytes);
    // fromUtf8 puts U+FFFD in place of bytes it cannot decode, so encoding again reveals them: hex
    // "ff" comes back as the bytes ef bf bd.
    if (text.toUtf8() != bytes) // not valid UTF-8
        return std::nullopt;
    return text;
}

// A SHA-256 in lower-case hex, or none when the text is empty; nullopt outside: damaged.
std::optional<std::optional<QByteArray>> DigestFromHex(const QByteArray& hex) {
    if (hex.isEmpty())
        return std::optional<QByteArray>();
    // The 32 bytes of a SHA-256 make 64 digits.
    if (hex.size() != 64)
        return std::nullopt;
    for (char c : hex)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return std::nullopt;
    return std::optional<QByteArray>(QByteArray::fromHex(hex));
}

// Decimal digits only: no sign, no blanks.
std::optional<quint64> Unsigned(const QByteArray& text) {
    // The largest quint64, 18446744073709551615, has 20 digits. A larger number of 20 digits
    // passes here and is caught by ok below.
    if (text.isEmpty() || text.size() > 20)
        return std::nullopt;
    for (char c : text)
        if (c < '0' || c > '9')
            return std::nullopt;
    bool ok = false;
    const qulonglong value = text.toULongLong(&ok);
    return ok ? std::optional<quint64>(value) : std::nullopt;
}

// The limits are compared as unsigned, so low and high must not be negative. The check against
// high also ensures that the value fits the cast back to qint64.
std::optional<qint64> Number(const QByteArray& text, qint64 low, qint64 high) {
    const auto value = Unsigned(text);
    if (!value || *value < quint64(low) || *value > quint64(high))
        return std::nullopt;
    return qint64(*value);
}

// Decimal, with an optional minus sign (a file time may lie before 1970).
std::optional<qint64> Signed(const QByteArray& text) {
    // The sign comes off before Unsigned sees the text, so a lone "-" and "--5" both fail.
    const bool negative = text.startsWith('-');
    const auto value = Unsigned(negative ? text.mid(1) : text);
    if (!value || *value > quint64(std::numeric_limits<qint64>::max()))
        return std::nullopt;
    return negative ? -qint64(*value) : qint64(*value);
}

std::optional<bool> Flag(const QByteArray& text) {
    if (text == "0")
        return false;
    if (text == "1")
        return true;
    return std::nullopt;
}

QByteArray Checksum(QByteArrayView body) {
    return QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex();
}

QByteArray Line(const char* key, const QByteArray& value) {
    return QByteArray(key) + '=' + value + '\n';
}

// Five numbers in the order in which IdentityFromText reads them. An unknown identity is the empty
// text, which a known one can never produce.
QByteArray IdentityText(const std::optional<FileIdentity>& id) {
    if (!id)
        return {};
    return QByteArray::number(id->device) + ',' + QByteArray::number(id->inode) + ',' +
           QByteArray::number(id->size) + ',' + QByteArray::number(id->modifiedNs) + ',' +
           QByteArray::number(id->changedNs);
}

// nullopt inside: none was known; nullopt outside: damaged.
std::optional<std::optional<FileIdentity>> IdentityFromText(const QByteArray& text) {
    if (text.isEmpty())
        return std::optional<FileIdentity>();
    const QList<QByteArray> parts = text.split(',');
    if (parts.size() != 5)
        return std::nullopt;
    const auto device = Unsigned(parts[0]);
    const auto inode = Unsigned(parts[1]);
    const auto size = Number(parts[2], 0, std::numeric_limits<qint64>::max());
    const auto modified = Signed(parts[3]);
    const auto changed = Signed(parts[4]);
    if (!device || !inode || !size || !modified || !changed)
        return std::nullopt;
    return std::optional<FileIdentity>(FileIdentity{*device, *inode, *size, *modified, *changed});
}

// A path the editor may have had open: absolute and clean, or none; nothing in it that would
// show otherwise than it is in the restore question.
bool IsEditorPath(const QString& path) {
    if (path.isEmpty())
        return true;
    if (!QDir::isAbsolutePath(path) || QDir::cleanPath(path) != path)
        return false;
    // Format characters include the direction overrides: U+202E, for one, makes the text after it
    // display from right to left.
    for (QChar c : path)
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            return false;
    return true;
}

// The copy of the records that is kept beside a note.
QString RecordsPathOf(const QString& notePath) {
    return notePath.chopped(NoteSuffix.size()) + RecordsSuffix;
}

// For a note named editor-4242-1.recovery this is "editor-4242-1~tm". The '~' ends the number, so
// the prefix of note 1 does not fit the files of note 12.
QString WorkingCopyPrefixOf(const QString& notePath) {
    return QFileInfo(notePath).fileName().chopped(NoteSuffix.size()) + QStringLiteral("~tm");
}

// A working copy that the note's run made beside it.
bool IsWorkingCopyOf(const QString& name, const QString& notePath) {
    // One to four upper-case hex digits must follow the prefix: editor-4242-1~tm1A.TMP matches,
    // editor-4242-1~tm1a.TMP does not.
    const QRegularExpression own(QLatin1Char('^') +
                                 QRegularExpression::escape(WorkingCopyPrefixOf(notePath)) +
                                 QStringLiteral("[0-9A-F]{1,4}\\.TMP$"));
    return own.match(name).hasMatch();
}

// Removes what the ended run of a note left beside it: its copy of the records and its
// working copies (one being filled when it ended, too), where they are files of ours.
void RemoveFilesOfRun(const QString& notePath) {
    const QFileInfo note(notePath);
    QStringList paths{RecordsPathOf(notePath)};
    // The wildcard is only a first sieve; IsWorkingCopyOf decides on each name.
    const QStringList names = QDir(note.path())
                                  .entryList({WorkingCopyPrefixOf(notePath) + QLatin1Char('*')},
                                             QDir::Files | QDir::System);
    for (const QString& name : names)
        if (IsWorkingCopyOf(name, notePath))
            paths << note.path() + QLatin1Char('/') + name;
    // A file that cannot be taken over, or whose mode is not 0600, stays where it is.
    for (const QString& path : paths)
        if (const auto file = HeldFile::TakeOver(path); file && file->Permissions() == 0600)
            file->Remove();
}

// The records a note may name: the working copy its run made beside it, or the copy of the
// records it left there; never a file elsewhere.
bool MayHoldRecords(const QString& records, const QString& notePath) {
    // A clean absolute path has no ".." left in it, so comparing its folder part with the note's
    // is enough to refuse a name that leads elsewhere.
    if (!QDir::isAbsolutePath(records) || QDir::cleanPath(records) != records)
        return false;
    const QFileInfo info(records);
    return info.path() == QFileInfo(notePath).path() &&
           (records == RecordsPathOf(notePath) || IsWorkingCopyOf(info.fileName(), notePath));
}

bool RecordsAreWhole(HeldFile& records, const RecoveryState& state) {
    // Device and inode must match, so another file put under the same name is refused. Record 1 is
    // the header, hence count + 1: a count of 2 needs at least 3 * 1019 = 3057 bytes, and a longer
    // file passes. The cast comes first so that the product is computed in 64 bits.
    if (records.Id() != state.recordsId || records.Permissions() != 0600 ||
        records.Size() < (qint64(state.count) + 1) * EventRecordSize)
        return false;
    QByteArray header(EventRecordSize, Qt::Uninitialized);
    return ReadAt(records.File(), 0, header.data(), EventRecordSize) &&
           header == HeaderRecord().ToBytes();
}

} // namespace

QByteArray RecoveryText(const RecoveryState& state) {
    QByteArray text = Magic + '\n';
    text += Line("File", Hex(state.editorFile));
    text += Line("Converted", state.converted ? "1" : "0");
    text += Line("Count", QByteArray::number(state.count));
    text += Line("Unsaved", state.unsaved ? "1" : "0");
    text += Line("Records", Hex(state.records));
    text += Line("Device", QByteArray::number(state.recordsId.device));
    text += Line("Inode", QByteArray::number(state.recordsId.inode));
    text += Line("Shown", QByteArray::number(state.shown));
    // Without a known file the three lines are still written, with empty values, because the
    // reader expects a fixed number of lines. They read back as a KnownFile with an empty path,
    // not as nullopt.
    const RecoveryState::KnownFile known = state.known.value_or(RecoveryState::KnownFile{});
    text += Line("Known", Hex(known.path));
    text += Line("KnownId", IdentityText(known.identity));
    text += Line("KnownDigest", known.digest.value_or(QByteArray()).toHex());
    // These three lines are left out when there are no field values to keep. The reader tells the
    // cases apart by the number of lines, 13 without them and 16 with them.
    if (const auto& f = state.fields) {
        text += Line("Date", Hex(f->date));
        text += Line("Message", Hex(f->message));
        text += Line("Fields", QByteArray::number(f->activate) + ',' + (f->enabled ? "1" : "0") +
                                   ',' + (f->backDated ? "1" : "0") + ',' +
                                   (f->cleanUp ? "1" : "0") + ',' + QByteArray::number(f->warn));
    }
    // The sum covers the text so far, from the magic to the newline just before "Check".
    return text + Line("Check", Checksum(text));
}

std::optional<RecoveryState> ReadRecoveryText(QByteArrayView text) {
    if (!text.endsWith('\n'))
        return std::nullopt;
    // The closing newline is cut off first; otherwise split would give an empty last item where
    // the check line is expected.
    const QList<QByteArray> lines = text.chopped(1).toByteArray().split('\n');
    const bool first = lines.first() == FirstMagic;
    if (!first && lines.first() != Magic)
        return std::nullopt;
    // The first form lacks the three lines of the known file.
    const qsizetype knownLines = first ? 0 : 3;
    // The first form has 10 lines, or 13 with the field values; the second has 13 or 16. As 13
    // fits both, the magic has to be known before the count means anything.
    if (lines.size() != 10 + knownLines && lines.size() != 13 + knownLines)
        return std::nullopt;
    const QByteArray checkLine = lines.last();
    // The 1 is the closing newline. The body keeps the newline before the check line, as it did
    // when RecoveryText computed the sum.
    const qsizetype bodyLength = text.size() - checkLine.size() - 1;
    if (checkLine != "Check=" + Checksum(text.first(bodyLength)))
        return std::nullopt;
    // Each line is its key and value, in this order.
    QList<const char*> keys{"File",    "Converted", "Count", "Unsaved",
                            "Records", "Device",    "Inode", "Shown"};
    if (!first)
        keys << "Known"
             << "KnownId"
             << "KnownDigest";
    keys << "Date"
         << "Message"
         << "Fields";
    QList<QByteArray> values;
    // Skips the magic and the check line. The count of lines tested above keeps i - 1 within keys;
    // without field values the last three keys go unused.
    for (qsizetype i = 1; i + 1 < lines.size(); ++i) {
        const QByteArray prefix = QByteArray(keys[i - 1]) + '=';
        if (!lines[i].startsWith(prefix))
            return std::nullopt;
        values << lines[i].mid(prefix.size());
    }
    RecoveryState state;
    const auto file = FromHex(values[0]);
    const auto converted = Flag(values[1]);
    // One below the largest qint32, so that count + 1, the number of records with the header,
    // still fits that type.
    const auto count = Number(values[2], 0, std::numeric_limits<qint32>::max() - 1);
    const auto unsaved = Flag(values[3]);
    const auto records = FromHex(values[4]);
    const auto device = Unsigned(values[5]);
    const auto inode = Unsigned(values[6]);
    if (!file || !IsEditorPath(*file) || !converted || !count || !unsaved || !records ||
        records->isEmpty() || !device || !inode)
        return std::nullopt;
    // Read only after count has passed its check, because count is the upper limit.
    const auto shown = Number(values[7], 0, *count);
    if (!shown)
        return std::nullopt;
    state.editorFile = *file;
    state.converted = *converted;
    state.count = qint32(*count);
    state.unsaved = *unsaved;
    state.records = *records;
    state.recordsId = {*device, *inode};
    state.shown = qint32(*shown);
    if (!first) {
        const auto knownPath = FromHex(values[8]);
        const auto identity = IdentityFromText(values[9]);
        const auto digest = DigestFromHex(values[10]);
        if (!knownPath || !IsEditorPath(*knownPath) || !identity || !digest)
            return std::nullopt;
        state.known = RecoveryState::KnownFile{*knownPath, *identity, *digest};
        // With the known file taken out, the field values start at index 8 in both forms.
        values.remove(8, 3);
    }
    if (values.size() == 8)
        return state;
    const auto date = FromHex(values[8]);
    const auto message = FromHex(values[9]);
    const QList<QByteArray> numbers = values[10].split(',');
    if (!date || !message || message->size() > MessageLength || date->size() > 32767 ||
        numbers.size() != 5)
        return std::nullopt;
    // A value out of range makes the whole note unreadable; it is not clipped to the nearest
    // allowed one.
    const auto activate = Number(numbers[0], 0, Once);
    const auto enabled = Flag(numbers[1]);
    const auto backDated = Flag(numbers[2]);
    const auto cleanUp = Flag(numbers[3]);
    const auto warn = Number(numbers[4], 0, MaxWarn);
    if (!activate || !enabled || !backDated || !cleanUp || !warn)
        return std::nullopt;
    state.fields =
        EditorFields{*date, *message, int(*activate), *enabled, *backDated, *cleanUp, int(*warn)};
    return state;
}

std::unique_ptr<RecoveryNote> RecoveryNote::Begin(const QString& folder) {
    if (folder.isEmpty())
        return nullptr;
    // The folder must end with a separator, since the name is joined straight onto it. Process
    // 4242 gets editor-4242-1.recovery first.
    const QString stem = folder + QStringLiteral("editor-") +
                         QString::number(QCoreApplication::applicationPid()) + QLatin1Char('-');
    // A number whose file cannot be created is passed over, and after 16 failures there is no
    // note.
    for (int n = 1; n <= 16; ++n) {
        if (auto file = HeldFile::Create(stem + QString::number(n) + NoteSuffix))
            return std::unique_ptr<RecoveryNote>(new RecoveryNote(std::move(file)));
    }
    return nullptr;
}

// Compares the finished text with the last one written, so a call with an unchanged state costs no
// write. After Remove or Leave it does nothing.
void RecoveryNote::Keep(const RecoveryState& state) {
    const QByteArray text = RecoveryText(state);
    if (!file_ || text == written_)
        return;
    // A note that could not be written is damaged, and the next run removes it.
    if (file_->Rewrite(text))
        written_ = text;
}

QString RecoveryNote::RecordsPath() const {
    return file_ ? RecordsPathOf(file_->Path()) : QString();
}

QString RecoveryNote::WorkingCopyPrefix() const {
    return file_ ? WorkingCopyPrefixOf(file_->Path()) : QString();
}

// Deletes the note alone; a records copy or working copies beside it are not touched here.
void RecoveryNote::Remove() {
    if (file_)
        file_->Remove();
    file_.reset();
}

// The flush must come before the reset, which gives up the open file. The note stays in the folder
// for NextLeftRecovery.
void RecoveryNote::Leave() {
    if (file_)
        FlushToDisk(file_->File());
    file_.reset();
}

// The note goes last: if the run ends halfway, it is still there to lead a later start to the
// remaining files. Its path is also what RemoveFilesOfRun works from.
void LeftRecovery::Discard() {
    if (records)
        records->Remove();
    if (note) {
        RemoveFilesOfRun(note->Path());
        note->Remove();
    }
    records.reset();
    note.reset();
}

std::optional<LeftRecovery> NextLeftRecovery(const QString& folder) {
    if (folder.isEmpty())
        return std::nullopt;
    // QDir::Time sorts the newest first. The search stops at the first usable note, so older ones
    // wait for a later call.
    const QStringList names = QDir(folder).entryList({QStringLiteral("editor-*") + NoteSuffix},
                                                     QDir::Files | QDir::System, QDir::Time);
    for (const QString& name : names) {
        LeftRecovery found;
        found.note = HeldFile::TakeOver(folder + name);
        // A live run's, or not a file of ours: this program makes its notes 0600.
        if (!found.note || found.note->Permissions() != 0600)
            continue;
        const auto text = found.note->ReadAll(LongestNote);
        const auto state = text ? ReadRecoveryText(*text) : std::nullopt;
        bool usable = false;
        // The path is judged before anything is opened, so a file that the note names elsewhere is
        // not even taken over.
        if (state && MayHoldRecords(state->records, found.note->Path())) {
            found.state = *state;
            found.records = HeldFile::TakeOver(state->records);
            usable = found.records && RecordsAreWhole(*found.records, *state);
        }
        if (!usable) // records that are not what the note says are left alone
            found.records.reset();
        // Even with records reset, Discard removes the ended run's own files beside the note,
        // found by name and mode. A readable note without unsaved changes ends here too.
        if (!usable || !found.state.unsaved) {
            found.Discard();
            continue;
        }
        found.ended = found.records->LastModified();
        return found;
    }
    return std::nullopt;
}

// Works in runs of 256 records at the same offsets in both files: 600 records go as 256, 256 and
// 88. A count of 0 copies nothing and succeeds. After a failure the runs already written stay in
// the target.
bool CopyRecords(QFileDevice& from, QFileDevice& to, qint64 records, QString* error) {
    constexpr qint64 Run = 256;
    QByteArray run(Run * EventRecordSize, Qt::Uninitialized);
    for (qint64 first = 0; first < records; first += Run) {
        const qint64 bytes = qMin(Run, records - first) * EventRecordSize;
        const qint64 offset = first * EventRecordSize;
        if (!ReadAt(from, offset, run.data(), bytes, error) ||
            !WriteAt(to, offset, run.constData(), bytes, error))
            return false;
    }
    return true;
}

// Reads the notes without taking them over, which is how those of live runs are included. Notes
// that are too long or do not parse add nothing, and the paths are not checked for existence.
QStringList RecordsNamedByNotes(const QString& folder) {
    QStringList records;
    if (folder.isEmpty())
        return records;
    const QStringList names = QDir(folder).entryList({QStringLiteral("editor-*") + NoteSuffix},
                                                     QDir::Files | QDir::System);
    for (const QString& name : names) {
        QFile note;
        if (!OpenRegularFileForReading(note, folder + name) || note.size() > LongestNote)
            continue;
        if (const auto state = ReadRecoveryText(note.read(LongestNote)))
            records << state->records;
    }
    return records;
}
