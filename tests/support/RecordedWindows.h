#pragma once

#include "WindowRequests.h"

#include <vector>

// The owner of the windows as the main window's tests see it: it records what was asked and
// answers "another window open" as the test sets it.
class RecordedWindows final : public WindowRequests {
public:
    void OpenEditor() override { ++editorRequests; }
    void OpenProtection() override { ++protectionRequests; }
    void ShowHelp(int topic) override { helpTopics.push_back(topic); }
    void ShowAbout() override { ++aboutRequests; }
    bool OtherWindowOpen() const override { return editorOpen; }
    void EndProgram() override { ++ends; }

    int editorRequests = 0;
    int protectionRequests = 0;
    std::vector<int> helpTopics;
    int aboutRequests = 0;
    bool editorOpen = false;
    int ends = 0;
};
