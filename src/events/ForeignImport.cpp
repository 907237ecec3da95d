/*
 * Turns events found in a foreign calendar or address book into fixed-length event records, and
 * supplies the text reading and notice wording that goes with it. ContentLines cuts the input into
 * physical lines, keeping one read ahead so that it can join folded ones, and SplitContentLine
 * takes a logical line apart. ForeignEventWriter passes each message through StoredMessage,
 * patches one reused record buffer and appends it to the working copy. Along the way it tallies
 * cut and lossy messages, which CutTextLine and LostTextLine later word for the notice. Finish
 * must follow the last Add.
 */
#include "ForeignImport.h"

#include "CodePage.h"
#include "DateText.h"
#include "TextCuts.h"

#include <QIODevice>
#include <algorithm>
#include <cstring>

// The defaults become the byte template that each Add patches, so fields Add does not touch, such
// as BackDated and CleanUp, keep their default values in every record. Writing starts at record 2
// because record 1 is the header.
ForeignEventWriter::ForeignEventWriter(const EventRecord& defaults, RecordFile& into)
    : record_(defaults.ToBytes()), into_(into), written_(into, 2) {
    record_[EventRecordLayout::Enabled] = 1;
    record_[EventRecordLayout::Enabled + 1] = 0;
    std::memcpy(defaultWarn_, record_.constData() + EventRecordLayout::Warn, 2);
}

// An event without a storable date is skipped yet reported as success, so Count can be lower than
// the number of calls. False is kept for a failed write.
bool ForeignEventWriter::Add(const ForeignEvent& event) {
    const auto dateText = DateText(event.date);
    if (!dateText)
        return true; // no date a record can hold: the readers only give years 1 to 9999
    QString lost;
    bool cut = false;
    const QByteArray message = StoredMessage(event.message, &lost, &cut);
    if (cut)
        cut_.Add(event.name);
    if (!lost.isEmpty()) {
        if (lossy_ == 0)
            firstLost_ = lost;
        ++lossy_;
    }
    std::memcpy(record_.data(), dateText->constData(), DateLength);
    char* field = record_.data() + EventRecordLayout::Message;
    std::memcpy(field, message.constData(), message.size());
    // The buffer still holds the previous event's message, so the rest of the field must be
    // blanked. StoredMessage returns at most MessageLength bytes, which keeps this length from
    // going negative.
    std::memset(field + message.size(), ' ', MessageLength - message.size());
    // Low byte first, as the record format wants: 300 (0x012C) is stored as 2C 01.
    auto put16 = [this](qsizetype at, qint16 value) {
        record_[at] = static_cast<char>(value & 0xff);
        record_[at + 1] = static_cast<char>((static_cast<quint16>(value) >> 8) & 0xff);
    };
    put16(EventRecordLayout::Activate, event.activate);
    if (event.warn >= 0)
        put16(EventRecordLayout::Warn, event.warn);
    if (!written_.Append(record_))
        return false;
    // The next event starts from the defaults' warning again.
    std::memcpy(record_.data() + EventRecordLayout::Warn, defaultWarn_, 2);
    ++count_;
    return true;
}

// The record writer finishes before the file is flushed; if it fails, the flush is not tried.
bool ForeignEventWriter::Finish() {
    return written_.Finish() && into_.Flush();
}

// Line breaks are normalised before the length is measured, so the added CRs count against the
// field: "a\nb" takes four bytes. A CR LF pair is consumed as one break, and a lone CR also
// becomes one.
QByteArray StoredMessage(QStringView text, QString* lost, bool* cut) {
    QString lines;
    lines.reserve(text.size() + 16);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == '\r' || c == '\n') {
            lines += QStringLiteral("\r\n");
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            continue;
        }
        // Only the first missing character is kept. One outside the 16-bit range takes two QChars,
        // and both halves are copied so the notice can show it whole.
        if (lost && lost->isEmpty() && !InAnsi(c)) {
            *lost = c;
            if (c.isHighSurrogate() && i + 1 < text.size())
                *lost += text[i + 1];
        }
        lines += c;
    }
    QByteArray bytes = ToAnsi(lines);
    if (bytes.size() > MessageLength) {
        auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
        const QByteArrayView rest = QByteArrayView(bytes).sliced(MessageLength);
        // Losing nothing but blanks is not reported: 1003 bytes ending in three spaces are
        // shortened with cut left false.
        if (cut)
            *cut = !std::all_of(rest.begin(), rest.end(), blank);
        // The cut ends on the text before it, never on a CR without its LF or on blanks.
        bytes.truncate(MessageLength);
        while (!bytes.isEmpty() && blank(bytes.back()))
            bytes.chop(1);
    }
    return TrimSpaces(QByteArrayView(bytes));
}

// Names past the first three are only counted, so a large import costs no more memory here.
void FewNames::Add(const QString& name, const QString& after) {
    if (first_.size() < Shown)
        first_.append(QuotedName(name) + after);
    ++count_;
}

QString FewNames::Joined() const {
    QStringList parts = first_;
    if (count_ > first_.size())
        parts.append(QString::number(count_ - first_.size()) + QStringLiteral(" more"));
    return JoinedWithAnd(parts);
}

// Line breaks and runs of blanks shrink to single spaces first, so the name stays on one line and
// the limit applies to what is shown.
QString QuotedName(const QString& name) {
    constexpr qsizetype Longest = 40;
    QString shown = name.simplified();
    if (shown.isEmpty())
        return QStringLiteral("(no name)");
    if (shown.size() > Longest) {
        qsizetype at = Longest;
        // Steps back one place rather than leave half a surrogate pair at the end.
        if (shown[at - 1].isHighSurrogate())
            --at;
        shown = shown.left(at).trimmed() + QStringLiteral("...");
    }
    return '\'' + shown + '\'';
}

QString JoinedWithAnd(const QStringList& parts) {
    // value(0) gives an empty string for an empty list, where indexing would be out of range.
    if (parts.size() <= 1)
        return parts.value(0);
    return parts.first(parts.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") +
           parts.back();
}

// Three bytes are enough to tell either kind of mark. For UTF-16 the third byte is already text,
// so it goes to the decoder, which holds it until its other half arrives. The first line is then
// read ahead, as Next expects.
ContentLines::ContentLines(QIODevice& file) : file_(file) {
    static const QByteArray ByteOrderMark("\xEF\xBB\xBF");
    buffer_ = file_.read(ByteOrderMark.size());
    if (buffer_ == ByteOrderMark) {
        at_ = ByteOrderMark.size();
    } else if (const auto utf16 = Utf16OfMark(buffer_)) {
        // Read as UTF-8 from here on, so the lines and their values are taken as any other's.
        utf16_ = QStringDecoder(*utf16);
        buffer_ = QString(utf16_.decode(QByteArrayView(buffer_).sliced(2))).toUtf8();
    }
    ReadPhysical();
}

std::optional<QStringConverter::Encoding> Utf16OfMark(QByteArrayView head) {
    if (head.startsWith("\xFF\xFE"))
        return QStringConverter::Utf16LE;
    if (head.startsWith("\xFE\xFF"))
        return QStringConverter::Utf16BE;
    return std::nullopt;
}

QByteArray ContentLines::ReadPiece(qint64 size) {
    if (!utf16_.isValid())
        return file_.read(size);
    // A piece may end inside a character; the decoder keeps that part for the next.
    QByteArray text;
    // A piece may decode to nothing yet, for instance a single odd byte. Reading goes on, because
    // ReadPhysical takes an empty result for the end or a failure.
    while (text.isEmpty() && !file_.atEnd()) {
        const QByteArray more = file_.read(size);
        if (more.isEmpty())
            break;
        text = QString(utf16_.decode(more)).toUtf8();
    }
    return text;
}

// Loads the next line into next_. A failure is final: once failed_ is set, every later call
// returns false.
bool ContentLines::ReadPhysical() {
    haveNext_ = false;
    if (failed_)
        return false;
    // The file is read in large pieces and cut into lines here: a read of each line would cost
    // a buffer of its own.
    constexpr qint64 Piece = 256 * 1024;
    qsizetype end;
    while ((end = buffer_.indexOf('\n', at_)) < 0 && !file_.atEnd()) {
        // Checked before more is read, so input without line breaks cannot make the buffer grow
        // without limit.
        if (buffer_.size() - at_ > MaxContentLine) {
            tooLong_ = failed_ = true;
            return false;
        }
        buffer_.remove(0, at_);
        at_ = 0;
        const QByteArray more = ReadPiece(Piece);
        if (more.isEmpty()) {
            // Nothing read although the file is not at its end means a read error; otherwise the
            // remaining bytes form the last line.
            failed_ = !file_.atEnd();
            break;
        }
        buffer_.append(more);
    }
    if (failed_)
        return false;
    if (end < 0) {
        // After a last line without a line break, at_ stands one past the buffer's size, hence
        // ">=" and not "==".
        if (at_ >= buffer_.size())
            return false; // the end of the file
        end = buffer_.size();
    }
    qsizetype lineEnd = end;
    if (lineEnd > at_ && buffer_[lineEnd - 1] == '\r')
        --lineEnd;
    if (lineEnd - at_ > MaxContentLine) {
        tooLong_ = failed_ = true;
        return false;
    }
    next_ = buffer_.sliced(at_, lineEnd - at_);
    at_ = end + 1;
    ++nextNumber_;
    haveNext_ = true;
    return true;
}

// Hands out the line read ahead, then joins continuations until a line starts otherwise or is
// empty. If reading fails during that look ahead, the line gathered so far is still returned and
// the next call gives false, so callers should check Failed once Next returns false.
bool ContentLines::Next(QByteArray& line) {
    if (!haveNext_)
        return false;
    line.swap(next_);
    lineNumber_ = nextNumber_;
    while (ReadPhysical() && !next_.isEmpty() && (next_[0] == ' ' || next_[0] == '\t')) {
        if (line.size() + next_.size() > MaxContentLine) {
            tooLong_ = failed_ = true;
            haveNext_ = false;
            return false;
        }
        // Only the one folding blank is dropped: "SUMMARY:Din" and " ner" give "SUMMARY:Dinner".
        // Joining bytes also restores a UTF-8 character that the fold had split.
        line.append(QByteArrayView(next_).sliced(1));
    }
    return true;
}

// Leading blanks stay, and LineNumber still names the line where the logical line began.
bool ContentLines::AppendRaw(QByteArray& line) {
    if (!haveNext_)
        return false;
    line.append(next_);
    ReadPhysical();
    return true;
}

// Keys are compared exactly, so wanted must be upper case. The first match wins. An empty result
// may also be a parameter with an empty value; HasParameter tells the two apart.
QByteArray ContentLine::Parameter(QByteArrayView wanted) const {
    for (const auto& [key, text] : parameters) {
        if (key == wanted)
            return text;
        if (key.isEmpty() && text.compare(wanted, Qt::CaseInsensitive) == 0)
            return text;
    }
    return {};
}

bool ContentLine::HasParameter(QByteArrayView wanted) const {
    for (const auto& [key, text] : parameters)
        if (key == wanted || (key.isEmpty() && text.compare(wanted, Qt::CaseInsensitive) == 0))
            return true;
    return false;
}

// For example, item1.tel;type="a:b":5 gives group ITEM1, name TEL, parameter TYPE with a:b, and
// value 5. On false, out may be partly filled and should not be used.
bool SplitContentLine(const QByteArray& line, ContentLine& out) {
    out.parameters.clear();
    // The name ends at the first ";" or ":"; a "." before it ends the group.
    qsizetype at = 0;
    while (at < line.size() && line[at] != ';' && line[at] != ':')
        ++at;
    if (at == line.size())
        return false;
    QByteArrayView name = QByteArrayView(line).first(at);
    const qsizetype dot = name.lastIndexOf('.');
    out.group = dot >= 0 ? name.first(dot).toByteArray().toUpper() : QByteArray();
    out.name = (dot >= 0 ? name.sliced(dot + 1) : name).toByteArray().trimmed().toUpper();
    // Each pass starts on a ";" and stops at the next ";" or ":" outside quotes. Only the first
    // "=" separates key from value, so A=b=c gives b=c. A quote left open runs to the end of the
    // line and makes the split fail.
    while (line[at] == ';') {
        ++at;
        QByteArray key, value;
        bool inKey = true, quoted = false;
        for (; at < line.size(); ++at) {
            const char c = line[at];
            if (c == '"') {
                quoted = !quoted;
                continue;
            }
            if (!quoted && (c == ';' || c == ':'))
                break;
            if (inKey && !quoted && c == '=') {
                inKey = false;
                continue;
            }
            (inKey ? key : value).append(c);
        }
        if (at == line.size())
            return false;
        if (inKey) // vCard 2.1 writes a parameter's value alone: TEL;HOME;VOICE:
            out.parameters.append({QByteArray(), key.trimmed()});
        else
            out.parameters.append({key.trimmed().toUpper(), value});
    }
    out.value = line.sliced(at + 1);
    return true;
}

// The lead byte sets how many bytes follow and the smallest code that length may carry. That
// minimum rejects overlong forms: E0 80 80 decodes to 0, below 0x800. Surrogates, codes above
// 0x10FFFF and a sequence cut off at the end fail too; empty input passes.
bool IsUtf8(QByteArrayView bytes) {
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n;) {
        const unsigned char c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int more = 0;
        unsigned min = 0, code = 0;
        if (c >= 0xC2 && c <= 0xDF) {
            more = 1, min = 0x80, code = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            more = 2, min = 0x800, code = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            more = 3, min = 0x10000, code = c & 0x07;
        } else {
            return false;
        }
        if (i + more >= n)
            return false;
        for (int k = 1; k <= more; ++k) {
            if ((s[i + k] & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (s[i + k] & 0x3F);
        }
        if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += more + 1;
    }
    return true;
}

// The text in read is appended directly after the full stop, so it must bring its own leading
// space.
QString UnreadLineText(const ContentLines& lines, qint64 line, const QString& read) {
    const QString why =
        lines.TooLong()
            ? QStringLiteral("which is longer than %1 MiB").arg(MaxContentLine / (1024 * 1024))
            : QStringLiteral("which could not be read");
    return QStringLiteral("Reading stopped at line %1, ").arg(line) + why + '.' + read;
}

// Only exactly 1 takes the singular, so 0 reads "0 cards".
QString Counted(qint64 n, const char* one, const char* many) {
    return QString::number(n) + ' ' + QLatin1String(n == 1 ? one : many);
}

// Empty when nothing was cut, so the caller can leave the line out.
QString CutTextLine(const ForeignEventWriter& writer) {
    const FewNames& cut = writer.Cut();
    if (cut.Count() == 0)
        return {};
    return Counted(cut.Count(), "message", "messages") +
           QStringLiteral(" cut to the %1 characters an event holds: ").arg(MessageLength) +
           cut.Joined() + '.';
}

// The number counts events, not characters: an event with several unstorable characters counts
// once.
QString LostTextLine(const ForeignEventWriter& writer) {
    if (writer.LossyCount() == 0)
        return {};
    return Counted(writer.LossyCount(), "event holds", "events hold") +
           QStringLiteral(" characters that the Windows-1252 code page of event files cannot "
                          "hold (the first is \"") +
           writer.FirstLost() + QStringLiteral("\"); each of them is stored as \"?\".");
}
