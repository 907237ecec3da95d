#include "Classify.h"

#include "EventRecord.h"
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
    while (!lines.AtEnd()) {
        for (int i = 0; i < 4; ++i)
            if (!lines.ReadLine())
                return FileKind::Unrecognized;
        for (int mark = 0; mark < 2; ++mark) {
            for (;;) {
                const auto line = lines.ReadLine();
                if (!line)
                    return FileKind::Unrecognized;
                if (line->isMark)
                    break;
            }
        }
    }
    return lines.Failed() ? FileKind::Unrecognized : FileKind::AddressBook;
}

} // namespace

FileKind ClassifyEventFile(const QString& path) {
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
    return ClassifyLines(path);
}
