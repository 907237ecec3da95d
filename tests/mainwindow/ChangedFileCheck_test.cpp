#include "ChangedFileCheck.h"

#include "FileIo.h"
#include "TestSupport.h"

#include <QDateTime>
#include <QFile>

namespace {

class ChangedFileQuestionTest : public IsolatedTest {};

TEST_F(ChangedFileQuestionTest, AsksOnlyWhenTheFileThereHasChanged) {
    const QString path = WriteFile(QStringLiteral("watched.tms"), "events");
    const QString loaded = FileStamp(path);
    ASSERT_FALSE(loaded.isEmpty());

    EXPECT_FALSE(ChangedFileQuestion(path, loaded));
    EXPECT_FALSE(ChangedFileQuestion(QString(), loaded)); // nothing loaded
    EXPECT_FALSE(ChangedFileQuestion(path, QString()));   // no load has read a stamp

    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-3600),
                                     QFileDevice::FileModificationTime));
    }
    const std::optional<MessageBoxRequest> question = ChangedFileQuestion(path, loaded);
    ASSERT_TRUE(question);
    EXPECT_EQ(question->text,
              QStringLiteral("Contents of ") + path + QStringLiteral(" have changed. Update now?"));
    EXPECT_EQ(question->buttons, MsgButtons::YesNo);
    EXPECT_EQ(question->icon, MsgIcon::Question);

    // A file that is gone has nothing to update.
    ASSERT_TRUE(QFile::remove(path));
    EXPECT_FALSE(ChangedFileQuestion(path, loaded));
}

TEST(FocusReturnsTest, CheckAtFirstShowingAndOnReturnFromAnotherProgramWindow) {
    using F = FocusReturns::Focus;
    struct Step {
        F to;
        bool check;
    };
    const Step steps[]{
        {F::ThisWindow, true}, // the first showing
        {F::ThisWindow, false},
        {F::Box, false},
        {F::ThisWindow, false}, // back from one of the window's own boxes
        {F::OtherApplication, false},
        {F::ThisWindow, false},
        {F::ProgramWindow, false},
        {F::ThisWindow, true},
        // Only the last place before the return counts.
        {F::ProgramWindow, false},
        {F::OtherApplication, false},
        {F::ThisWindow, false},
        {F::Box, false},
        {F::ProgramWindow, false},
        {F::ThisWindow, true},
    };
    FocusReturns focus;
    int i = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(i++);
        EXPECT_EQ(focus.MovedTo(step.to), step.check);
    }

    // The first showing counts even after the focus has been elsewhere.
    FocusReturns fresh;
    EXPECT_FALSE(fresh.MovedTo(F::OtherApplication));
    EXPECT_TRUE(fresh.MovedTo(F::ThisWindow));
}

} // namespace
