/*
 * Decides when to look at the loaded file again and whether to ask about updating it, by comparing
 * its present stamp with the one from its load.
 */
#include "ChangedFileCheck.h"

#include "FileIo.h"

std::optional<MessageBoxRequest> ChangedFileQuestion(const QString& file,
                                                     const QString& loadStamp) {
    if (loadStamp.isEmpty() || file.isEmpty())
        return std::nullopt;
    const QString stamp = FileStamp(file);
    if (stamp.isEmpty() || stamp == loadStamp)
        return std::nullopt;
    return MessageBoxRequest{QStringLiteral("Contents of ") + file +
                                 QStringLiteral(" have changed. Update now?"),
                             MsgButtons::YesNo,
                             MsgIcon::Question,
                             {},
                             0};
}

bool FocusReturns::MovedTo(Focus to) {
    if (to != Focus::ThisWindow) {
        last_ = to;
        return false;
    }
    // Only the last stop counts: ProgramWindow then ThisWindow gives true, but ProgramWindow, Box,
    // ThisWindow gives false, unless this is the first activation.
    const bool check = !activatedBefore_ || last_ == Focus::ProgramWindow;
    activatedBefore_ = true;
    last_ = Focus::ThisWindow;
    return check;
}
