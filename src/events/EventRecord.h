#pragma once

#include "TextCuts.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>

// Fixed-length records of our files. Text fields are single-byte, left-aligned and padded with
// spaces; integers are 16-bit little-endian.

inline constexpr qint64 EventRecordSize = 1019;
inline constexpr qint64 ListEntrySize = 1018;
inline constexpr qint64 LegacyRecordSize = 1017;

inline constexpr int DateLength = 9;
inline constexpr int MessageLength = 1000;
// The longest warning in advance, in days.
inline constexpr int MaxWarn = 49;

// Where the fields lie in an event record (and, for the first four, in an older record).
namespace EventRecordLayout {
inline constexpr qsizetype Date = 0;
inline constexpr qsizetype Message = Date + DateLength;
inline constexpr qsizetype Warn = Message + MessageLength; // 1009
inline constexpr qsizetype Activate = Warn + 2;
inline constexpr qsizetype Enabled = Activate + 2;
inline constexpr qsizetype BackDated = Enabled + 2;
inline constexpr qsizetype CleanUp = BackDated + 2; // 1017
static_assert(CleanUp + 2 == EventRecordSize);
} // namespace EventRecordLayout

// Where the fields lie in a list entry.
namespace ListEntryLayout {
inline constexpr qsizetype Occurrence = 0;
inline constexpr qsizetype OwnDate = Occurrence + DateLength;
inline constexpr qsizetype Message = OwnDate + DateLength;
static_assert(Message + MessageLength == ListEntrySize);
} // namespace ListEntryLayout

// Repetition codes of EventRecord::Activate.
enum ActivateCode : qint16 { Yearly = 0, Monthly = 1, Weekly = 2, Daily = 3, Once = 4 };

struct EventRecord {
    QByteArray Date;    // date text, DateLength bytes once written
    QByteArray Message; // MessageLength bytes once written; lines broken by CR LF
    qint16 Warn = 0;
    qint16 Activate = Yearly;
    qint16 Enabled = 0;
    qint16 BackDated = 0;
    qint16 CleanUp = 0;

    // bytes holds at least EventRecordSize bytes.
    static EventRecord FromBytes(QByteArrayView bytes);
    QByteArray ToBytes() const;
};

// Record 1 of every event file: BlankMarker in Date, FileSignature in Message, integers 0.
EventRecord HeaderRecord();

// One due reminder in the list scratch file.
struct ListEntry {
    QByteArray Occurrence; // date text of the occurrence found due
    QByteArray OwnDate;    // the event's own Date
    QByteArray Message;

    static ListEntry FromBytes(QByteArrayView bytes);
    QByteArray ToBytes() const;
};

// The record of the older event files; the field at 1011 is not read.
struct LegacyRecord {
    QByteArray Date;
    QByteArray Message;
    qint16 Warn = 0;
    qint16 Enabled = 0;
    qint16 BackDated = 0;

    static LegacyRecord FromBytes(QByteArrayView bytes);
    // The 1017 bytes, unused holding the field at 1011. The program only reads older files;
    // this makes them for the tests and the benchmark.
    QByteArray ToBytes(qint16 unused = 0) const;
};

// The 16-bit little-endian integer at offset; inline because the scan reads five a record.
inline qint16 ReadInt16(QByteArrayView bytes, qsizetype offset) {
    return static_cast<qint16>(static_cast<quint16>(static_cast<uchar>(bytes[offset]) |
                                                    (static_cast<uchar>(bytes[offset + 1]) << 8)));
}

// value left-aligned in length bytes: padded with spaces or cut.
QByteArray FixedField(QByteArrayView value, qsizetype length);

// Records of a file: its length over the record length, rounded to the nearest whole number.
qint64 RecordCount(qint64 fileLength, qint64 recordLength);
