/*
 * Builds a main window for a benchmark inside a temporary directory: the environment is pointed
 * there first, then the event bytes are written and their path goes to the window. The environment
 * changes hold for the whole process and are not undone.
 */
#include "BenchProgram.h"

#include "HiddenTexts.h"
#include "UserFolders.h"

#include <QDir>
#include <QFile>
#include <cstdio>

BenchFolders::BenchFolders() {
    for (const char* sub : {"config", "data", "runtime", "state", "temp"})
        QDir(dir.path()).mkpath(QString::fromLatin1(sub));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.path() + "/config"));
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir.path() + "/data"));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir.path() + "/runtime"));
    qputenv("XDG_STATE_HOME", QFile::encodeName(dir.path() + "/state"));
    qputenv("TEMP", QFile::encodeName(dir.path() + "/temp"));
}

namespace {
// A failed write is only reported; the path comes back regardless, so callers must check that the
// window loaded.
QString Written(const QString& path, const QByteArray& bytes) {
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return path;
}
} // namespace

// Members initialise in the header's order, so folders has set the environment before the settings
// and protection paths are worked out.
BenchProgram::BenchProgram(QDate today, const QByteArray& eventFile)
    : path(Written(folders.dir.path() + "/events.tms", eventFile)), clock(today),
      dialogs(AppTitle()), store(SettingsFilePath(AppTitle())),
      protection{StoredPassword(), ProtectionFile(ProtectionFilePath(), dialogs)},
      window({clock,
              dialogs,
              beeper,
              keys,
              store,
              scratch,
              settings,
              windows,
              protection,
              path,
              QString(),
              {}}) {}

BenchProgram::~BenchProgram() {
    // Runs before any member is destroyed, so scratch still holds the name.
    DeleteScratchFile(scratch.ListFile);
}
