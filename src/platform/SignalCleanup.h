#pragma once

#include <QString>

// Files that must not outlive the run: scratch files and a replacement's new file. A program
// that is ended by SIGTERM, SIGINT, SIGHUP or SIGQUIT removes them on its way out.
void RemoveOnTermination(const QString& path);
void KeepOnTermination(const QString& path);

// For a program without a window: on one of those signals it removes the files above and
// exits with 128 + the signal's number. SIGPIPE is ignored, so a closed pipe is a write error.
void InstallTerminationCleanup();

// For test doubles and the window: removes the files above now (what the handler does).
void RemoveTerminationFiles();
