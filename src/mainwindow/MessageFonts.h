#pragma once

struct AppSettingsValues;
class Beeper;
class DialogService;
class QLabel;
class QPlainTextEdit;

// The faces of the banner and the message box, kept in the settings: the banner takes a face's
// name only, the message box its name and size; styles are never taken.

// At start-up: the banner takes the stored face when it exists, otherwise it keeps its own (and
// the setting takes that one); the message box follows the banner either way, at the stored
// size when it lies in 7..20.
void ApplyStoredFonts(AppSettingsValues& settings, QLabel* banner, QPlainTextEdit* message);

// Options > Font...: the font dialog over the message box's face; a failed dialog beeps and
// says why.
void ChooseFont(DialogService& dialogs, Beeper& beeper, AppSettingsValues& settings, QLabel* banner,
                QPlainTextEdit* message);
