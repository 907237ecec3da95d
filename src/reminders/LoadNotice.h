#pragma once

#include "DialogService.h"
#include "Notification.h"
#include "ReminderEngine.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

class RecordFile;
class RecordReader;

// What a load tells beyond its list: the reminders whose day went by while the file was not
// shown, and the desktop notification of what is due.

// An event whose day went by while its file was not shown.
struct MissedReminder {
    QDate day;
    QByteArray message; // the event's message, in its own bytes, trimmed
};

// The enabled yearly and one-time events of the event file whose day (the occurrence the scan
// computes, not its warning) fell after lastShown and before today, in the order of their days,
// leaving out those the list shows now (one or two days back, backdated; never in a ranged scan).
// Nothing for a null lastShown (the file was never shown), nor when it is today or yesterday; a
// file that cannot be read misses nothing.
std::vector<MissedReminder> FindMissed(const QString& eventFile, QDate lastShown, QDate today,
                                       bool ranged = false);

// The box after a load that missed something: its heading, and a line for each of the first 20
// (its day and the first line of its message: "Dec 14, 2026  Anna's birthday"), then
// "and N more".
MessageBoxRequest MissedBox(const std::vector<MissedReminder>& missed);

// The same heading and a line for every one of them, as the report prints them: CR LF, the
// messages' own bytes.
QByteArray MissedReport(const std::vector<MissedReminder>& missed);

// The years a yearly event counts on the day its entry falls on (an age, or years married): the
// year of that day less the year of the event's own date. None for other repetitions, for a year
// that is not before that day's (the current year of an entry made without one), and for an
// import's event whose message says "(year unknown)".
std::optional<int> YearsOn(const ListEntry& entry, const EntryDay& day, QDate today);

// The notification of a load: everything the list holds, what is still to come first, the nearest
// first ("Today: ", "Tomorrow: ", "In 5 days: "), then what has just gone by ("Yesterday: "),
// each on the day it falls on, each with the first two lines of its message; the first is the
// summary, the first five are named and the others counted ("and 12 more"); a yearly one with
// its years ("Today: Anna's birthday (43)"). Then the missed ones;
// with nothing due, the first missed one is the summary.
struct LoadNotice {
    DesktopNotification notification;
    int row = -1;     // the list's line (from 0) that its Show action selects; -1: none
    QStringList told; // the DoneKey of every reminder it tells
};

// What names one reminder on the day it falls on, for Done: that day first, then the event's
// own date and its message, so next year's is another.
QString DoneKey(const ListEntry& entry, QDate day);

// nullopt when nothing is listed and nothing was missed. The list is read as the report reads
// it; a list that cannot be read has nothing due. days: of each entry, in the list's order (the
// scan's); an entry past its end falls on the day its Occurrence names. A reminder whose DoneKey
// is in done is not told.
std::optional<LoadNotice> NoticeOfLoad(RecordFile& listFile, qint64 count, QDate today,
                                       const std::vector<EntryDay>& days,
                                       const std::vector<MissedReminder>& missed,
                                       const QStringList& done = {});
// The same, of the first count entries that entries reads.
std::optional<LoadNotice> NoticeOfLoad(RecordReader& entries, qint64 count, QDate today,
                                       const std::vector<EntryDay>& days,
                                       const std::vector<MissedReminder>& missed,
                                       const QStringList& done = {});
