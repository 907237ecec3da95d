#include "CloseRequest.h"

#include <gtest/gtest.h>

namespace {

TEST(CloseRequestTest, OutcomeOfEachCombination) {
    using R = CloseReason;
    using O = CloseOutcome;
    struct Case {
        CloseFacts facts;
        CloseOutcome expected;
    };
    const Case cases[]{
        {{R::User, 0, false, false, false}, O::CloseAndSave},
        {{R::User, 0, false, false, true}, O::CloseOnly},
        {{R::User, 0, false, true, true}, O::SaveAndStay},
        // The user's own close is never refused, even with due reminders and Exit Pop Up on.
        {{R::User, 3, true, false, false}, O::CloseAndSave},
        {{R::User, 3, true, true, false}, O::SaveAndStay},
        // The end of the session is refused only with reminders due and Exit Pop Up on; the
        // refusal comes before Shift.
        {{R::SessionEnd, 3, true, true, true}, O::BringForward},
        {{R::SessionEnd, 1, true, false, false}, O::BringForward},
        {{R::SessionEnd, 0, true, false, false}, O::CloseAndSave},
        {{R::SessionEnd, 3, false, false, true}, O::CloseOnly},
        {{R::SessionEnd, 3, false, true, false}, O::SaveAndStay},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "session " << (c.facts.reason == R::SessionEnd) << " count "
                     << c.facts.reminderCount << " popup " << c.facts.exitPopUp << " shift "
                     << c.facts.shiftHeld << " other " << c.facts.otherWindowOpen);
        EXPECT_EQ(DecideClose(c.facts), c.expected);
    }
}

} // namespace
