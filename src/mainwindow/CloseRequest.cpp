/*
 * Maps the facts of a close request to one outcome; the session-end refusal outranks a held Shift.
 */
#include "CloseRequest.h"

CloseOutcome DecideClose(const CloseFacts& facts) {
    if (facts.reason == CloseReason::SessionEnd && facts.reminderCount > 0 && facts.exitPopUp)
        return CloseOutcome::BringForward;
    if (facts.shiftHeld)
        return CloseOutcome::SaveAndStay;
    return facts.otherWindowOpen ? CloseOutcome::CloseOnly : CloseOutcome::CloseAndSave;
}
