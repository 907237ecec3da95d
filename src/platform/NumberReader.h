#pragma once

#include <QStringView>

// Reads the number at the start of a typed answer: blanks, tabs and line feeds anywhere are
// ignored, and the number is the longest leading part that reads as a decimal number (sign,
// digits, decimal point, exponent) or as "&H" hexadecimal or "&O" octal. No such part reads as
// 0, and so does an empty answer. Not rounded.
double LeadingNumber(QStringView text);

// Whether the text (blanks ignored) begins with a number that LeadingNumber reads; "0" does,
// "abc" and an empty text do not.
bool StartsWithNumber(QStringView text);

// Rounds to the nearest whole number, halves to the even neighbour.
double RoundHalfEven(double value);
