#pragma once

#include "Desktop.h"

// Desktop services that a test watches or steers.

class CountingBeeper final : public Beeper {
public:
    void Beep() override { ++count_; }
    int Count() const { return count_; }

private:
    int count_ = 0;
};

class FixedModifierKeys final : public ModifierKeys {
public:
    bool ShiftHeld() const override { return shift_; }
    void SetShift(bool held) { shift_ = held; }

private:
    bool shift_ = false;
};
