// The program ended from outside while its editor holds unsaved changes: by a signal to end,
// and by a kill that gives it no chance to act. The next editor start offers the changes.

#include "AppSettings.h"
#include "CliProcess.h"
#include "Clock.h"
#include "Doubles.h"
#include "EventFiles.h"
#include "HiddenTexts.h"
#include "Protection.h"
#include "ScriptedDialogs.h"
#include "SettingsStore.h"
#include "TestSupport.h"
#include "UserFolders.h"
#include "frmEdit.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QPlainTextEdit>
#include <QProcess>
#include <QSet>
#include <csignal>
#include <memory>

namespace {

// Starts the program as a separate process with changes in its editor, ends it by a signal, and
// then opens a frmEdit in the test's own process as the next start. Both use the same event file,
// temporary folder and user data folder, which is how the second editor finds what the first one
// left. A test sends its signal only after StartEditing has returned true, and scripts the dialog
// answers before OpenEditor, since the restore question is asked while that runs. The checks then
// compare the recovery files, the question, the editor's fields and the bytes of the event file.
class ProgramSignalsTest : public IsolatedTest {
protected:
    void SetUp() override {
        IsolatedTest::SetUp();
        // Closing a test's editor window must not make the test application quit.
        QApplication::setQuitOnLastWindowClosed(false);
        path_ = WriteFile(QStringLiteral("events.tms"), original_);
    }
    void TearDown() override {
        // The editor goes before the base class tears down, as its working files lie in the test's
        // folders.
        editor_.reset();
        IsolatedTest::TearDown();
    }

    // Returns bare names, so a caller that removes one puts TempFolderPath() in front. A set lets
    // two moments be compared whatever the order of the listing.
    QSet<QString> ScratchFiles() const {
        const QStringList names =
            QDir(TempFolderPath()).entryList({QStringLiteral("~tm*")}, QDir::Files);
        return {names.begin(), names.end()};
    }
    // The files a run's editor leaves for recovery, or still holds: its note and its working
    // copy, which lives beside the note.
    QStringList RecoveryFiles() const {
        // QDir::System adds special files and broken symbolic links, so a leftover of that kind is
        // counted too.
        return QDir(UserDataFolder(AppTitle()))
            .entryList({QStringLiteral("editor-*")}, QDir::Files | QDir::System);
    }

    // Runs the program with its editor open and changed, until it waits for events.
    bool StartEditing(QProcess& process) {
        // Error output goes straight to the test's own, while standard output stays readable here
        // for the "ready" line.
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QStringLiteral(TAMSEL_EDITING_PATH), {path_});
        if (!process.waitForStarted(10000))
            return false;
        // Collects all the output, because one read may end in the middle of "ready\n".
        QByteArray out;
        const QDeadlineTimer deadline(30000);
        // Ends on the ready line, after 30 seconds, or when the process has stopped, so a program
        // that fails early does not use up the whole wait.
        while (!out.contains("ready\n") && !deadline.hasExpired() &&
               process.state() == QProcess::Running) {
            // At least 1 ms, as the deadline may pass between the loop's test and this call.
            process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
            out += process.readAllStandardOutput();
        }
        // Looks at the text again, since the loop also ends on a timeout or on the end of the
        // process.
        return out.contains("ready\n");
    }

    // The next editor start, on the main window's file.
    frmEdit& OpenEditor() {
        // The new editor is built before the assignment destroys an old one. Tests that open
        // several therefore reset editor_ first, so that two never hold files at once.
        editor_ = std::make_unique<frmEdit>(EditorWindowServices{{clock_,
                                                                  dialogs_,
                                                                  beeper_,
                                                                  settings_,
                                                                  TempFolderPath(),
                                                                  {},
                                                                  nullptr,
                                                                  [this] { return path_; },
                                                                  nullptr,
                                                                  UserDataFolder(AppTitle())},
                                                                 store_,
                                                                 protection_,
                                                                 [] { return true; },
                                                                 {},
                                                                 {},
                                                                 {}});
        // EXPECT and not ASSERT, which can only be used in a function that returns void.
        EXPECT_TRUE(editor_->Load(path_));
        return *editor_;
    }

    // The files of the ended run that are still there.
    static QStringList StillThere(const QStringList& ended, const QStringList& now) {
        // Compares by name, because the new editor has recovery files of its own in the same
        // folder and the folder need not be empty.
        QStringList there;
        for (const QString& name : ended)
            if (now.contains(name))
                there << name;
        return there;
    }
    // Tests only the start, the end and the buttons; the path and the time of the last change
    // stand between them and vary.
    static bool IsRestoreQuestion(const ScriptedDialogs::Call& call) {
        return call.kind == ScriptedDialogs::Call::Message &&
               call.message.text.startsWith(QStringLiteral("Restore the changes to ")) &&
               call.message.text.endsWith(
                   QStringLiteral(", that were not saved when Tamsl 4.00 was ended?")) &&
               call.message.buttons == MsgButtons::YesNo;
    }

    // Two records, so that one can carry a change already stored and the other a change only
    // typed.
    const QByteArray original_ = FileOf({Event("Jan051997", Yearly, 3, "first event"),
                                         Event("Feb101997", Monthly, 0, "second event")});
    QString path_;
    FixedClock clock_{QDate(1996, 1, 15)};
    ScriptedDialogs dialogs_{AppTitle()};
    CountingBeeper beeper_;
    AppSettingsValues settings_;
    // A different file from the program's settings, so the test's own store cannot supply the
    // [Setup] section that is looked for after the run.
    IniSettingsStore store_{SettingsFilePath(AppTitle()) + QStringLiteral(".next")};
    Protection protection_{StoredPassword(), ProtectionFile(ProtectionFilePath(), dialogs_)};
    // Declared last and so destroyed first, before the clock, dialogs and stores it was given.
    std::unique_ptr<frmEdit> editor_;
};

// The run leaves record 1 with "stored change" in the working copy and record 2 with "typed
// change" only in the controls. A signal that lets the program close must preserve both.
TEST_F(ProgramSignalsTest, ASignalEndsTheProgramAndTheNextEditorRestoresItsChanges) {
    for (int signal : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(signal);
        // Without this, the settings written in an earlier round could satisfy the [Setup] check
        // below.
        QFile::remove(SettingsFilePath(AppTitle()));
        QProcess process;
        ASSERT_TRUE(StartEditing(process));
        ::kill(static_cast<pid_t>(process.processId()), signal);
        ASSERT_TRUE(process.waitForFinished(10000)) << "the editor kept the program running";
        // A process killed by the signal itself would be reported as CrashExit; NormalExit shows
        // that the program ended on its own.
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0);
        // The main window closed last and saved the settings; the Setup keys are always written.
        EXPECT_TRUE(ReadFile(SettingsFilePath(AppTitle())).contains("[Setup]"));
        EXPECT_TRUE(ScratchFiles().isEmpty()) << "no scratch file is left";
        const QStringList ended = RecoveryFiles();
        EXPECT_EQ(ended.size(), 2) << "the note and the records: " << ended.join(' ').toStdString();
        EXPECT_EQ(ReadFile(path_), original_) << "nothing was saved without asking";

        // Drops the calls of the previous round, so that front() below is this round's first
        // question.
        dialogs_.ClearCalls();
        dialogs_.Then(MsgAnswer::Yes);
        frmEdit& window = OpenEditor();
        EditorCore& editor = window.Core();
        ASSERT_FALSE(dialogs_.Messages().empty());
        EXPECT_TRUE(IsRestoreQuestion(dialogs_.Messages().front()))
            << dialogs_.Messages().front().message.text.toStdString();
        EXPECT_TRUE(dialogs_.Messages().front().message.text.contains(path_ + ", last made on "))
            << "the question names the file";
        EXPECT_EQ(window.Controls().MessageBox->toPlainText(), "typed change");
        EXPECT_EQ(window.windowTitle(), AppTitle() + " Editor [events.tms]");
        EXPECT_EQ(dialogs_.Messages().size(), 1u);
        // The typed values come back in the controls, the stored ones in the working copy, as
        // unsaved changes against the file.
        EXPECT_EQ(editor.EditorFile(), path_);
        // The editor returns to the record it was on when the run ended, the second, and not to
        // the start of the file.
        EXPECT_EQ(editor.ShownPos(), 2);
        EXPECT_EQ(editor.Fields().message, "typed change");
        // Two separate states: the shown record differs from the working copy, and the working
        // copy differs from the file.
        EXPECT_TRUE(editor.RecChanged());
        EXPECT_TRUE(editor.FileChanged());
        EXPECT_EQ(editor.Caption(), AppTitle() + " Editor [events.tms]");
        EXPECT_TRUE(StillThere(ended, RecoveryFiles()).isEmpty()) << "a restored recovery is gone";
        // Leaving record 2 must not lose its typed text: the save below is expected to hold the
        // changes of both records.
        editor.SetPosition(1);
        EXPECT_EQ(editor.Fields().message, "stored change");
        editor.FileSave(false);
        EXPECT_FALSE(editor.FileChanged());
        // Compares the whole file, so the dates, kinds and numbers of both records must have come
        // through the recovery unchanged.
        EXPECT_EQ(ReadFile(path_), FileOf({Event("Jan051997", Yearly, 3, "stored change"),
                                           Event("Feb101997", Monthly, 0, "typed change")}));
        // Closes the editor before the original file is put back for the next signal.
        editor_.reset();
        WriteFile(QStringLiteral("events.tms"), original_);
    }
}

// SIGKILL cannot be caught, so only what the editor had already written to disk can be offered.
// Both answers are tried, as each must also clear away the ended run's files.
TEST_F(ProgramSignalsTest, AfterAKillTheNextEditorOffersTheStoredChanges) {
    for (MsgAnswer answer : {MsgAnswer::Yes, MsgAnswer::No}) {
        SCOPED_TRACE(answer == MsgAnswer::Yes ? "Yes" : "No");
        QProcess process;
        ASSERT_TRUE(StartEditing(process));
        // Taken while the program still runs; the comparison further down shows that the next
        // editor leaves this file alone.
        const QSet<QString> left = ScratchFiles();
        ::kill(static_cast<pid_t>(process.processId()), SIGKILL);
        ASSERT_TRUE(process.waitForFinished(10000));
        EXPECT_EQ(left.size(), 1) << "the list file";
        const QStringList ended = RecoveryFiles();
        EXPECT_EQ(ended.size(), 2) << "the note and the working copy beside it";

        dialogs_.ClearCalls();
        dialogs_.Then(answer);
        EditorCore& editor = OpenEditor().Core();
        ASSERT_FALSE(dialogs_.Messages().empty());
        EXPECT_TRUE(IsRestoreQuestion(dialogs_.Messages().front()));
        // Holds for No as well: refusing the changes removes the old recovery, so it is not
        // offered again.
        EXPECT_TRUE(StillThere(ended, RecoveryFiles()).isEmpty());
        // The ended run's working copy is taken or removed, never left for ever; the list file
        // of the ended main window is not the editor's.
        EXPECT_EQ(RecoveryFiles().size(), 2) << "this editor's own note and working copy";
        EXPECT_EQ(ScratchFiles(), left);
        // What was typed but never stored died with the run; what was stored is offered.
        EXPECT_EQ(editor.ShownPos(), 1);
        EXPECT_EQ(editor.Fields().message,
                  answer == MsgAnswer::Yes ? "stored change" : "first event");
        // After No, the editor shows the file as it is on disk, with nothing to save.
        EXPECT_EQ(editor.FileChanged(), answer == MsgAnswer::Yes);
        EXPECT_FALSE(editor.RecChanged());
        editor_.reset();
        // The killed run could not delete its list file. Left here, it would make the next round
        // count two where one is expected. The event file needs no reset, as this test never
        // saves.
        for (const QString& name : ScratchFiles())
            QFile::remove(TempFolderPath() + name);
    }
}

TEST_F(ProgramSignalsTest, AfterAKillARestoredSaveAsksBeforeItReplacesWhatWasAddedMeanwhile) {
    // Adds an event through the command-line program in a process of its own, so the file is
    // changed from outside the editor.
    const auto add = [this](const char* message) {
        const CliRun run = RunProgram(QStringLiteral(TAMSEL_CLI_PATH),
                                      {QStringLiteral("add"), path_, QStringLiteral("--date"),
                                       QStringLiteral("1997-03-03"), QStringLiteral("--message"),
                                       QString::fromLatin1(message)});
        EXPECT_EQ(run.status, 0) << run.err.toStdString();
    };
    QProcess process;
    ASSERT_TRUE(StartEditing(process));
    // One event is added while the editing process lives and one after its end. The restored
    // editor must notice changes made since the ended run opened the file, not just those made
    // since its own start.
    add("added while the editor was open");
    ::kill(static_cast<pid_t>(process.processId()), SIGKILL);
    ASSERT_TRUE(process.waitForFinished(10000));
    add("added after the kill");
    const QByteArray added = ReadFile(path_);
    // Both must really be in the file, or its being unchanged at the end would prove nothing about
    // them.
    ASSERT_TRUE(added.contains("added while the editor was open"));
    ASSERT_TRUE(added.contains("added after the kill"));

    dialogs_.ClearCalls();
    // Answers in the order of the questions: Yes to the restore, No to saving over the other
    // program's changes.
    dialogs_.Then(MsgAnswer::Yes).Then(MsgAnswer::No);
    EditorCore& editor = OpenEditor().Core();
    ASSERT_FALSE(dialogs_.Messages().empty());
    ASSERT_TRUE(IsRestoreQuestion(dialogs_.Messages().front()));
    EXPECT_EQ(editor.Fields().message, "stored change");
    editor.FileSave(false);
    // The list still holds the restore question, so the save's own is the second and last.
    const auto asked = dialogs_.Messages();
    ASSERT_EQ(asked.size(), 2u) << "the Save asks";
    EXPECT_EQ(asked.back().message.text,
              path_ + " was changed by another program since it was opened. Save over those "
                      "changes?");
    // Byte for byte the state before the editor opened: neither the restore nor the refused save
    // has written to the event file.
    EXPECT_EQ(ReadFile(path_), added) << "No keeps both adds";
    // The refused save must not drop the changes either; they stay pending in the editor.
    EXPECT_TRUE(editor.FileChanged()) << "and the restored changes, unsaved";
    editor_.reset();
    for (const QString& name : ScratchFiles())
        QFile::remove(TempFolderPath() + name);
}

} // namespace
