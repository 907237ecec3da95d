#include "FileRequests.h"

#include <gtest/gtest.h>

namespace {

TEST(FileRequestsTest, RangeAnswerGivesTheDayCountOrNoRange) {
    struct Case {
        const char* answer;
        std::optional<QString> days;
    };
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

} // namespace
