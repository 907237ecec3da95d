#pragma once

#include "DialogService.h"
#include "HiddenTexts.h"

// The box that tells the user why something failed: OK only, the critical icon, the program's
// title and no help topic.
inline MessageBoxRequest ErrorBox(const QString& text) {
    return {text, MsgButtons::Ok, MsgIcon::Critical, AppTitle(), 0};
}
