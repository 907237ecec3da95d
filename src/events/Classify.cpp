#include "Classify.h"

#include "EventRecord.h"
#include "ForeignImport.h"
#include "HiddenTexts.h"
#include "TextLines.h"

namespace {

// An address-book export: records of four lines, lines up to a mark line, lines up to a second
// mark line, and nothing after the last record.
FileKind ClassifyLines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return FileKind::Unrecognized;
    // Only the marks matter; a line longer than MaxLineLength is no export's.
    TextLineReader lines(file, 0);
    TextLineReader::Line line;
    while (!lines.AtEnd()) {
        for (int i = 0; i < 4; ++i)
            if (!lines.ReadLine(line))
                return FileKind::Unrecognized;
        for (int mark = 0; mark < 2; ++mark) {
            for (;;) {
                if (!lines.ReadLine(line))
                    return FileKind::Unrecognized;
                if (line.isMark)
                    break;
            }
        }
    }
    return lines.Failed() ? FileKind::Unrecognized : FileKind::AddressBook;
}

// A vCard or iCalendar file: its first line that is not blank begins the card or calendar,
// letter case aside, after a UTF-8 byte-order mark if there is one; after a UTF-16 one, in
// that UTF-16.
FileKind ClassifyContentLines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return FileKind::Unrecognized;
    constexpr qint64 Looked = 64 * 1024; // blank lines before the first are few
    QByteArray head = file.read(Looked);
    if (head.startsWith("\xEF\xBB\xBF"))
        head.remove(0, 3);
    else if (const auto utf16 = Utf16OfMark(head))
        head = QString(QStringDecoder(*utf16).decode(QByteArrayView(head).sliced(2))).toUtf8();
    for (QByteArrayView rest(head); !rest.isEmpty();) {
        qsizetype end = rest.indexOf('\n');
        const QByteArrayView line = (end < 0 ? rest : rest.first(end)).trimmed();
        if (!line.isEmpty()) {
            if (line.compare("BEGIN:VCARD", Qt::CaseInsensitive) == 0)
                return FileKind::VCard;
            if (line.compare("BEGIN:VCALENDAR", Qt::CaseInsensitive) == 0)
                return FileKind::ICalendar;
            break;
        }
        if (end < 0)
            break;
        rest = rest.sliced(end + 1);
    }
    return FileKind::Unrecognized;
}

} // namespace

namespace {

// The kinds a file's first record or first line tells; Unrecognized for the rest.
FileKind ClassifyByHead(const QString& path) {
    {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            // Only Date and Message of record 1 matter, so an older file that holds just its
            // 1017-byte header is still recognised; anything shorter carries no signature.
            const QByteArray head = file.read(EventRecordSize);
            if (head.size() >= DateLength + MessageLength) {
                const QByteArray message =
                    TrimSpaces(QByteArrayView(head).sliced(DateLength, MessageLength));
                if (message == Texts().OlderSignature)
                    return FileKind::Older;
                if (message == Texts().FileSignature)
                    return FileKind::Current;
            }
        }
    }
    return ClassifyContentLines(path);
}

} // namespace

FileKind ClassifyEventFile(const QString& path) {
    if (const FileKind kind = ClassifyByHead(path); kind != FileKind::Unrecognized)
        return kind;
    return ClassifyLines(path);
}

FileKind ClassifyForImport(const QString& path) {
    return ClassifyByHead(path);
}
