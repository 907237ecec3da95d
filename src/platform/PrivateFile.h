#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// A file that holds a secret (a password): read only when it is a regular file of this user's
// that no one else may read (no permission bits for group or others), so a secret left open to
// others is refused rather than used. The first line, without its line end; nullopt with the
// reason in error (the file named) otherwise.
std::optional<QByteArray> ReadPrivateFile(const QString& path, QString* error);
