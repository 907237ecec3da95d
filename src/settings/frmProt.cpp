/*
 * Runs the modal password dialog in one of two modes, chosen in the constructor by whether a
 * password is set. With one set, typing it correctly clears the lock and the second field is
 * disabled; with none, two equal entries set a new one. Both modes work on the StoredPassword
 * given to the constructor and leave writing the protection file to others. An accepted OK, Cancel
 * and Esc all end in Close, which empties the fields before the dialog finishes.
 */
#include "frmProt.h"

#include "HelpTopics.h"
#include "Protection.h"
#include "Twips.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>

namespace {

// The measures go through Px, so the layout numbers in the constructor are not pixels.
void Place(QWidget* widget, int left, int top, int width, int height) {
    widget->setGeometry(Px(left), Px(top), Px(width), Px(height));
}

} // namespace

frmProt::frmProt(StoredPassword& password, DialogService& dialogs, ProtectionFile* failures,
                 QWidget* parent)
    : QDialog(parent), password_(password), dialogs_(dialogs, this), failures_(failures) {
    // A fixed border with a caption only: no system menu, no close, minimise or maximise button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setWindowTitle(QStringLiteral("Protection"));
    setModal(true);
    auto* f1 = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(f1, &QShortcut::activated, this, &frmProt::HelpKey);
    setFixedSize(Px(3480), Px(2295));
    move(Px(3300), Px(2385));

    const char* captions[] = {"&Enter Password:", "&Retype Password:"};
    for (int i = 0; i < 2; ++i) {
        Txt[i] = new QLineEdit(this);
        Txt[i]->setEchoMode(QLineEdit::Password);
        // "*" for each character, not the style's own bullet.
        Txt[i]->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
        Txt[i]->setMaxLength(kMaxPasswordLength);
        // No copy of the password should reach the clipboard or an input method's memory.
        Txt[i]->setContextMenuPolicy(Qt::NoContextMenu);
        Txt[i]->setAttribute(Qt::WA_InputMethodEnabled, false);
        Lbl[i] = new QLabel(QString::fromLatin1(captions[i]), this);
        Lbl[i]->setBuddy(Txt[i]);
        // Rows are 480 apart: the labels start at 180 and 660, the fields at 120 and 600.
        Place(Lbl[i], 120, 180 + i * 480, 1620, 285);
        Place(Txt[i], 1800, 120 + i * 480, 1560, 345);
    }
    Cmd[0] = new QPushButton(QStringLiteral("&OK"), this);
    Cmd[1] = new QPushButton(QStringLiteral("&Cancel"), this);
    Place(Cmd[0], 480, 1200, 1095, 420);
    Place(Cmd[1], 1860, 1200, 1095, 420);
    Cmd[0]->setDefault(true);
    // A focused auto-default button would take over as the default; with this off, Enter still
    // means OK while Cancel has the focus.
    Cmd[1]->setAutoDefault(false);
    connect(Cmd[0], &QPushButton::clicked, this, &frmProt::OkClick);
    connect(Cmd[1], &QPushButton::clicked, this, &frmProt::CancelClick);
    setTabOrder(Txt[0], Txt[1]);
    setTabOrder(Txt[1], Cmd[0]);
    setTabOrder(Cmd[0], Cmd[1]);

    removing_ = password_.IsSet();
    Lbl[1]->setEnabled(!removing_);
    Txt[1]->setEnabled(!removing_);
    Txt[0]->setFocus();
}

frmProt::~frmProt() {
    // Covers a dialog destroyed without going through Close; after Close the fields are already
    // empty.
    WipeFields();
}

void frmProt::OkClick() {
    if (removing_) {
        QString typed = Txt[0]->text();
        // A wrong entry leaves the lock and the dialog as they are, so the user can try again.
        if (!password_.Matches(typed)) {
            dialogs_.Message(WrongPasswordMessage());
            return;
        }
        password_.Clear();
        Close(Accepted);
        return;
    }
    QString first = Txt[0]->text();
    QString second = Txt[1]->text();
    if (first != second) {
        first.fill(QChar(0));
        second.fill(QChar(0));
        dialogs_.Message(EntriesDoNotMatchMessage());
        return;
    }
    second.fill(QChar(0));
    // Two empty entries are equal and get this far; they close the dialog as accepted without
    // setting a password.
    if (!first.isEmpty()) {
        QString error;
        if (!password_.SetFrom(first, &error)) {
            // Going through failures shares its limit of one message per run of that object, so
            // nothing appears here if a failure was shown before. The dialog stays open either
            // way.
            if (failures_)
                failures_->ReportFailure(error);
            else
                dialogs_.Message(ProtectionFailureMessage(error));
            return;
        }
    }
    Close(Accepted);
}

void frmProt::CancelClick() {
    Close(Rejected);
}

void frmProt::Close(DialogCode code) {
    dialogs_.SetPointer(Pointer::Busy);
    WipeFields();
    done(code);
}

void frmProt::WipeFields() {
    for (QLineEdit* field : Txt)
        if (field)
            field->clear();
}

// CancelClick ends in done(), not in QDialog::reject(), so this override is not entered again.
void frmProt::reject() {
    // Esc and a close from the window system (there is no close button) are Cancel.
    CancelClick();
}

void frmProt::HelpKey() {
    // Without a help handler F1 does nothing; calling an empty one would fail.
    if (help_)
        help_(HelpTopics::ProtectionDialog);
}
