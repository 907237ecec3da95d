#pragma once

#include "DialogService.h"
#include "Notification.h"

#include <QByteArray>
#include <QDate>
#include <QString>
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

// The notification of a load: its summary names the first reminder due today ("Today: " and the
// first line of its message), else the first due tomorrow, else the first missed one; the body
// counts the others ("and 2 more today, 1 tomorrow") and names the missed ones.
struct LoadNotice {
    DesktopNotification notification;
    int row = -1; // the list's line (from 0) that its Show action selects; -1: none
};

// nullopt when nothing is due today or tomorrow and nothing was missed. The list is read as the
// report reads it; a list that cannot be read has nothing due.
std::optional<LoadNotice> NoticeOfLoad(RecordFile& listFile, qint64 count, QDate today,
                                       const std::vector<MissedReminder>& missed);
// The same, of the first count entries that entries reads.
std::optional<LoadNotice> NoticeOfLoad(RecordReader& entries, qint64 count, QDate today,
                                       const std::vector<MissedReminder>& missed);
