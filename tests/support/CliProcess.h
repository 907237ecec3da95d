#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// One run of a command-line program: its exit status (-1 when it did not end normally), its
// standard output and standard error.
struct CliRun {
    int status = -1;
    QByteArray out;
    QByteArray err;
};

// Runs program with args, input on its standard input, and waits for it to end.
CliRun RunProgram(const QString& program, const QStringList& args, const QByteArray& input = {});
