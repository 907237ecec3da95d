/*
 * Puts messages, prompts and the file, font and server choices on screen as modal Qt boxes and
 * turns each outcome into a plain result. A request comes in, a box is built on the stack over the
 * window that ParentFor picks, exec() blocks in a nested event loop, and the widgets are read
 * before the box goes and takes its children with it. The help handler and the parent window are
 * kept between calls, so both must be set before a box that relies on them opens. The wait cursor,
 * the beep and the Shift state go through Qt's application-wide calls.
 */
#include "QtDialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontComboBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QShortcut>
#include <QVBoxLayout>
#include <cmath>

namespace {

// Makes F1 in box call help with topic. Without a handler, or with a topic of 0 or less, F1 stays
// unbound. The shortcut is a child of box and its lambda holds its own copy of help, so the
// binding ends with the box.
void BindF1(QDialog& box, const std::function<void(int)>& help, int topic) {
    if (!help || topic <= 0)
        return;
    auto* shortcut = new QShortcut(QKeySequence(Qt::Key_F1), &box);
    QObject::connect(shortcut, &QShortcut::activated, &box, [help, topic] { help(topic); });
}

} // namespace

// Over the window that asked; a box that names none opens over the box or window in front, and
// only then over the main window, which may have closed.
QWidget* QtDialogService::ParentFor(QWidget* over) const {
    if (over && over->isVisible())
        return over;
    // A modal box that is already open comes before the active window, so a question asked from
    // within it stacks on the box that blocks the others.
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    if (QWidget* front = QApplication::activeWindow())
        return front;
    if (parent_ && parent_->isVisible())
        return parent_;
    // With nothing visible to open over, the hidden window that asked is still the owner, then the
    // main window. Null from both gives a box without a parent.
    return over ? over : parent_;
}

// "Plans (*.tms)|*.tms|All files|*.*" becomes "Plans (*.tms *.TMS);;All files (*)".
QString QtDialogService::QtFilter(const QString& filter) {
    const QStringList parts = filter.split('|');
    QStringList out;
    // Matches a pattern list in parentheses at the end of a description, with the blanks around
    // it. It is cut because a list with both cases is appended below, and the old one would stand
    // beside it.
    static const QRegularExpression trailingPatterns(QStringLiteral("\\s*\\([^()]*\\)\\s*$"));
    // Parts are taken in pairs, so a last description without a pattern is dropped, and an empty
    // filter gives an empty string.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString description = parts[i];
        description.remove(trailingPatterns);
        // "*.*" means every file; Qt would show only names that hold a dot.
        // Names here tell case apart; an extension written either way is the same kind of file.
        QStringList patterns;
        for (const QString& given : parts[i + 1].split(';', Qt::SkipEmptyParts)) {
            const QString pattern = given.trimmed();
            if (pattern == QLatin1String("*.*")) {
                patterns << QStringLiteral("*");
                continue;
            }
            // A pattern without letters is the same in both cases and is listed once. "*.Tms"
            // gives "*.tms" and "*.TMS", not the mixed form itself.
            for (const QString& variant : {pattern.toLower(), pattern.toUpper()})
                if (!patterns.contains(variant))
                    patterns << variant;
        }
        out << description + QStringLiteral(" (") + patterns.join(' ') + ')';
    }
    return out.join(QStringLiteral(";;"));
}

MsgAnswer QtDialogService::ShowMessage(const MessageBoxRequest& request) {
    QMessageBox box(ParentFor(request.over));
    box.setWindowTitle(request.title);
    // Our texts break lines with CR LF; the label wants LF.
    QString text = request.text;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    box.setText(text);
    // Without this Qt guesses the format, and a text holding something like "<b>" could be shown
    // as markup instead of as written.
    box.setTextFormat(Qt::PlainText);
    switch (request.icon) {
    case MsgIcon::None:
        box.setIcon(QMessageBox::NoIcon);
        break;
    case MsgIcon::Critical:
        box.setIcon(QMessageBox::Critical);
        break;
    case MsgIcon::Question:
        box.setIcon(QMessageBox::Question);
        break;
    case MsgIcon::Exclamation:
        box.setIcon(QMessageBox::Warning);
        break;
    }
    switch (request.buttons) {
    case MsgButtons::Ok:
        box.setStandardButtons(QMessageBox::Ok);
        break;
    case MsgButtons::YesNo:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        break;
    case MsgButtons::YesNoCancel:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        break;
    }
    // defaultButton counts from 1 in the order Yes, No, Cancel. With YesNo, 2 makes No the
    // default, while 3 is past the last button and is ignored. For 1 or less the choice is left to
    // Qt.
    if (request.buttons != MsgButtons::Ok && request.defaultButton > 1) {
        const QMessageBox::StandardButton named[] = {QMessageBox::Yes, QMessageBox::No,
                                                     QMessageBox::Cancel};
        const int last = request.buttons == MsgButtons::YesNo ? 2 : 3;
        if (request.defaultButton <= last)
            box.setDefaultButton(named[request.defaultButton - 1]);
    }
    BindF1(box, help_, request.helpTopic);
    switch (box.exec()) {
    case QMessageBox::Yes:
        return MsgAnswer::Yes;
    case QMessageBox::No:
        return MsgAnswer::No;
    case QMessageBox::Cancel:
        return MsgAnswer::Cancel;
    // A box with only OK answers Ok however it was ended, by its button or by closing it. In the
    // other boxes a result that is not one of the named buttons counts as Cancel.
    default:
        return request.buttons == MsgButtons::Ok ? MsgAnswer::Ok : MsgAnswer::Cancel;
    }
}

QString QtDialogService::ShowInput(const InputBoxRequest& request) {
    QDialog box(ParentFor(request.over));
    box.setWindowTitle(request.title);
    auto* layout = new QVBoxLayout(&box);
    auto* prompt = new QLabel(request.prompt, &box);
    prompt->setTextFormat(Qt::PlainText);
    layout->addWidget(prompt);
    auto* edit = new QLineEdit(request.defaultAnswer, &box);
    // With the default answer selected, the first key typed replaces it.
    edit->selectAll();
    layout->addWidget(edit);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &box);
    if (help_ && request.helpTopic > 0) {
        // A Help button neither accepts nor rejects the box, so the prompt stays open with the
        // typed text while help is shown.
        QPushButton* helpButton = buttons->addButton(QDialogButtonBox::Help);
        const int topic = request.helpTopic;
        auto help = help_;
        QObject::connect(helpButton, &QPushButton::clicked, &box, [help, topic] { help(topic); });
    }
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &box, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &box, &QDialog::reject);
    BindF1(box, help_, request.helpTopic);
    // Cancel gives an empty string, so the text alone does not tell it from OK pressed on an empty
    // field.
    if (box.exec() != QDialog::Accepted)
        return {};
    return edit->text();
}

QString QtDialogService::WithDefaultExtension(const QString& path, const QString& extension) {
    const QFileInfo chosen(path);
    // Any dot in the name counts as an extension: "plan.v2" and ".plan" stay as they are. A path
    // that ends in a slash has no file name to extend and is returned unchanged too.
    if (extension.isEmpty() || chosen.fileName().isEmpty() || chosen.fileName().contains('.'))
        return path;
    // The folder keeps its final slash so that the pieces join directly. It is empty for a bare
    // name, which is why the listing below falls back to ".".
    const QString folder = path.left(path.size() - chosen.fileName().size());
    const QString lower = chosen.fileName() + '.' + extension.toLower();
    // The lower-case name wins when it exists, so with both "Plan.tms" and "Plan.TMS" in the
    // folder, "Plan" means the first. The folder is searched only when it does not.
    if (QFileInfo::exists(folder + lower))
        return folder + lower;
    // An existing file whose extension differs only in case is the one meant.
    const QStringList existing = QDir(folder.isEmpty() ? QStringLiteral(".") : folder)
                                     .entryList({chosen.fileName() + QStringLiteral(".*")},
                                                QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : existing)
        if (name.compare(lower, Qt::CaseInsensitive) == 0)
            return folder + name;
    return folder + lower;
}

FileDialogResult QtDialogService::ShowFileDialog(const FileDialogRequest& request) {
    QFileDialog dialog(ParentFor(request.over), request.title);
    const bool save = request.kind == FileDialogKind::Save;
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // The extension is added here, not by Qt (which keeps the case it is given, and would check
    // the existence and the overwrite of the name without it); so are those checks.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(QtFilter(request.filter));
    // Read-only as a file manager: no delete, rename or new folder, so a locked window cannot
    // remove its own protection file through a dialog it still offers.
    dialog.setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::DontConfirmOverwrite |
                      QFileDialog::ReadOnly);
    if (!request.initialName.isEmpty()) {
        const QFileInfo initial(request.initialName);
        // Only a name that carries a folder moves the dialog there. A bare name such as "plan.tms"
        // is just filled in, and the dialog stays in the folder it starts in.
        if (initial.isAbsolute() || request.initialName.contains('/'))
            dialog.setDirectory(initial.absolutePath());
        dialog.selectFile(initial.fileName());
    }
    FileDialogResult result;
    QString path;
    // The same dialog object is run again after a refused name, so the user returns to the folder
    // and filter in use. The loop ends with an accepted name or with a cancel, which returns the
    // result as it was constructed.
    for (;;) {
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return result;
        // The extension must be added before the checks below, so that they test the name the
        // caller will get: "plan" may be missing while "plan.tms" exists and would be replaced.
        path = WithDefaultExtension(dialog.selectedFiles().constFirst(), request.defaultExtension);
        const bool exists = QFileInfo::exists(path);
        if (request.fileMustExist && !exists) {
            QMessageBox::warning(&dialog, request.title,
                                 path + QStringLiteral("\nFile not found.\nPlease verify the "
                                                       "correct file name was given."));
            continue;
        }
        // The question is asked only when all three conditions before it hold. Any answer but Yes,
        // closing the question included, leads back to the dialog.
        if (save && request.confirmOverwrite && exists &&
            QMessageBox::question(&dialog, request.title,
                                  path + QStringLiteral(" already exists.\nDo you want to "
                                                        "replace it?")) != QMessageBox::Yes)
            continue;
        break;
    }
    // This check stands after the loop, so a missing folder ends the call with Failed instead of
    // returning the user to the dialog.
    if (request.pathMustExist && !QFileInfo(path).absoluteDir().exists()) {
        result.outcome = DialogOutcome::Failed;
        result.error = QStringLiteral("Path not found");
        return result;
    }
    result.outcome = DialogOutcome::Chosen;
    result.path = path;
    result.fileTitle = QFileInfo(path).fileName();
    return result;
}

FontDialogResult QtDialogService::ShowFontDialog(const FontDialogRequest& request) {
    // Our own small dialog: Qt's offers every size, and only smallest..largest may be chosen.
    QDialog box(ParentFor(request.over));
    box.setWindowTitle(QStringLiteral("Font"));
    auto* form = new QFormLayout(&box);
    auto* family = new QFontComboBox(&box);
    family->setWritingSystem(QFontDatabase::Latin);
    family->setCurrentFont(QFont(request.name));
    auto* size = new QComboBox(&box);
    // Each size is stored as an int beside its text, and both the search for the wanted size and
    // the final reading use that int, not the text.
    for (int s = request.smallest; s <= request.largest; ++s)
        size->addItem(QString::number(s), s);
    // The list holds whole sizes only, so a fractional one is rounded to find its entry: 9.75
    // selects 10, and 8.5 selects 9.
    const int wanted = static_cast<int>(std::lround(request.size));
    const int index = size->findData(wanted);
    // A size outside the list falls back to 12: with 8 to 20 on offer, a request for 24 opens at
    // 12.
    size->setCurrentIndex(index >= 0 ? index : size->findData(12));
    form->addRow(QStringLiteral("&Font:"), family);
    form->addRow(QStringLiteral("&Size:"), size);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &box);
    form->addRow(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &box, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &box, &QDialog::reject);
    FontDialogResult result;
    // Checked before exec(), so the user gets no box with an empty font list. The count covers
    // only the families the Latin filter above lets through.
    if (family->count() == 0) {
        result.outcome = DialogOutcome::Failed;
        result.error = QStringLiteral("There are no fonts installed.");
        return result;
    }
    if (box.exec() != QDialog::Accepted)
        return result;
    result.outcome = DialogOutcome::Chosen;
    result.name = family->currentFont().family();
    result.size = size->currentData().toInt();
    return result;
}

ServerDialogResult QtDialogService::ShowServerDialog(const ServerDialogRequest& request) {
    QDialog box(ParentFor(request.over));
    box.setWindowTitle(QStringLiteral("Calendar Server"));
    auto* form = new QFormLayout(&box);
    auto* note = new QLabel(QStringLiteral("This one file and the calendar collection are brought "
                                           "together\nafter each load and save of it. Leave the "
                                           "address empty to stop."),
                            &box);
    form->addRow(note);
    auto* publishing =
        new QRadioButton(QStringLiteral("Publish &only: the file's events go to the server"), &box);
    auto* syncing = new QRadioButton(
        QStringLiteral("&Sync both ways: the server's changes come into the file"), &box);
    publishing->setObjectName(QStringLiteral("publishing"));
    syncing->setObjectName(QStringLiteral("syncing"));
    (request.sync ? syncing : publishing)->setChecked(true);
    form->addRow(publishing);
    form->addRow(syncing);
    auto* url = new QLineEdit(request.url, &box);
    url->setPlaceholderText(QStringLiteral("https://server/calendars/user/reminders/"));
    url->setMinimumWidth(360);
    auto* user = new QLineEdit(request.user, &box);
    auto* password = new QLineEdit(&box);
    // The field starts empty whatever password is kept, and the placeholder tells the user what
    // leaving it so means.
    password->setEchoMode(QLineEdit::Password);
    password->setPlaceholderText(QStringLiteral("(the one kept stays)"));
    form->addRow(QStringLiteral("&Address:"), url);
    form->addRow(QStringLiteral("&User:"), user);
    form->addRow(QStringLiteral("&Password:"), password);
    auto* file = new QLineEdit(request.file, &box);
    auto* browse = new QPushButton(QStringLiteral("&Browse..."), &box);
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(file, 1);
    fileRow->addWidget(browse);
    // A row of two controls takes no buddy of its own: the label's access key goes to the field.
    auto* fileLabel = new QLabel(QStringLiteral("&Event file:"), &box);
    fileLabel->setBuddy(file);
    form->addRow(fileLabel, fileRow);
    // Capturing box and request by reference is sound because the button can only be clicked while
    // exec() below runs, inside this call. Each browse starts from the text now in the field, not
    // from the request's file, and opens over this box. A cancelled browse leaves the field alone.
    QObject::connect(browse, &QPushButton::clicked, &box, [this, &box, file, &request] {
        FileDialogRequest chooser = request.browse;
        chooser.initialName = file->text();
        chooser.over = &box;
        const FileDialogResult chosen = FileDialog(chooser);
        if (chosen.outcome == DialogOutcome::Chosen)
            file->setText(chosen.path);
        else if (chosen.outcome == DialogOutcome::Failed)
            Message({chosen.error, MsgButtons::Ok, MsgIcon::Critical, {}, 0, &box});
    });
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &box);
    if (request.helpTopic > 0 && help_) {
        buttons->addButton(QDialogButtonBox::Help);
        QObject::connect(buttons, &QDialogButtonBox::helpRequested, &box,
                         [this, topic = request.helpTopic] { help_(topic); });
    }
    BindF1(box, help_, request.helpTopic);
    form->addRow(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &box, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &box, &QDialog::reject);
    ServerDialogResult result;
    if (box.exec() != QDialog::Accepted)
        return result;
    result.outcome = DialogOutcome::Chosen;
    // Blanks around the address and the user, easily pasted along, are dropped. The password and
    // the file name are taken exactly as typed, since blanks can be part of either. The address is
    // not checked here: an empty one is a valid answer, the one the note gives for stopping.
    result.url = url->text().trimmed();
    result.user = user->text().trimmed();
    result.password = password->text();
    result.file = file->text();
    result.sync = syncing->isChecked();
    password->clear();
    return result;
}

void QtDialogService::ShowPointer(Pointer pointer) {
    const bool busy = pointer == Pointer::Busy;
    // Qt keeps override cursors on a stack, so each set needs exactly one restore. Busy twice and
    // then another pointer pushes once and pops once; without this test the second Busy would
    // leave a wait cursor behind.
    if (busy == busy_)
        return;
    busy_ = busy;
    if (busy)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QGuiApplication::restoreOverrideCursor();
}

void QtBeeper::Beep() {
    QApplication::beep();
}

bool QtModifierKeys::ShiftHeld() const {
    // Asks the window system for the keys held at this moment. keyboardModifiers() would give the
    // state as of the last events Qt handled, which can lag behind.
    return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier);
}
