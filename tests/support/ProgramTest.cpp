/*
 * Builds and ends whole runs of the program for the main window's tests. Store prepares the
 * settings file, Launch constructs a run on the fixture's doubles, and Start also starts its
 * window. One run at a time is held in program_.
 */
#include "ProgramTest.h"

#include "UserFolders.h"

#include <QApplication>

void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

Program::Program(const Clock& clock, DialogService& dialogs, Beeper& beeper, ModifierKeys& keys,
                 WindowRequests& windows, const QString& commandLine,
                 std::function<std::unique_ptr<QIODevice>(QIODevice&)> reportDevice,
                 Notifier* notifier)
    : store(SettingsFilePath(AppTitle())), protection{StoredPassword(),
                                                      ProtectionFile(ProtectionFilePath(),
                                                                     dialogs)},
      window({clock, dialogs, beeper, keys, store, scratch, settings, windows, protection,
              commandLine, QString(), std::move(reportDevice), notifier}) {}

void ProgramTest::SetUp() {
    IsolatedTest::SetUp();
    QApplication::setQuitOnLastWindowClosed(false);
}

void ProgramTest::TearDown() {
    // The run ends while the isolated surroundings it works in still exist.
    program_.reset();
    IsolatedTest::TearDown();
}

void ProgramTest::Store(const QString& section, const QString& key, const QString& value) {
    IniSettingsStore store(IniPath());
    store.Write(section, key, value);
    // The value must be in the file before the next run opens a store of its own on it.
    ASSERT_TRUE(store.Sync());
}

QString ProgramTest::IniPath() const {
    return SettingsFilePath(AppTitle());
}

std::unique_ptr<Program> ProgramTest::Launch(const QString& commandLine, DialogService* dialogs) {
    return std::make_unique<Program>(
        clock_, dialogs ? *dialogs : dialogs_, beeper_, keys_, windows_, commandLine,
        [this](QIODevice& file) {
            // Both members are read when a report is opened, so a test can still set them after
            // Start.
            return std::make_unique<FailingDevice>(file, reportFailAfter_, beforeReportWrite_);
        },
        notifier_);
}

frmMain& ProgramTest::Start(const QString& commandLine, DialogService* dialogs) {
    // Without this, the new run would be constructed while the old one still lived.
    program_.reset();
    program_ = Launch(commandLine, dialogs);
    EXPECT_TRUE(program_->window.StartUp());
    QCoreApplication::processEvents();
    return program_->window;
}
