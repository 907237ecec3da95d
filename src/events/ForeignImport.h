#pragma once

#include "EventRecord.h"
#include "RecordFile.h"
#include "RecordRuns.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringDecoder>
#include <QStringList>
#include <optional>

class QIODevice;

// What the readers of today's address books and calendars (vCard, iCalendar) share: the events
// they find, written into the working copy one at a time, and the lines of the notice that says
// what became of the file.

// One event as a foreign file gives it; what it does not say comes from the defaults.
struct ForeignEvent {
    QDate date;
    qint16 activate = Once;
    qint16 warn = -1; // -1: the defaults' warning
    QString message;  // lines broken by "\n" or "\r\n"
    QString name;     // what a notice calls it: its summary, "Birthday of Anna Smith"
};

// The events a notice names: the first few, in the order met, and how many there were.
class FewNames {
public:
    // after follows the quoted name: " (weekly on Tuesday)".
    void Add(const QString& name, const QString& after = {});
    qint64 Count() const { return count_; }
    // 'A', 'B' and 'C', or 'A', 'B', 'C' and 2 more: each name quoted, a long one cut.
    QString Joined() const;

private:
    static constexpr int Shown = 3;
    QStringList first_;
    qint64 count_ = 0;
};

// 'name', cut to a length a notice can show.
QString QuotedName(const QString& name);
// "A", "A and B", "A, B and C".
QString JoinedWithAnd(const QStringList& parts);

// Writes foreign events to records 2, 3, ... of a working copy over the defaults, Enabled on:
// they come with their dates, so they are meant to be announced.
class ForeignEventWriter {
public:
    ForeignEventWriter(const EventRecord& defaults, RecordFile& into);

    // false when the working copy could not be written (its ErrorText says why).
    bool Add(const ForeignEvent& event);
    bool Finish();

    qint64 Count() const { return count_; }
    // The events whose text held characters the code page has not, and the first of those.
    qint64 LossyCount() const { return lossy_; }
    const QString& FirstLost() const { return firstLost_; }
    // The events whose message was longer than the field and was cut.
    const FewNames& Cut() const { return cut_; }

private:
    QByteArray record_;
    char defaultWarn_[2];
    RecordFile& into_;
    RecordRunWriter written_;
    qint64 count_ = 0;
    qint64 lossy_ = 0;
    QString firstLost_;
    FewNames cut_;
};

// The message text as it is stored: line breaks as CR LF, each character one byte of the code
// page, cut to the field and trimmed of spaces. lost receives the first character the code page
// has not (stored as "?"), when there is one. A text longer than the field is cut at a whole
// line break (never between its CR and LF), without the blanks before the cut, and cut is set.
QByteArray StoredMessage(QStringView text, QString* lost, bool* cut = nullptr);

// The lines of a vCard or iCalendar file (RFC 6350 and 5545 share their form): CR LF or LF ends
// a line, a line that starts with a space or a tab continues the one before (unfolding), and a
// UTF-8 byte-order mark at the start is no text. A file that begins with a UTF-16 byte-order mark
// (as some address books save) is read as that UTF-16 and handed out as UTF-8.
class ContentLines {
public:
    explicit ContentLines(QIODevice& file);

    // The next logical line without its ending; false at the end of the file or when it could
    // not be read (Failed).
    bool Next(QByteArray& line);
    // Appends the next physical line as it is, unfolding aside: a quoted-printable value of
    // vCard 2.1 goes on after a "=" at the end of a line. false at the end.
    bool AppendRaw(QByteArray& line);
    // The number of the physical line the last logical line began on, counted from 1.
    qint64 LineNumber() const { return lineNumber_; }
    bool Failed() const { return failed_; }
    bool TooLong() const { return tooLong_; }

private:
    bool ReadPhysical();
    QByteArray ReadPiece(qint64 size);

    QIODevice& file_;
    QStringDecoder utf16_; // valid for a UTF-16 file, whose text is read as UTF-8
    QByteArray buffer_;    // read from the file, not yet cut into lines from at_ on
    qsizetype at_ = 0;
    QByteArray next_;
    bool haveNext_ = false;
    bool failed_ = false;
    bool tooLong_ = false;
    qint64 nextNumber_ = 0; // the number of next_
    qint64 lineNumber_ = 0;
};

// The UTF-16 that a file beginning with head is written in, by its byte-order mark.
std::optional<QStringConverter::Encoding> Utf16OfMark(QByteArrayView head);

// The longest logical line read: far more than any card's photo; a longer one is no such file.
inline constexpr qsizetype MaxContentLine = 16 * 1024 * 1024;

// A content line taken apart: [group "."] name *(";" parameter) ":" value. Names and parameter
// names are upper case; parameter values are as written, quotes removed.
struct ContentLine {
    QByteArray group;
    QByteArray name;
    QList<std::pair<QByteArray, QByteArray>> parameters; // a bare 2.1 parameter has name ""
    QByteArray value;

    // The value of parameter name, or of a bare parameter that equals it; empty if none.
    QByteArray Parameter(QByteArrayView name) const;
    bool HasParameter(QByteArrayView name) const;
};
// false when the line has no ":".
bool SplitContentLine(const QByteArray& line, ContentLine& out);

// Whether bytes are UTF-8 throughout.
bool IsUtf8(QByteArrayView bytes);

// The notice's line for lines that could not be read on (one too long, or a failed read): where
// reading stopped and why, then read (what was read before it).
QString UnreadLineText(const ContentLines& lines, qint64 line, const QString& read);

// "1 card" or "3 cards".
QString Counted(qint64 n, const char* one, const char* many);

// The closing notice's last lines, when text was lost to the code page or cut to the field.
QString LostTextLine(const ForeignEventWriter& writer);
QString CutTextLine(const ForeignEventWriter& writer);
