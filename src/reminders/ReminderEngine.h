#pragma once

#include "Scratch.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <chrono>
#include <optional>
#include <vector>

class Beeper;
class Clock;
class DialogService;
class FileWriter;
class ReminderView;
struct ListEntry;

// What a scan reads from the settings and the Range command at the moment it runs.
struct ScanSettings {
    bool confirmCleanUp = true; // Setup > Confirm Clean Up
    bool sound = false;         // Options > Sound
    QString rangeDays;          // the Range answer for one scan; empty: the events' own windows
    // The list is read once after the scan, and not shown: its entries are then left in the
    // list file as they came, and put in order as they are read (ScanResult::order).
    bool orderWhenRead = false;
    // How long the scan waits for another run that holds the file (the tool's runs wait for
    // each other); zero: such a file is refused at once, as the window does.
    std::chrono::milliseconds waitForOtherRuns{0};
};

enum class ScanOutcome { NotLoaded, Loaded };

// Of one list entry: the day its reminder falls on, today plus the scan's day difference. For a
// monthly, weekly or daily event that is not the day its Occurrence names (which the list, its
// order and the banner keep); for a yearly or one-time event it is.
struct EntryDay {
    QDate day;
    qint16 activate = 0; // the event's repetition
};

struct ScanResult {
    ScanOutcome outcome = ScanOutcome::NotLoaded;
    int count = 0; // entries in the list file
    QString stamp; // the event file's last-modified time after the rewrite, when loaded
    // With ScanSettings::orderWhenRead, the order to read the list file in (ReadListInOrder).
    std::shared_ptr<const SortedListWriter::Order> order;
    // Of every entry, in the list's order, when loaded.
    std::vector<EntryDay> days;
};

// The reminder scan and the reminder display. One engine serves the main window, the
// command-line tool and the tests; it reaches the user only through the view and the dialogs.
class ReminderEngine {
public:
    // The rewrite of an event file puts its bytes on the disk through writer (the system's own
    // unless a test hands in one that fails).
    ReminderEngine(const Clock& clock, DialogService& dialogs, Beeper& beeper, ReminderView& view,
                   ScratchFiles& scratch, FileWriter* writer = nullptr);

    // Opens an event file: scans it for due reminders into the list file, cleans up one-time
    // events on their day, rewrites the file and fills the view.
    ScanResult ScanEventFile(const QString& path, const ScanSettings& settings);

    // Shows list entry n (from 1) in the banner and the message box; false when it cannot be
    // read, after telling the user why.
    bool ShowReminder(int n);

private:
    const Clock& clock_;
    DialogService& dialogs_;
    Beeper& beeper_;
    ReminderView& view_;
    ScratchFiles& scratch_;
    FileWriter& writer_;
};

// The banner text for an occurrence `daysAgo` days before today (negative: still to come):
// "Today!!", "Tomorrow!", "3 days more!", "Yesterday!", "2 days ago!".
QString BannerText(qint64 daysAgo);
// The same, appended to out.
void AppendBannerText(QByteArray& out, qint64 daysAgo);
// The same, written at out, which has room for BannerRoom bytes; returns the end.
inline constexpr int BannerRoom = 32;
char* PutBannerText(char* out, qint64 daysAgo);

// The list line of an entry from its two date fields: "Sun, Jan 05, (1990)" (the weekday of the
// occurrence, then the event's own date). Empty when a date cannot be read.
QByteArray ListLine(QByteArrayView occurrence, QByteArrayView ownDate, QDate today);
// The same, of the occurrence's date, appended to out; false (nothing appended) when a date is
// missing or cannot be read.
bool AppendListLine(QByteArray& out, std::optional<QDate> occurrence, QByteArrayView ownDate,
                    QDate today);
// The same, written at out, which has room for ListLineRoom bytes; returns the end, or nullptr
// (nothing written) when a date is missing or cannot be read.
inline constexpr int ListLineRoom = 40;
char* PutListLine(char* out, std::optional<QDate> occurrence, QByteArrayView ownDate, QDate today);

// The calendar date of an entry's Occurrence field; nullopt when it names none.
std::optional<QDate> OccurrenceDate(QByteArrayView occurrence, QDate today);

// The banner's blink: swap the colours, flip the phase, and wait 150 ms while swapped and
// 1000 ms while in the starting colours. The phase survives from one load to the next.
class BannerBlink {
public:
    static constexpr int FirstInterval = 100;
    // Flips the phase and returns the next interval in milliseconds.
    int Tick();
    bool Swapped() const { return phase_ != 0; }

private:
    qint16 phase_ = 0; // 0: starting colours, -1: swapped
};
