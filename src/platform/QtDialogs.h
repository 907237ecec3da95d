#pragma once

#include "Desktop.h"
#include "DialogService.h"

#include <functional>

class QWidget;

// The dialog service on Qt widgets.
class QtDialogService final : public DialogService {
public:
    using DialogService::DialogService;

    // Shows a numbered help topic; called for F1 or the Help button of a box that names one.
    void SetHelpHandler(std::function<void(int topic)> handler) { help_ = std::move(handler); }
    // The window that owns the boxes that name no window of their own; null for none.
    void SetParentWindow(QWidget* parent) { parent_ = parent; }
    // The window a box opens over.
    QWidget* ParentFor(QWidget* over) const;

    // "desc|pattern|desc|pattern" to Qt's "desc (patterns);;desc (patterns)".
    // Both cases of each extension are listed: "*.tms" matches "a.TMS" too.
    static QString QtFilter(const QString& filter);
    // A chosen name without an extension gets extension: an existing file whose extension
    // differs only in case when there is one, else the extension in lower case.
    static QString WithDefaultExtension(const QString& path, const QString& extension);

protected:
    MsgAnswer ShowMessage(const MessageBoxRequest& request) override;
    QString ShowInput(const InputBoxRequest& request) override;
    FileDialogResult ShowFileDialog(const FileDialogRequest& request) override;
    FontDialogResult ShowFontDialog(const FontDialogRequest& request) override;
    ServerDialogResult ShowServerDialog(const ServerDialogRequest& request) override;
    void ShowPointer(Pointer pointer) override;

private:
    std::function<void(int)> help_;
    QWidget* parent_ = nullptr;
    bool busy_ = false;
};

class QtBeeper final : public Beeper {
public:
    void Beep() override;
};

class QtModifierKeys final : public ModifierKeys {
public:
    bool ShiftHeld() const override;
};
