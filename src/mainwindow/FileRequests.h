#pragma once

#include "DialogService.h"

#include <QString>
#include <QStringView>
#include <optional>

// The boxes of the window's file commands, and what their answers mean.

// The filter of the Load and AutoLoad dialogs.
QString EventFileFilter(const QString& appTitle);

// The Open dialog of an event file, as File > Load... and Options > AutoLoad... ask it.
FileDialogRequest EventFileDialog(const QString& title, const QString& initialName,
                                  const QString& filter);

// Asks the file dialog; nullopt when nothing was chosen. A dialog that fails says why, and the
// command then changes nothing, as after a cancel.
std::optional<FileDialogResult> ChooseFile(DialogService& dialogs,
                                           const FileDialogRequest& request);

// The input box of File > Range....
InputBoxRequest RangeRequest();

// The day count a Range answer gives for one scan: the answer without its surrounding spaces
// when it begins with a number above 0. nullopt (zero, letters, empty, Cancel): no range.
std::optional<QString> RangeDaysFromAnswer(QStringView answer);
