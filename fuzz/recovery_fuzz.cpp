// The reader of the editor's recovery notes, which whoever can write the data folder may forge:
// the check line is worked out here, as a forger would. Whatever the body, the reader refuses
// it or gives a state whose file is an absolute, clean path (or none) and that a note written
// from it gives back as it is.

#include "EditorRecovery.h"
#include "FuzzSupport.h"

#include <QCryptographicHash>
#include <QDir>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 4096)
        return 0;
    const QByteArray body(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QByteArray note =
        body + "Check=" + QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex() + '\n';
    for (const QByteArray& text : {body, note}) {
        const auto state = ReadRecoveryText(text);
        if (!state)
            continue;
        // The records' path is checked where they are taken (beside the note, or not at all).
        const QString known = state->known ? state->known->path : QString();
        for (const QString& path : {state->editorFile, known})
            FUZZ_CHECK(path.isEmpty() ||
                       (QDir::isAbsolutePath(path) && QDir::cleanPath(path) == path));
        FUZZ_CHECK(!state->records.isEmpty());
        FUZZ_CHECK(state->count >= 0 && state->shown >= 0 && state->shown <= state->count);
        // A note of the first form is written in the present one, knowing no file.
        RecoveryState written = *state;
        if (!written.known)
            written.known = RecoveryState::KnownFile{};
        const auto again = ReadRecoveryText(RecoveryText(written));
        FUZZ_CHECK(again.has_value() && *again == written);
    }
    return 0;
}
