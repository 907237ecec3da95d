#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

// What a process of the program sets up before anything else: its standard descriptors, and the
// file names its command line gives as bytes.

// Opens /dev/null on each of the descriptors 0, 1 and 2 that is closed, so that no file the
// program opens later takes the place of standard input, output or error. Returns the ones it
// opened, as bits (1 << descriptor): output meant for a closed one has nowhere to go.
int OpenClosedStandardDescriptors();

// The name of a file given as bytes (a command line's word), when it reads as text that names
// exactly those bytes again; nullopt when it does not (not valid in the system's encoding).
std::optional<QString> FileNameOfBytes(const QByteArray& bytes);

// Runs program in place of this process with args after its name (execv: the same process, its
// descriptors and environment). Returns only when that could not be done, with the system's
// text.
QString ReplaceProcess(const QString& program, const std::vector<QByteArray>& args);
