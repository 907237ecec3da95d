#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <optional>

// The program's own small state files (what was shown, what was published, ...): never needed,
// so a file that cannot be used is moved out of the way with a word and the state starts anew,
// and never a way to write elsewhere, so a link at the state's name is replaced, not followed.

// A state file larger than this is not one of ours.
inline constexpr qint64 StateFileMostBytes = 64 << 20;

// Whether bytes are a state this caller wrote (parses, has its shape).
using StateCheck = std::function<bool(QByteArrayView bytes)>;

// Reads the state file at path. nullopt when it is missing, and when it exists but cannot be
// used: a symbolic link, not a regular file, unreadable, larger than StateFileMostBytes, or
// refused by valid. Such a file is moved aside to "<name>.bad-<yyyyMMdd-HHmmss>" (with "-2",
// "-3", ... where that name is taken: never over another file), and *notice (when given) gets
// one line that says what was wrong and where it went; it is left empty otherwise.
std::optional<QByteArray> ReadStateFile(const QString& path, const StateCheck& valid,
                                        QString* notice = nullptr);

// Replaces the state file at path with bytes in one step (FileReplacement: a new file beside
// it, put on the disk, renamed over it). A link at path is replaced by the file, its target
// left as it is. A missing folder is made, with mode 0700. false with the reason, a sentence
// naming the file, in *error.
bool WriteStateFile(const QString& path, QByteArrayView bytes, QString* error = nullptr);

// Read, change and write under the replacement's lock, so two runs changing the file at once
// do not lose each other's changes. change gets the old state (nullopt when there is none or
// it could not be used, after the moving aside of ReadStateFile, told in *notice) and returns
// the new bytes, or nullopt to leave the file as it is. Another run's lock is waited for a few
// seconds. false with the reason in *error when it could not be written.
using StateChange = std::function<std::optional<QByteArray>(const std::optional<QByteArray>& old)>;
bool UpdateStateFile(const QString& path, const StateCheck& valid, const StateChange& change,
                     QString* notice = nullptr, QString* error = nullptr);
