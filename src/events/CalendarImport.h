#pragma once

#include "CardImport.h"
#include "ForeignImport.h"

#include <QDate>

class QIODevice;

// The events of an iCalendar file (RFC 5545), in the order of its VEVENTs, each read by libical.
// The start's date (a date-time's date as written, or in local time when it is in UTC) is the
// event's date; a rule of FREQ=YEARLY, MONTHLY, WEEKLY or DAILY alone (or with BY parts that
// only repeat the start) is its repetition, no rule is Once, and any other rule gives Once on the
// start, counted as not kept. A VALARM whole days before the start is the warning, cut to 49.
// The message is the SUMMARY with the DESCRIPTION on the lines below. The parts that the export
// writes year by year come back as one event. The file is read as far as it is whole.
ForeignReading ReadCalendar(QIODevice& file, ForeignEventWriter& out);

// What the export adds where its VEVENTs cannot say the event itself (a repetition written year
// by year, a first day other than the event's date): the event's own date (yyyyMMdd) and
// repetition (YEARLY, MONTHLY, WEEKLY, DAILY). Other programs ignore them; the import takes them.
inline constexpr char OwnDateProperty[] = "X-TAMSEL-DATE";
inline constexpr char OwnRepetitionProperty[] = "X-TAMSEL-REPEAT";
// The repetition's name in OwnRepetitionProperty; empty for Once or an unknown code.
const char* RepetitionName(qint16 activate);
