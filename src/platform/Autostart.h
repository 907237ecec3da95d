#pragma once

#include <QString>
#include <QStringList>

// Start at login: an XDG autostart entry, $XDG_CONFIG_HOME/autostart/<appId>.desktop, that
// starts the program. The desktop reads it at the next login.

QString AutostartEntryPath(const QString& appId);

// Writes the entry that starts program (an absolute path) at login, in one step; false, with
// the system's text in error.
bool WriteAutostartEntry(const QString& appId, const QString& name, const QString& program,
                         QString* error = nullptr);

// An entry of its own, entryId's, that runs program with arguments at login, shown with name,
// comment and icon; false, with the system's text in error.
bool WriteAutostartCommand(const QString& entryId, const QString& icon, const QString& name,
                           const QString& comment, const QString& program,
                           const QStringList& arguments, QString* error = nullptr);

// Removes the entry; true also when there was none.
bool RemoveAutostartEntry(const QString& appId, QString* error = nullptr);

// Whether the entry is there and not switched off (Hidden=true, as desktops write to turn an
// entry off).
bool AutostartEnabled(const QString& appId);

// A path as one argument of a desktop entry's Exec key.
QString ExecArgument(const QString& path);
