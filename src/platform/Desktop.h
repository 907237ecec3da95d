#pragma once

// Small desktop services that tests need to watch or steer.

class Beeper {
public:
    virtual ~Beeper() = default;
    virtual void Beep() = 0;
};

class CountingBeeper final : public Beeper {
public:
    void Beep() override { ++count_; }
    int Count() const { return count_; }

private:
    int count_ = 0;
};

class SilentBeeper final : public Beeper {
public:
    void Beep() override {}
};

class ModifierKeys {
public:
    virtual ~ModifierKeys() = default;
    virtual bool ShiftHeld() const = 0;
};

class FixedModifierKeys final : public ModifierKeys {
public:
    bool ShiftHeld() const override { return shift_; }
    void SetShift(bool held) { shift_ = held; }

private:
    bool shift_ = false;
};
