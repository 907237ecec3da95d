#pragma once

#include "DialogService.h"
#include "HelpTopics.h"

#include <QString>
#include <QStringView>
#include <optional>

// What the Options and Setup menus decide, apart from the windows that show it.

// The font sizes the message text box takes, at start-up and in the font dialog.
inline constexpr int kMinFontSize = 7;
inline constexpr int kMaxFontSize = 20;

// Options > Font...: the font dialog over the message box's face and size.
FontDialogRequest MessageFontRequest(const QString& name, double size);

// The FontSize setting of a chosen size: rounded half to even, within 0..32767.
qint16 FontSizeSetting(double size);

inline constexpr int kTimeOutHelpTopic = HelpTopics::ExitTimeOut;

// The Exit TimeOut... input box, with the current timeout as its default answer.
InputBoxRequest TimeOutRequest(qint16 currentTimeOut);

// Shown when the Exit TimeOut... answer lies outside 16 bits.
MessageBoxRequest InvalidTimeOutMessage();

// Asked when the AutoLoad... dialog is cancelled while an AutoLoad file is set.
MessageBoxRequest RemoveAutoLoadQuestion();

// Options > AutoLoad...: the dialog, and the question when it is cancelled while a file is set.
// The file is loaded at the next start-up, not now; autoLoad and the entry's check mark follow
// the user's choice.
void AutoLoadCommand(DialogService& dialogs, const FileDialogRequest& dialog, QString& autoLoad,
                     bool& checked);

// Setup > Exit TimeOut...: asks for the time-out; an answer outside 16 bits says so and keeps it.
void TimeOutCommand(DialogService& dialogs, qint16& timeOut);

// The Exit TimeOut... answer as the new timeout: the leading number of the answer rounded half to
// even, a negative one becoming 0; letters, an empty answer and Cancel give 0. nullopt when
// the number lies outside -32768..32767: the timeout stays as it was.
std::optional<qint16> TimeOutFromAnswer(QStringView answer);

// Exit TimeOut... is checked exactly when there is a timeout.
inline bool TimeOutChecked(qint16 timeOut) {
    return timeOut > 0;
}

// Exit Pop Up flips its value bit by bit (0 and -1 swap) and is checked when it is not 0.
inline qint16 ComplementFlag(qint16 value) {
    return static_cast<qint16>(~value);
}

// Sound, Minimize When Idle, Confirm Clean Up and Save Settings on Exit flip their check mark
// and take -1 or 0 from the new one.
inline qint16 FlagFromCheck(bool checked) {
    return checked ? -1 : 0;
}

// A window coordinate in twips as the settings hold it: rounded, and kept within the range of
// the setting (16 bits for Left and Top, 32 bits for Height and Width), so a window far off to
// the side is remembered at the edge of that range rather than not at all.
qint16 TwipsPosition(double twips);
qint32 TwipsSize(double twips);
