/*
 * Checks which file, if any, is loaded at start-up. An unlocked command line file comes first,
 * then the AutoLoad file, then nothing. An empty string stands for a file that was not given, and
 * the path that comes back is empty when the source is None.
 */
#include "StartUpSteps.h"

#include <gtest/gtest.h>

namespace {

TEST(StartUpStepsTest, CommandLineFileUnlessLockedThenAutoLoad) {
    using S = StartUpLoad::Source;
    struct Case {
        const char* commandLine;
        bool locked;
        const char* autoLoad;
        S source;
        const char* path;
    };
    const Case cases[]{
        {"/a.tms", false, "/auto.tms", S::CommandLine, "/a.tms"},
        {"/a.tms", false, "", S::CommandLine, "/a.tms"},
        // The lock keeps the command line's file out, not the AutoLoad file.
        {"/a.tms", true, "/auto.tms", S::AutoLoad, "/auto.tms"},
        {"/a.tms", true, "", S::None, ""},
        {"", false, "/auto.tms", S::AutoLoad, "/auto.tms"},
        {"", true, "/auto.tms", S::AutoLoad, "/auto.tms"},
        {"", false, "", S::None, ""},
    };
    // With /a.tms locked out and no AutoLoad file, nothing is loaded; the locked file is not a
    // last resort.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.commandLine << " locked " << c.locked << " " << c.autoLoad);
        const StartUpLoad load = ChooseStartUpLoad(QString::fromLatin1(c.commandLine), c.locked,
                                                   QString::fromLatin1(c.autoLoad));
        EXPECT_EQ(load.source, c.source);
        EXPECT_EQ(load.path, QString::fromLatin1(c.path));
    }
}

} // namespace
