// The editor's recovery of unsaved changes left by a run that did not close its editor.

#include "AppSettings.h"
#include "Clock.h"
#include "Doubles.h"
#include "EditorCore.h"
#include "EditorDoubles.h"
#include "EditorRecovery.h"
#include "EventFiles.h"
#include "HiddenTexts.h"
#include "ScriptedDialogs.h"
#include "TestSupport.h"
#include "UserFolders.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QThread>
#include <functional>
#include <map>
#include <memory>
#include <sys/stat.h>

namespace {

// The last byte is dropped before the split, so a text that ends in a newline gives no empty last
// line. A file that cannot be opened gives an empty list.
QList<QByteArray> LinesOf(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray all = file.readAll();
    all.chop(1);
    return all.split('\n');
}

// A file that cannot be opened gets a text of its own, so that a comparison can tell it from an
// empty one.
QByteArray ContentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

// Several runs of the program are played in one process: each editor made by Start is a run, with
// a view of its own. The dialogs are shared, so their messages add up over the runs until
// ClearCalls.
class EditorRecoveryTest : public IsolatedTest {
protected:
    void SetUp() override {
        IsolatedTest::SetUp();
        file_ = WriteFile(QStringLiteral("e.tms"), original_);
    }

    // An editor start, as the program makes it, on the main window's file.
    std::unique_ptr<EditorCore> Start(RecordingEditorView& view, const QString& file) {
        // The lambda holds its own copy of the name, since it can be called after Start has
        // returned. The view is only referred to here, so callers declare it before the editor and
        // it is destroyed after it.
        auto core = std::make_unique<EditorCore>(EditorServices{clock_,
                                                                dialogs_,
                                                                beeper_,
                                                                settings_,
                                                                TempFolderPath(),
                                                                {},
                                                                nullptr,
                                                                [file] { return file; },
                                                                nullptr,
                                                                UserDataFolder(AppTitle())},
                                                 view);
        EXPECT_TRUE(core->Load(file));
        return core;
    }
    // A run that ends by a signal with event 1 changed in its working copy and event 2 typed.
    void EndWithChanges() {
        RecordingEditorView view;
        auto core = Start(view, file_);
        core->SetMessage(QStringLiteral("stored"));
        // Moving to event 2 stores the message typed for event 1 in the working copy. The text
        // typed next stays in the controls only, so both kinds of unsaved change are left behind.
        core->SetPosition(2);
        core->SetMessage(QStringLiteral("typed"));
        // Without this call the editor would remove its note and working copy when it is destroyed
        // at the end of the function.
        core->KeepForRecovery();
    }
    // The notes and the working copies beside them.
    QStringList RecoveryFiles() const {
        // QDir::System is needed to list FIFOs and links that lead nowhere, which QDir::Files
        // alone leaves out.
        return QDir(UserDataFolder(AppTitle()))
            .entryList({QStringLiteral("editor-*")}, QDir::Files | QDir::System);
    }
    // Gives the full path of the first recovery file with this ending, or an empty string when
    // there is none. With files of two runs in the folder it could pick either.
    QString Left(const char* suffix) const {
        for (const QString& name : RecoveryFiles())
            if (name.endsWith(QLatin1String(suffix)))
                return UserDataFolder(AppTitle()) + name;
        return {};
    }
    std::size_t RestoreQuestions() const {
        std::size_t asked = 0;
        for (const auto& call : dialogs_.Messages())
            asked +=
                call.message.text.startsWith(QStringLiteral("Restore the changes to ")) ? 1 : 0;
        return asked;
    }

    const QByteArray original_ =
        FileOf({Event("Jan051997", Yearly, 3, "first"), Event("Feb101997", Monthly, 0, "second")});
    QString file_;
    FixedClock clock_{QDate(1996, 1, 15)};
    ScriptedDialogs dialogs_{AppTitle()};
    CountingBeeper beeper_;
    AppSettingsValues settings_;
};

TEST_F(EditorRecoveryTest, ARunStillAliveKeepsItsChangesToItself) {
    RecordingEditorView aliveView;
    auto alive = Start(aliveView, file_);
    alive->SetMessage(QStringLiteral("not saved yet"));
    alive->Update();
    RecordingEditorView secondView;
    auto second = Start(secondView, file_);
    EXPECT_EQ(RestoreQuestions(), 0u) << "a live run's recovery is not offered";
    EXPECT_EQ(second->Fields().message, "first");
    // Closed in the ordinary way, the second editor leaves no recovery that the start below could
    // offer.
    second.reset();

    // The same run, once it is gone without closing its editor (its lock goes with it).
    alive->KeepForRecovery();
    alive.reset();
    // The answer is queued before Start, because the question is asked while the editor loads.
    dialogs_.Then(MsgAnswer::Yes);
    RecordingEditorView nextView;
    auto next = Start(nextView, file_);
    EXPECT_EQ(RestoreQuestions(), 1u);
    EXPECT_EQ(next->Fields().message, "not saved yet");
    // The stored change is in the working copy but not in the file, so the file counts as changed
    // while the event shown does not.
    EXPECT_TRUE(next->FileChanged());
    EXPECT_FALSE(next->RecChanged()) << "the event was stored before the run ended";
}

TEST_F(EditorRecoveryTest, UntitledChangesComeBackIntoTheControls) {
    {
        RecordingEditorView view;
        // An empty name starts an untitled editor, so the changes below belong to no file and the
        // note has to bring them back without one.
        auto core = Start(view, {});
        core->SetDate(QStringLiteral("Jan 5, 1997"));
        core->SetMessage(QStringLiteral("never stored"));
        core->SetActivate(Once);
        // Check 3 is the last of the three flags in EditorFields, the one expected to be true
        // below.
        core->SetCheck(3, true);
        core->SetWarn(2);
        core->KeepForRecovery();
    }
    dialogs_.Then(MsgAnswer::Yes);
    RecordingEditorView view;
    auto core = Start(view, {});
    ASSERT_EQ(RestoreQuestions(), 1u);
    EXPECT_EQ(core->EditorFile(), "");
    EXPECT_EQ(view.caption, AppTitle() + " Editor [Untitled]");
    // The date is expected exactly as it was typed, not in a normal form, because the event was
    // never stored.
    EXPECT_EQ(view.fields,
              (EditorFields{"Jan 5, 1997", "never stored", Once, false, false, true, 2}));
    EXPECT_EQ(view.warnLabel, "&3. Warn in advance: 2 days");
    EXPECT_TRUE(view.cleanUpEnabled);
    EXPECT_TRUE(core->RecChanged());
    EXPECT_TRUE(core->FileChanged());
    // The restored fields are still an event being typed. Storing them makes it the first and only
    // event.
    core->Update();
    EXPECT_EQ(core->EventCount(), 1);
}

TEST_F(EditorRecoveryTest, NoDiscardsTheRecoveryAndOpensTheFileAsItIs) {
    EndWithChanges();
    ASSERT_EQ(RecoveryFiles().size(), 2u);
    {
        // A question closed without an answer, as when the run is made to end: asked again.
        dialogs_.Then(MsgAnswer::Cancel);
        RecordingEditorView view;
        auto core = Start(view, file_);
        EXPECT_EQ(RestoreQuestions(), 1u);
        // Two files of the ended run, kept because the question was not answered, and two of the
        // editor now open. The latter two go when the block ends.
        EXPECT_EQ(RecoveryFiles().size(), 4u);
        EXPECT_EQ(core->Fields().message, "first");
    }
    // The count of questions starts again at zero, so the 1 expected below is the question of the
    // next start alone.
    dialogs_.ClearCalls();
    RecordingEditorView view;
    // No answer is queued here, so the dialogs give the one they have for an empty script. The
    // checks below need it to discard the recovery.
    auto core = Start(view, file_);
    EXPECT_EQ(RestoreQuestions(), 1u);
    EXPECT_EQ(RecoveryFiles().size(), 2u) << "only this run's own note and copy are left";
    EXPECT_EQ(core->Fields().message, "first");
    EXPECT_FALSE(core->FileChanged());
    core.reset();
    EXPECT_TRUE(RecoveryFiles().isEmpty()) << "an editor that closes by itself leaves nothing";
    RecordingEditorView againView;
    // The editor is not kept, so it closes at the end of this statement. The messages were not
    // cleared, so a count that stays at 1 means that nothing new was asked.
    Start(againView, file_);
    EXPECT_EQ(RestoreQuestions(), 1u) << "asked once only";
}

TEST_F(EditorRecoveryTest, DamagedOrForeignRecoveriesAreNeitherOfferedNorTrusted) {
    const QByteArray foreign = "a file of someone else's, named by a damaged note";
    const QString foreignPath = WriteFile(QStringLiteral("foreign.tms"), foreign);
    using Change = std::function<void(const QString& note, const QString& records)>;
    // The note is parsed, changed and written anew in its proper form, so a case fails for the
    // changed field and not for a broken text. The ASSERTs leave only this lambda, not the test.
    const auto rewrite = [](const QString& note, const std::function<void(RecoveryState&)>& f) {
        auto state = ReadRecoveryText(ReadFile(note));
        ASSERT_TRUE(state.has_value());
        f(*state);
        QFile file(note);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(RecoveryText(*state));
    };
    // ReadWrite without Truncate keeps the bytes around the changed ones. A negative position cuts
    // the end off instead: -10 shortens the file by ten bytes.
    const auto overwrite = [](const QString& path, const QByteArray& bytes, qint64 at = 0) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        if (at < 0) {
            file.resize(file.size() + at);
            return;
        }
        file.seek(at);
        file.write(bytes);
    };
    struct Case {
        const char* what;
        Change change;
        bool noteStays; // a note that is not a file of ours is left alone
    };
    // Each case spoils one thing in a recovery that would otherwise be offered. The file has two
    // events, so a count of 3 claims one too many, and the changed byte is the first digit after
    // "Count=", six characters past its start.
    const std::vector<Case> cases{
        {"empty note", [&](auto& n, auto&) { QFile(n).resize(0); }, false},
        {"cut note", [&](auto& n, auto&) { QFile(n).resize(QFile(n).size() / 2); }, false},
        {"a changed byte",
         [&](auto& n, auto&) { overwrite(n, "6", ReadFile(n).indexOf("Count=") + 6); }, false},
        {"more events than records",
         [&](auto& n, auto&) { rewrite(n, [](RecoveryState& s) { s.count = 3; }); }, false},
        {"relative records path",
         [&](auto& n, auto&) { rewrite(n, [](RecoveryState& s) { s.records = "x.records"; }); },
         false},
        {"records of someone else",
         [&](auto& n, auto&) { rewrite(n, [&](RecoveryState& s) { s.records = foreignPath; }); },
         false},
        {"another file at the records' name",
         [&](auto& n, auto&) { rewrite(n, [](RecoveryState& s) { s.recordsId.inode += 1; }); },
         false},
        {"a repetition no event has",
         [&](auto& n, auto&) {
             rewrite(n, [](RecoveryState& s) {
                 // EndWithChanges leaves a message typed but not stored, so its note must carry
                 // the fields.
                 ASSERT_TRUE(s.fields.has_value());
                 s.fields->activate = 5;
             });
         },
         false},
        {"damaged header record", [&](auto&, auto& r) { overwrite(r, "X", 0); }, false},
        {"records cut short", [&](auto&, auto& r) { overwrite(r, {}, -10); }, false},
        {"records gone", [&](auto&, auto& r) { QFile::remove(r); }, false},
        {"note is a link",
         [&](auto& n, auto&) {
             // The note's text stays as it was and only its name becomes a link, so the link alone
             // has to be the reason for leaving it.
             QFile::rename(n, PathOf("moved.recovery"));
             QFile::link(PathOf("moved.recovery"), n);
         },
         true},
        {"note is a FIFO",
         [&](auto& n, auto&) {
             // The note has to go first, because mkfifo fails on a name that exists.
             QFile::remove(n);
             ASSERT_EQ(::mkfifo(QFile::encodeName(n).constData(), 0600), 0);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EndWithChanges();
        const QString note = Left(".recovery");
        const QString records = Left(".TMP");
        // Both files must be there before the change. Otherwise a case could pass only because
        // there was nothing to restore.
        ASSERT_FALSE(note.isEmpty());
        ASSERT_FALSE(records.isEmpty());
        c.change(note, records);
        dialogs_.ClearCalls();
        RecordingEditorView view;
        auto core = Start(view, file_);
        EXPECT_TRUE(dialogs_.Messages().empty()) << "nothing is asked or reported";
        EXPECT_EQ(core->Fields().message, "first") << "the file opens as it is";
        EXPECT_EQ(ReadFile(foreignPath), foreign);
        // The editor is closed before the files are checked, so that only what it left behind
        // counts.
        core.reset();
        // QFileInfo::exists follows a link and is false when its target is gone, so the link
        // itself is asked about as well.
        EXPECT_EQ(QFileInfo::exists(note) || QFileInfo(note).isSymLink(), c.noteStays);
        // The records beside a note that is not ours are left alone with it.
        EXPECT_EQ(QFileInfo::exists(records), c.noteStays);
        // The cases whose note stays would otherwise leave it for the next round, where Left could
        // take it for the new one.
        for (const QString& name : RecoveryFiles())
            QFile::remove(UserDataFolder(AppTitle()) + name);
        QFile::remove(PathOf("moved.recovery"));
    }
}

// The file as another program leaves it: a new file in its place, as every writer of this
// program makes it.
void ReplaceFile(const QString& path, const QByteArray& bytes) {
    const QString next = path + QStringLiteral(".next");
    QFile file(next);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    // Closing writes out the buffered bytes before the file takes its final name.
    file.close();
    // The system's rename puts the new file over the old one in a single step. QFile::rename would
    // refuse a name that exists.
    ASSERT_EQ(::rename(QFile::encodeName(next).constData(), QFile::encodeName(path).constData()),
              0);
}

bool AskedSaveOver(const ScriptedDialogs& dialogs) {
    for (const auto& call : dialogs.Messages())
        if (call.message.text.contains(QStringLiteral("was changed by another program")))
            return true;
    return false;
}

// A note as the first form wrote it, without the file as the editor read it.
void MakeFirstForm(const QString& note) {
    // The lines about the known file and the old check are left out, and the rest is kept in its
    // order.
    QByteArray body;
    for (const QByteArray& line : LinesOf(note))
        if (!line.startsWith("Known") && !line.startsWith("Check="))
            body += line + '\n';
    body.replace("editor recovery 2", "editor recovery 1");
    // The hash is taken over the lines before it, with the form number already changed. In the
    // other order the note would count as damaged and not as one of the first form.
    body += "Check=" + QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex() + '\n';
    QFile file(note);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(body);
}

TEST_F(EditorRecoveryTest, ARestoredSaveAsksWhenTheFileChangedSinceItWasRead) {
    const QByteArray added =
        FileOf({Event("Jan051997", Yearly, 3, "first"), Event("Feb101997", Monthly, 0, "second"),
                Event("Mar031997", Once, 0, "added meanwhile")});
    // What a save of the restored changes must give: "stored" from the working copy for event 1
    // and "typed" from the controls for event 2.
    const QByteArray saved =
        FileOf({Event("Jan051997", Yearly, 3, "stored"), Event("Feb101997", Monthly, 0, "typed")});
    struct Case {
        const char* what;
        std::function<void()> meanwhile;
        bool asked;
    };
    // The second case puts a different file with equal bytes in place, so the question must depend
    // on the content and not on which file holds it.
    const std::vector<Case> cases{
        {"untouched", [] {}, false},
        {"rewritten with the same bytes, as a load does", [&] { ReplaceFile(file_, original_); },
         false},
        {"an event added by another program", [&] { ReplaceFile(file_, added); }, true},
        {"a note of the first form: the file is unknown", [&] { MakeFirstForm(Left(".recovery")); },
         true},
    };
    for (const Case& c : cases) {
        for (MsgAnswer answer : {MsgAnswer::No, MsgAnswer::Yes}) {
            SCOPED_TRACE(std::string(c.what) + (answer == MsgAnswer::Yes ? ", Yes" : ", No"));
            // Without a question the answer plays no part, so one round is enough for these cases.
            if (!c.asked && answer == MsgAnswer::Yes)
                continue;
            // An earlier round may have saved over the file, so each one starts from the original
            // again. The run has to end before the change, so that its note knows the file as it
            // was.
            WriteFile(QStringLiteral("e.tms"), original_);
            EndWithChanges();
            c.meanwhile();
            // Read after the change, so that a No is compared with what the other program left and
            // not with the original.
            const QByteArray before = ReadFile(file_);
            dialogs_.ClearCalls();
            dialogs_.Then(MsgAnswer::Yes);
            RecordingEditorView view;
            auto core = Start(view, file_);
            ASSERT_EQ(RestoreQuestions(), 1u);
            // Queued only when the question is expected, since an unused answer would stay for a
            // later one.
            if (c.asked)
                dialogs_.Then(answer);
            core->FileSave(false);
            EXPECT_EQ(AskedSaveOver(dialogs_), c.asked);
            // The file is written when nothing was asked or the answer was Yes. After a No it
            // keeps its bytes, and the editor still reports unsaved changes.
            const bool replaced = !c.asked || answer == MsgAnswer::Yes;
            EXPECT_EQ(ReadFile(file_), replaced ? saved : before);
            EXPECT_EQ(core->FileChanged(), !replaced) << "No keeps the edits, unsaved";
        }
    }
}

// Every file of the test outside the data folder, and what it holds (a link: where it leads).
std::map<QString, QByteArray> FilesOutside(const QString& root, const QString& dataFolder) {
    std::map<QString, QByteArray> files;
    // Hidden and System bring in hidden files and links that lead nowhere, so that a stray file of
    // such a kind shows up in the comparison too.
    QDirIterator it(root, QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.startsWith(dataFolder))
            continue;
        const QFileInfo info(path);
        // A link is recorded by its target and not by the content behind it, so replacing a link
        // with a file of equal content is noticed.
        files[path] = info.isSymLink() ? "-> " + info.symLinkTarget().toUtf8() : ContentOf(path);
    }
    return files;
}

TEST_F(EditorRecoveryTest, AForgedNoteMakesSaveWriteNothingAndRemovesNothingOfAnother) {
    const QString data = UserDataFolder(AppTitle());
    // The note and its own records share the stem "editor-4000000-1". The cases below depart from
    // that pairing, or from the place, the mode or the target.
    const QString note = data + QStringLiteral("editor-4000000-1.recovery");
    const QString ownRecords = data + QStringLiteral("editor-4000000-1~tm1.TMP");
    const QString victim = WriteFile(QStringLiteral("victim.txt"), "someone's text\n");
    const QString older = WriteFile(QStringLiteral("older.tms"), OlderFileOfOneEvent());
    const QByteArray forged = FileOf({Event("Jan051997", Yearly, 0, "forged")});
    // The defaults describe a forgery that passes for a real note. Each case changes what it is
    // about, so a refusal has one cause.
    struct Forgery {
        QString target;
        QString records;
        QString recordsLinkTo; // the records' name is a link to this file
        int recordsMode = 0600;
        int noteMode = 0600;
        bool noRecords = false;
    };
    struct Case {
        const char* what;
        std::function<void(Forgery&)> forge;
        bool offered; // the note passes for one of ours: the file it names is asked about
    };
    // The first eight must be refused at the start, without a question. The last two are offered,
    // and there the save has to refuse to write over the target.
    const std::vector<Case> cases{
        {"records in the temporary folder",
         [&](Forgery& f) { f.records = TempFolderPath() + QStringLiteral("~tm1.TMP"); }, false},
        {"records elsewhere under the name of the note's own",
         [&](Forgery& f) {
             f.records = TempFolderPath() + QStringLiteral("editor-4000000-1~tm1.TMP");
         },
         false},
        {"records of another note's run",
         [&](Forgery& f) { f.records = data + QStringLiteral("editor-4000001-1~tm1.TMP"); }, false},
        {"records through a link",
         [&](Forgery& f) { f.recordsLinkTo = PathOf(QStringLiteral("elsewhere.TMP")); }, false},
        {"records open to others", [](Forgery& f) { f.recordsMode = 0644; }, false},
        {"a note open to others", [](Forgery& f) { f.noteMode = 0644; }, false},
        {"records missing", [](Forgery& f) { f.noRecords = true; }, false},
        {"a target whose name would mislead the question",
         [&](Forgery& f) { f.target = file_ + QStringLiteral("\n\nor to safe.tms"); }, false},
        {"a text file as target", [&](Forgery& f) { f.target = victim; }, true},
        {"an older event file as target", [&](Forgery& f) { f.target = older; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Forgery f{file_, ownRecords, {}};
        c.forge(f);
        if (!f.noRecords) {
            // The bytes go to the end of the link when there is one, and the records' name is then
            // made as a link to them.
            const QString real = f.recordsLinkTo.isEmpty() ? f.records : f.recordsLinkTo;
            // WriteFile takes a path within the test's folder, so the folder's own part is cut off
            // the front.
            WriteFile(QFileInfo(real).absoluteFilePath().mid(PathOf({}).size()), forged);
            ASSERT_EQ(::chmod(QFile::encodeName(real).constData(), f.recordsMode), 0);
            if (!f.recordsLinkTo.isEmpty()) {
                ASSERT_TRUE(QFile::link(f.recordsLinkTo, f.records));
            }
        }
        RecoveryState state;
        state.editorFile = f.target;
        state.count = 1;
        state.unsaved = true;
        state.records = f.records;
        state.shown = 1;
        struct stat st {};
        // stat follows links, so in the link case the identity is that of the file behind it and
        // does match. The link is then the only reason to refuse. For missing records the identity
        // stays at its default.
        if (::stat(QFile::encodeName(f.records).constData(), &st) == 0)
            state.recordsId = {quint64(st.st_dev), quint64(st.st_ino)};
        // The file exactly as it is, so no question about a change since stands in the way.
        if (const auto content = ContentOfFile(f.target))
            state.known = RecoveryState::KnownFile{f.target, content->identity, content->digest};
        const QByteArray noteText = RecoveryText(state);
        {
            // The block closes the file, so the whole note is on disk before its mode is set and
            // the editor reads it.
            QFile file(note);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(noteText);
        }
        ASSERT_EQ(::chmod(QFile::encodeName(note).constData(), f.noteMode), 0);
        // Taken after the forgery is in place and before the editor starts, so a difference later
        // can only come from the editor.
        const auto before = FilesOutside(PathOf({}), data);
        const QByteArray recordsBefore = ReadFile(f.records);

        dialogs_.ClearCalls();
        if (c.offered)
            dialogs_.Then(MsgAnswer::Yes);
        RecordingEditorView view;
        auto core = Start(view, file_);
        EXPECT_EQ(RestoreQuestions(), c.offered ? 1u : 0u);
        if (c.offered) {
            EXPECT_TRUE(dialogs_.Messages().front().message.text.contains(
                QStringLiteral("Restore the changes to ") + f.target + QStringLiteral(", ")))
                << "the question names the file";
            EXPECT_EQ(core->EditorFile(), f.target);
            core->FileSave(false);
            // The last message is the one from FileSave, as the question about restoring came
            // first.
            const auto said = dialogs_.Messages().back().message;
            EXPECT_EQ(said.text, f.target + " is not an event file of " + AppTitle() +
                                     ", so the restored changes are not saved over it. Save "
                                     "them with Save As.");
            EXPECT_TRUE(core->FileChanged()) << "the restored changes are kept, unsaved";
        } else {
            EXPECT_EQ(core->Fields().message, "first") << "the file opens as it is";
        }
        core.reset();
        // Compares names and contents at once: the target must be unchanged, and no file may have
        // been added or removed outside the data folder.
        EXPECT_EQ(FilesOutside(PathOf({}), data), before);
        // The ended run's own working copy goes with its note; any other file stays.
        const bool ownCopy = f.records == ownRecords && f.recordsLinkTo.isEmpty() &&
                             f.recordsMode == 0600 && f.noteMode == 0600;
        // A target with a misleading name comes with proper records, so records and note are both
        // removed. A note with mode 0644 is not taken as the program's own, so both stay.
        if (!c.offered && !f.noRecords) {
            if (ownCopy)
                EXPECT_FALSE(QFileInfo::exists(f.records));
            else
                EXPECT_EQ(ReadFile(f.records), recordsBefore) << "records not the note's are kept";
            EXPECT_EQ(QFileInfo::exists(note), f.noteMode != 0600)
                << "a note of no use is removed, one not of ours left alone";
        }
        // All files of the round are cleared, since a note left in place would be met by the next
        // start.
        for (const QString& name : QDir(data).entryList(QDir::Files | QDir::System | QDir::Hidden))
            QFile::remove(data + name);
        for (const QString& name : QDir(TempFolderPath()).entryList(QDir::Files))
            QFile::remove(TempFolderPath() + name);
        QFile::remove(PathOf(QStringLiteral("elsewhere.TMP")));
    }
}

TEST_F(EditorRecoveryTest, WithoutAPlaceForRecoveryTheEditorWorksAsBefore) {
    // Where the data folder should be stands a file, so nothing can be made there (by root
    // either).
    const QString folder = UserDataFolder(AppTitle());
    // The folder is replaced by a plain file of the same name, under which no note or working copy
    // can be made.
    QDir(folder).removeRecursively();
    WriteFile(QStringLiteral("data/") + AppTitle(), "in the way");
    {
        RecordingEditorView view;
        auto core = Start(view, file_);
        core->SetMessage(QStringLiteral("lost with the run"));
        core->Update();
        // The run is to leave its changes, but there is no place for a note. The working copy must
        // then not stay behind in the temporary folder, and the next start has nothing to offer.
        core->KeepForRecovery();
    }
    EXPECT_TRUE(dialogs_.Messages().empty());
    EXPECT_TRUE(QDir(TempFolderPath()).isEmpty()) << "the working copy is removed as before";
    RecordingEditorView view;
    auto core = Start(view, file_);
    EXPECT_TRUE(dialogs_.Messages().empty());
    EXPECT_EQ(core->Fields().message, "first");
}

} // namespace
