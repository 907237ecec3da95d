#pragma once

// Small desktop services that tests need to watch or steer.

class Beeper {
public:
    virtual ~Beeper() = default;
    virtual void Beep() = 0;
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
