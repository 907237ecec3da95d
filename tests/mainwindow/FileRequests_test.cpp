/*
 * Checks how the answer to the range question becomes a day count and how a file dialog's result
 * becomes a path or nothing. ChooseFile returns no value both for a cancelled and for a failed
 * dialog; only the failure also shows a message.
 */
#include "FileRequests.h"

#include "ScriptedDialogs.h"

#include <gtest/gtest.h>

namespace {

TEST(FileRequestsTest, RangeAnswerGivesTheDayCountOrNoRange) {
    struct Case {
        const char* answer;
        std::optional<QString> days;
    };
    // An accepted answer comes back as trimmed text, not as a number: "1e1" stays "1e1". It has to
    // start with a number above zero, so "12 days" passes while "0", "-3" and "abc" give no range.
    const Case cases[]{
        {"30", QStringLiteral("30")},
        {"  7  ", QStringLiteral("7")},
        {"1e1", QStringLiteral("1e1")},
        {"0.5", QStringLiteral("0.5")},
        {"12 days", QStringLiteral("12 days")},
        {"0", std::nullopt},
        {"-3", std::nullopt},
        {"abc", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        EXPECT_EQ(RangeDaysFromAnswer(QString::fromLatin1(c.answer)), c.days);
    }
}

TEST(FileRequestsTest, ChooseFileSaysWhyADialogFailed) {
    ScriptedDialogs dialogs;
    dialogs.ThenChoose(QStringLiteral("/some/where.tms"));
    const std::optional<FileDialogResult> chosen = ChooseFile(dialogs, FileDialogRequest{});
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->path, QStringLiteral("/some/where.tms"));

    dialogs.Then(FileDialogResult{}); // cancelled
    EXPECT_FALSE(ChooseFile(dialogs, FileDialogRequest{}));
    EXPECT_TRUE(dialogs.Messages().empty());

    FileDialogResult failed;
    failed.outcome = DialogOutcome::Failed;
    failed.error = QStringLiteral("The folder cannot be read.");
    dialogs.Then(failed);
    EXPECT_FALSE(ChooseFile(dialogs, FileDialogRequest{}));
    // The cancelled dialog before added no message, so the one counted here belongs to the
    // failure.
    ASSERT_EQ(dialogs.Messages().size(), 1u);
    EXPECT_EQ(dialogs.Messages()[0].message.text, QStringLiteral("The folder cannot be read."));
    EXPECT_EQ(dialogs.Messages()[0].message.icon, MsgIcon::Critical);
}

} // namespace
