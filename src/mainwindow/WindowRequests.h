#pragma once

// What the main window asks of the owner of the program's windows. The owner creates the other
// windows on first use, so the main window never links them.
class WindowRequests {
public:
    virtual ~WindowRequests() = default;

    // File > Editor..., the Editor... button and the pop-up menu's Editor....
    virtual void OpenEditor() = 0;
    // Options > Protection....
    virtual void OpenProtection() = 0;
    // Help > Contents (topic 0) and the help topic of a box's Help button or F1.
    virtual void ShowHelp(int topic) = 0;
    // Help > About....
    virtual void ShowAbout() = 0;
    // Whether another window of the program (the editor) is still open.
    virtual bool OtherWindowOpen() const = 0;
    // Ends the program at once, without the close request.
    virtual void EndProgram() = 0;
};
