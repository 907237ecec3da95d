#pragma once

#include <QString>

// The folders the program keeps its files in, per user and per run, after the XDG variables
// where they name one.

// The folder for scratch files: TEMP, else TMPDIR, else the program's own folder, else /tmp when
// that folder is not writable. Always ends in "/".
QString TempFolder(const QString& programFolder);

// The per-user folder where the protection file lives: $XDG_DATA_HOME/<appTitle>/, made with
// mode 0700 when missing. Ends in "/".
QString UserDataFolder(const QString& appTitle);
// The same folder, not made when missing: for a look at what is there.
QString UserDataFolderPath(const QString& appTitle);

// The per-user configuration folder: $XDG_CONFIG_HOME, else ~/.config. No "/" at the end.
QString ConfigHome();

// The per-user folder of state that is not a setting: $XDG_STATE_HOME, else ~/.local/state. No
// "/" at the end.
QString StateHome();

// The folder of the program's state that is not a setting: $XDG_STATE_HOME/tamsel/, else
// ~/.local/state/tamsel/; not made here. Ends in "/".
QString StateFolder();

// The settings file: $XDG_CONFIG_HOME/<appTitle>/<appTitle>.ini.
QString SettingsFilePath(const QString& appTitle);

// The folder of the single-copy lock: $XDG_RUNTIME_DIR, or else a folder of this user's own
// (mode 0700) in the system's temporary folder, or under ~/.cache when that one is not ours.
QString RuntimeFolder();
