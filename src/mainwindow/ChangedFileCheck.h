#pragma once

#include "DialogService.h"

#include <QString>
#include <optional>

// The question the changed-file check asks about the loaded file, or nullopt when there is
// nothing to ask: no file loaded, a file that is gone (it has no contents to update; the list
// stays as it is), or one whose stamp is still the one read at its load.
std::optional<MessageBoxRequest> ChangedFileQuestion(const QString& file, const QString& loadStamp);

// Follows where the focus goes, so that the changed-file check runs at the window's first
// showing and at every return from another window of the program, but not at a return from one
// of the window's own boxes (the check's own question among them) or from another application.
class FocusReturns {
public:
    enum class Focus { OtherApplication, Box, ProgramWindow, ThisWindow };

    // The focus has gone to; true when it came to this window and the check is due.
    bool MovedTo(Focus to);

private:
    bool activatedBefore_ = false;
    Focus last_ = Focus::OtherApplication;
};
