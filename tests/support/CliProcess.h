#pragma once

#include "EventRecord.h"

#include <QByteArray>
#include <QJsonArray>
#include <QString>
#include <QStringList>
#include <vector>

// One run of a command-line program: its exit status (-1 when it did not end normally), its
// standard output and standard error.
struct CliRun {
    int status = -1;
    QByteArray out;
    QByteArray err;
};

// Runs program with args, input on its standard input, and waits for it to end.
CliRun RunProgram(const QString& program, const QStringList& args, const QByteArray& input = {});

// The settings file of the tool and the program, holding ini.
void WriteSettingsFile(const QByteArray& ini);

// Password protection on: a protection file of the older form (the password itself). Its path.
QString TurnProtectionOn();

// The array that list --json printed, read by a JSON reader, after checking that it holds the
// events of records in order, field for field (the date aside, which each test checks its own
// way).
QJsonArray JsonListOf(const QByteArray& json, const std::vector<EventRecord>& records);
