#pragma once

#include "ForeignImport.h"

#include <QByteArrayView>
#include <QDate>
#include <QStringList>
#include <optional>

class QIODevice;

// What a reader of a foreign file did: the lines of its closing notice, and whether every event
// it found went into the working copy.
struct ForeignReading {
    bool written = true; // false: the working copy could not be written
    QStringList notice;
};

// The dated entries of a vCard file (versions 2.1, 3.0 and 4.0), in the order of its cards, the
// birthday first: each a yearly event named by what it is, "Birthday of <name>", "Anniversary
// of <name>", the label of an X-ABDATE or an Android event ("First day at work of <name>"), or
// "Date of <name>" without one, with the card's telephone numbers on the lines below. A date
// without a year is put in today's year and its message says that the year is unknown. A card
// without a date is skipped and counted; an entry whose date cannot be read is counted and
// named. The file is read as far as it is whole: a card cut off, or a line that is not UTF-8
// where UTF-8 is required, ends the reading there, and the notice says so.
ForeignReading ReadCards(QIODevice& file, QDate today, ForeignEventWriter& out);

// A date as vCard writes it (19850315, 1985-03-15, --0315, --03-15, a time part after "T"
// ignored); year 0 when it has none (--MMDD, the placeholder years 1604 and 0, or the year that
// omitYear names). nullopt for anything else.
struct CardDate {
    int year = 0, month = 0, day = 0;
};
std::optional<CardDate> ReadCardDate(QByteArrayView value, QByteArrayView omitYear = {});
