/*
 * Checks the rules of ScriptedDialogs, which answers message, input, file and font dialogs from a
 * queue instead of asking a user. Then and ThenChoose append answers; a dialog call takes the one
 * at the front if it is of its own kind, and otherwise gets the answer that changes nothing. Calls
 * are recorded with their requests, so a test can look afterwards at what was asked. An answer
 * still queued when the object is destroyed counts as a test failure, which is why the tests use
 * up what they queue, except the one that expects that failure.
 */
#include "DialogService.h"
#include "ScriptedDialogs.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace {

// The defaults give a box without icon or title and with help topic 0, so a test spells out just
// what it checks.
MessageBoxRequest Box(const QString& text, MsgButtons buttons, MsgIcon icon = MsgIcon::None,
                      const QString& title = {}, int topic = 0) {
    return {text, buttons, icon, title, topic};
}

} // namespace

TEST(ScriptedDialogs, AnswersInOrderAndRecordsWhatWasAsked) {
    ScriptedDialogs dialogs(QStringLiteral("Tamsl 4.00"));
    dialogs.Then(MsgAnswer::Yes).Then(QStringLiteral("45")).Then(MsgAnswer::Cancel);
    EXPECT_EQ(dialogs.Message(
                  Box("Save changes?", MsgButtons::YesNoCancel, MsgIcon::Question, "Editor", 12)),
              MsgAnswer::Yes);
    EXPECT_EQ(dialogs.Input({"Enter number of days\nor zero", "Range", "30", 5}), "45");
    EXPECT_EQ(dialogs.Message(Box("Again?", MsgButtons::YesNoCancel)), MsgAnswer::Cancel);
    // With nothing left in the queue, the destructor has no failure to report either.
    EXPECT_EQ(dialogs.Unanswered(), 0u);

    const auto& calls = dialogs.Calls();
    // Fatal on a mismatch, because the indexing below would run past the end of a shorter list.
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].kind, ScriptedDialogs::Call::Message);
    EXPECT_EQ(calls[0].message.text, "Save changes?");
    EXPECT_EQ(calls[0].message.buttons, MsgButtons::YesNoCancel);
    EXPECT_EQ(calls[0].message.icon, MsgIcon::Question);
    EXPECT_EQ(calls[0].message.title, "Editor");
    EXPECT_EQ(calls[0].message.helpTopic, 12);
    // Tells an answer taken from the script from a fallback that happens to have the same value.
    EXPECT_TRUE(calls[0].scripted);
    EXPECT_EQ(calls[1].kind, ScriptedDialogs::Call::Input);
    EXPECT_EQ(calls[1].input.prompt, "Enter number of days\nor zero");
    EXPECT_EQ(calls[1].input.title, "Range");
    EXPECT_EQ(calls[1].input.defaultAnswer, "30");
    EXPECT_EQ(calls[1].input.helpTopic, 5);
    // The record holds the request as shown, with the missing title filled in, not as it was
    // passed.
    EXPECT_EQ(calls[2].message.title, "Tamsl 4.00") << "no title: the application title";
    // Messages leaves out the input box: 3 calls, 2 of them message boxes.
    EXPECT_EQ(dialogs.Messages().size(), 2u);
}

TEST(ScriptedDialogs, BoxesWithoutATitleShowTheAppTitle) {
    ScriptedDialogs dialogs(QStringLiteral("Tamsl 4.00"));
    dialogs.Message(Box("x", MsgButtons::Ok));
    dialogs.Input({"prompt", {}, {}, 0});
    // The title is filled in at the time of the call, so this changes the third box and leaves the
    // two records before it alone.
    dialogs.SetAppTitle(QStringLiteral("Other"));
    dialogs.Message(Box("y", MsgButtons::Ok));
    ASSERT_EQ(dialogs.Calls().size(), 3u);
    EXPECT_EQ(dialogs.Calls()[0].message.title, "Tamsl 4.00");
    EXPECT_EQ(dialogs.Calls()[1].input.title, "Tamsl 4.00");
    EXPECT_EQ(dialogs.Calls()[2].message.title, "Other");
}

TEST(ScriptedDialogs, WithoutAScriptedAnswerNothingChanges) {
    ScriptedDialogs dialogs;
    // The fallback depends on the buttons: Ok when it is the sole one, No when there is no Cancel,
    // and Cancel when there is.
    EXPECT_EQ(dialogs.Message(Box("a", MsgButtons::Ok)), MsgAnswer::Ok);
    EXPECT_EQ(dialogs.Message(Box("b", MsgButtons::YesNo)), MsgAnswer::No);
    EXPECT_EQ(dialogs.Message(Box("c", MsgButtons::YesNoCancel)), MsgAnswer::Cancel);
    EXPECT_EQ(dialogs.Input({"d", {}, "default", 0}), QString()) << "cancelled, not the default";
    EXPECT_EQ(dialogs.FileDialog({}).outcome, DialogOutcome::Cancelled);
    EXPECT_EQ(dialogs.FontDialog({}).outcome, DialogOutcome::Cancelled);
    for (const auto& call : dialogs.Calls())
        EXPECT_FALSE(call.scripted);
}

TEST(ScriptedDialogs, AnAnswerOfAnotherKindWaitsForItsBox) {
    ScriptedDialogs dialogs;
    dialogs.Then(QStringLiteral("typed")).Then(MsgAnswer::Yes);
    // The text is at the front of the queue. The box does not reach past it to the Yes, so it gets
    // the fallback No, and the Yes is still there once the input box has taken the text.
    EXPECT_EQ(dialogs.Message(Box("q", MsgButtons::YesNo)), MsgAnswer::No);
    EXPECT_FALSE(dialogs.Calls().back().scripted);
    EXPECT_EQ(dialogs.Input({"p", {}, {}, 0}), "typed");
    EXPECT_EQ(dialogs.Message(Box("q", MsgButtons::YesNo)), MsgAnswer::Yes);
}

TEST(ScriptedDialogs, CancelOfAnInputBoxIsAnEmptyAnswer) {
    ScriptedDialogs dialogs;
    // The first is a null string and the second an empty one that is not null. QString compares
    // them as equal, so code that tests the result with == or isEmpty sees no difference between
    // Cancel and an emptied field.
    dialogs.Then(QString()).Then(QStringLiteral(""));
    const QString cancelled = dialogs.Input({"p", {}, "30", 0});
    const QString empty = dialogs.Input({"p", {}, "30", 0});
    EXPECT_TRUE(cancelled.isEmpty());
    EXPECT_EQ(cancelled, empty);
}

TEST(ScriptedDialogs, FileAndFontDialogsGiveTheirScriptedResults) {
    ScriptedDialogs dialogs;
    FontDialogResult font;
    font.outcome = DialogOutcome::Chosen;
    font.name = "Serif";
    font.size = 14;
    FileDialogResult failed;
    failed.outcome = DialogOutcome::Failed;
    failed.error = "Path not found";
    // Queued as file, font, file, the same order in which the dialogs are asked for below.
    dialogs.ThenChoose("/home/u/events/b.tms").Then(font).Then(failed);

    FileDialogRequest open;
    open.title = "Open";
    open.filter = "Event Files (*.tms)|*.tms";
    open.defaultExtension = "tms";
    open.fileMustExist = true;
    const FileDialogResult chosen = dialogs.FileDialog(open);
    EXPECT_EQ(chosen.outcome, DialogOutcome::Chosen);
    EXPECT_EQ(chosen.path, "/home/u/events/b.tms");
    // Only the path was scripted; the title is worked out from it as the part after the last
    // slash.
    EXPECT_EQ(chosen.fileTitle, "b.tms");
    // Answer and request stay separate: Serif 14 is returned here, while the record checked below
    // keeps the Sans and the limit of 20 that were asked with.
    const FontDialogResult f = dialogs.FontDialog({"Sans", 12, 7, 20});
    EXPECT_EQ(f.name, "Serif");
    EXPECT_EQ(f.size, 14);
    EXPECT_EQ(dialogs.FileDialog({}).outcome, DialogOutcome::Failed);

    ASSERT_EQ(dialogs.Calls().size(), 3u);
    EXPECT_EQ(dialogs.Calls()[0].file.filter, open.filter);
    EXPECT_TRUE(dialogs.Calls()[0].file.fileMustExist);
    EXPECT_EQ(dialogs.Calls()[1].font.name, "Sans");
    EXPECT_EQ(dialogs.Calls()[1].font.largest, 20);
}

TEST(ScriptedDialogs, ThePointerIsOneStateNotAStack) {
    ScriptedDialogs dialogs;
    EXPECT_EQ(dialogs.CurrentPointer(), Pointer::Normal);
    dialogs.SetPointer(Pointer::Busy);
    dialogs.SetPointer(Pointer::Busy);
    EXPECT_EQ(dialogs.CurrentPointer(), Pointer::Busy);
    dialogs.SetPointer(Pointer::Normal);
    EXPECT_EQ(dialogs.CurrentPointer(), Pointer::Normal) << "one Normal ends any number of Busy";
    // This counts the calls that set Busy, not the present state, so it is still 2 after Normal.
    EXPECT_EQ(dialogs.BusyCount(), 2);
}

TEST(ScriptedDialogs, AnAnswerNeverAskedForFailsTheTest) {
    // The object lives inside the block so that its destructor runs where the macro is catching
    // failures. The box uses up the Yes and leaves "45", hence a count of 1 and an input box as
    // the first one missing.
    EXPECT_NONFATAL_FAILURE(
        {
            ScriptedDialogs dialogs(QStringLiteral("Tamsl 4.00"));
            dialogs.Then(MsgAnswer::Yes).Then(QStringLiteral("45"));
            dialogs.Message(Box("Asked", MsgButtons::YesNo));
        },
        "1 scripted answer(s) never asked for (the first is an input box's)");
}
