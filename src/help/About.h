#pragma once

#include <QDialog>
#include <array>
#include <functional>

class DialogService;
class QFrame;
class QLabel;
class QPushButton;

// The About box: the program's name and version, and its acknowledgements on a double-click of
// the lower picture. Made anew for every opening, so it starts with the information text.
class About final : public QDialog {
    Q_OBJECT

public:
    explicit About(DialogService& dialogs, QWidget* parent = nullptr);

    // Whether Lbl(1) shows the acknowledgements rather than the information text.
    bool ShowsAcknowledgements() const { return acknowledgements_; }
    void ToggleText();
    void reject() override;

    // F1 shows this box's help topic through help.
    void SetHelp(std::function<void(int topic)> help) { help_ = std::move(help); }
    void HelpKey();

    static QString Heading();
    static QString InformationText();
    static QString AcknowledgementsText();

    std::array<QLabel*, 3> Img{}; // Img(0) and Img(2); there is no Img(1)
    std::array<QLabel*, 2> Lbl{};
    QFrame* Line1 = nullptr;
    QPushButton* Cmd_OK = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OkClick();
    void ShowText();

    DialogService& dialogs_;
    std::function<void(int)> help_;
    bool acknowledgements_ = false;
};
