#pragma once

// Why the window is asked to close: the user (close box, File > Exit, Quit) or the end of the
// desktop session (log-off, shut-down), which the exit pop-up may refuse.
enum class CloseReason { User, SessionEnd };

// What the close request does.
enum class CloseOutcome {
    // The session ends with due reminders and Exit Pop Up on: the window refuses and comes
    // forward, so the reminders are not left unseen.
    BringForward,
    // Shift is held: the settings are saved as Save Settings Now does, and the window stays.
    SaveAndStay,
    // The window closes and saves the settings (all of them with Save Settings on Exit).
    CloseAndSave,
    // The window closes; the editor goes on alone and saves the settings when it closes.
    CloseOnly,
};

struct CloseFacts {
    CloseReason reason = CloseReason::User;
    int reminderCount = 0;
    bool exitPopUp = false;
    bool shiftHeld = false;
    bool otherWindowOpen = false;
};

CloseOutcome DecideClose(const CloseFacts& facts);
