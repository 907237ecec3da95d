#pragma once

#include "HiddenTexts.h"
#include "RecordFile.h"
#include "Scratch.h"
#include "ScriptedDialogs.h"
#include "TestSupport.h"

// A test of the import: a working copy of its own in the test's temporary folder, and the
// scripted dialogs that the import tells its notices to.
class WorkingCopyTest : public IsolatedTest {
protected:
    void SetUp() override {
        IsolatedTest::SetUp();
        ASSERT_TRUE(
            CreateScratchFile(scratch_, ScratchKind::WorkingCopy, TempFolderPath(), dialogs_));
    }
    void TearDown() override {
        DeleteScratchFile(scratch_.WorkingCopy);
        IsolatedTest::TearDown();
    }

    RecordFile& WorkingCopy() { return scratch_.WorkingCopy.file; }

    ScriptedDialogs dialogs_{AppTitle()};
    ScratchFiles scratch_;
};
