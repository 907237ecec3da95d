#pragma once

#include <QByteArray>
#include <QDate>

// A new event file of example events around today, of every kind the program knows. An example
// whose date would lie past year 9999 is left out.
QByteArray SampleEventFile(QDate today);
