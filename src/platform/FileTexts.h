#pragma once

#include <QString>
#include <optional>

// The texts the program shows about files: why one cannot be read, and the system's own words.

// The text the program shows for something that is there but not a regular file.
QString NotARegularFileText(const QString& path);

// Why the file at path cannot be read, as "<path>: File not found", "<path> is not a regular
// file." or "<path>: <the system's text>" (no permission); nullopt when it can be read.
std::optional<QString> UnreadableFileText(const QString& path);

// The system's text for an errno value.
QString SystemErrorText(int errorNumber);
// The text the program shows for a file that is not there.
QString FileNotFoundText();

// The part of a path after its last "/", "\" or ":".
QString FileNamePart(const QString& path);
