#pragma once

#include "EventRecord.h"

#include <QString>
#include <array>

class SettingsStore;

// The defaults a new, blank or imported record receives.
struct RecordDefaultsValues {
    qint16 Activate = 0;
    qint16 Enabled = 0;
    qint16 BackDated = 0;
    qint16 Warn = 0;
    qint16 CleanUp = 0;
};

// An empty record carrying the defaults in its five numbers: what an import or a new record
// starts from.
EventRecord DefaultsRecord(const RecordDefaultsValues& defaults);

// Four recent files, slot 0 the newest; an empty text is a free slot.
using RecentFiles = std::array<QString, 4>;

struct Protection;

// Every setting of the program, held in memory from start-up to the end. Numbers start at 0
// and texts empty; LoadSettings fills them from the store.
struct AppSettingsValues {
    // Main
    qint16 MainLeft = 0;
    qint16 MainTop = 0;
    qint32 MainHeight = 0;
    qint32 MainWidth = 0;
    RecentFiles MainRecentFiles;
    // Editor
    qint16 EditorLeft = 0;
    qint16 EditorTop = 0;
    RecentFiles EditorRecentFiles;
    // Options
    QString AutoLoad;
    QString FontName;
    qint16 FontSize = 0;
    qint16 Sound = 0;
    qint16 ExitPopUp = 0;
    qint16 Notify = 0; // Desktop Notifications
    // Setup
    qint16 TimeOut = 0;
    qint16 IdleMin = 0;
    qint16 SaveOnExit = 0;
    qint16 CleanUp = 0;
    // Defaults
    RecordDefaultsValues RecordDefaults;
};

// Reads every key in its fixed order into settings. A key that is absent takes its default;
// a key that cannot be read or is not a number in range leaves its value as it was, except
// Setup CleanUp, which is then on (-1) so that clean-up asks. A font size
// outside 7..20 is not taken (FontSize stays as it was). Fonts, check marks and the time-out
// timer are the main window's to apply afterwards.
void LoadSettings(SettingsStore& store, AppSettingsValues& settings);

// Writes the settings in their groups and order: always the Setup keys, both recent-file lists
// and AutoLoad; the placements, font, Sound, ExitPopUp and RecordDefaults only when full is set
// or SaveOnExit is on. Each write stands on its own; a failing one is skipped.
void SaveAllSettings(SettingsStore& store, const AppSettingsValues& settings, bool full);

// The save of the window that closes last (and Save Settings Now): the settings as
// SaveAllSettings writes them, on the disk at once
// rather than at the store's next flush, and the protection file brought to the state of the
// run (every save, full or not).
void SaveSettingsAndProtection(SettingsStore& store, const AppSettingsValues& settings,
                               Protection& protection, bool full);

// The calendar server the events are published to (Options > Publish to Calendar Server...):
// the collection's address, the user, the one event file published there and whether it is
// published or synced both ways, in a section of their own beside the keys above and read and
// written apart from them. The password is never kept here.
struct PublishSettings {
    QString Url; // empty: no publishing
    QString User;
    QString File;      // the event file published, as written; empty: none chosen
    bool Sync = false; // both ways; a setting without the key publishes, as before it existed
};
PublishSettings ReadPublishSettings(SettingsStore& store);
// Every key, on the disk at once; false when the store refused one.
bool SavePublishSettings(SettingsStore& store, const PublishSettings& publish);
// The published file as a path to open: a relative one is taken from the home folder, as the
// AutoLoad file is. Empty when none is chosen.
QString PublishedFile(const PublishSettings& publish);

// The folder of the protection file; ends in "/".
QString WindowsDirectory();

// The AutoLoad file as a path to open: a relative AutoLoad is taken from the home folder, where
// the desktop starts the program at login, so that it names one file wherever a program is
// started (the password lock lets only that file be loaded). Empty when none is set.
QString AutoLoadFile(const AppSettingsValues& settings);

struct ScanSettings;

// What a scan takes from the settings, the same for the window and the command-line tool;
// rangeDays is the Range answer for that one scan (empty: the events' own windows).
ScanSettings ScanSettingsOf(const AppSettingsValues& settings, const QString& rangeDays = {});
