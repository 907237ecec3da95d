#pragma once

#include "DialogService.h"

#include <QDialog>
#include <array>
#include <functional>

class ProtectionFile;
class StoredPassword;
class QLabel;
class QLineEdit;
class QPushButton;

// The password dialog: sets a password while there is none, removes it with the right one.
// Made anew for every opening, so it starts with empty fields.
class frmProt final : public QDialog {
    Q_OBJECT

public:
    // failures hears of a hash that could not be made; it may be null.
    frmProt(StoredPassword& password, DialogService& dialogs, ProtectionFile* failures,
            QWidget* parent = nullptr);
    ~frmProt() override;

    // Whether the dialog removes the password (only the first field is used).
    bool Removing() const { return removing_; }

    void OkClick();
    void CancelClick();

    // F1 shows this dialog's help topic through help.
    void SetHelp(std::function<void(int topic)> help) { help_ = std::move(help); }
    void HelpKey();

    std::array<QLabel*, 2> Lbl{};
    std::array<QLineEdit*, 2> Txt{};
    std::array<QPushButton*, 2> Cmd{};

    void reject() override;

private:
    void Close(DialogCode code);
    void WipeFields();

    StoredPassword& password_;
    WindowDialogs dialogs_; // over this dialog
    std::function<void(int)> help_;
    ProtectionFile* failures_;
    bool removing_ = false;
};
