/*
 * Tests filter and twip conversion, then drives message, input, file and server dialogs the way a
 * user would. A dialog call blocks in its own event loop, so WhenBoxOpens has to queue its work
 * before the call. The queued function runs inside that loop, inspects the box and answers it,
 * after which the call returns its result. Locals captured by reference carry what was seen back
 * to the test body.
 */
#include "QtDialogs.h"
#include "Twips.h"
#include "WindowFocus.h"

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

TEST(QtFilter, TurnsPairsIntoQtsFilterForm) {
    struct Case {
        const char *filter, *expected;
    };
    // The pattern half of a pair decides and the bracketed text is rebuilt from it: "Old
    // (wrong)|*.qrv" becomes "Old (*.qrv *.QRV)". A last part without a pattern, such as
    // "dangling", is dropped.
    const Case cases[] = {
        // "*.*" is every file, also one without a dot in its name.
        // Names tell case apart here: both cases of an extension are listed.
        {"Text Files (*.txt)|*.txt|All Files (*.*)|*.*", "Text Files (*.txt *.TXT);;All Files (*)"},
        {"Event Files|*.TMS", "Event Files (*.tms *.TMS)"},
        {"Tamsel Files (*.tms;*.qrv)|*.tms;*.qrv", "Tamsel Files (*.tms *.TMS *.qrv *.QRV)"},
        {"Old (wrong)|*.qrv", "Old (*.qrv *.QRV)"},
        {"Text Files (*.txt)|*.txt|dangling", "Text Files (*.txt *.TXT)"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QtDialogService::QtFilter(QString::fromLatin1(c.filter)),
                  QString::fromLatin1(c.expected))
            << c.filter;
}

// An inch is 1440 twips, so at 96 dpi a pixel is 1440 / 96 = 15 twips and 6600 twips are 440
// pixels. The optional second argument is the dpi: 96 pixels at 120 dpi are 96 * 1440 / 120 = 1152
// twips.
TEST(Twips, FifteenTwipsAPixelAt96Dpi) {
    EXPECT_EQ(TwipsToPixels(15), 1);
    EXPECT_EQ(TwipsToPixels(1440), 96);
    EXPECT_EQ(TwipsToPixels(6600), 440);
    EXPECT_EQ(TwipsToPixels(1440, 192), 192);
    EXPECT_EQ(TwipsToPixels(0), 0);
    EXPECT_DOUBLE_EQ(PixelsToTwips(440), 6600);
    EXPECT_DOUBLE_EQ(PixelsToTwips(96, 120), 1152);
}

namespace {

// Runs once the next modal box is open: looks at it, then closes it the way act says.
template <typename Act> void WhenBoxOpens(Act act) {
    // A zero timer fires only when events are next processed, which is inside the dialog's loop.
    // The lambda holds a copy of act, but whatever act captured by reference must live until the
    // dialog call returns.
    QTimer::singleShot(0, [act] {
        QWidget* box = QApplication::activeModalWidget();
        if (!box) {
            ADD_FAILURE() << "no box was open";
            return;
        }
        act(box);
        // A failed ASSERT inside act leaves only act, with the box still open. Closing it here
        // lets the modal loop end; otherwise the test would hang.
        if (box->isVisible())
            box->close();
    });
}

} // namespace

TEST(QtDialogService, AMessageBoxShowsItsTextUnderItsTitle) {
    QtDialogService dialogs(QStringLiteral("Tamsl 4.00"));
    QString title, text;
    WhenBoxOpens([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(box, nullptr);
        title = box->windowTitle();
        text = box->text();
        EXPECT_EQ(box->icon(), QMessageBox::Warning);
        ASSERT_NE(box->button(QMessageBox::No), nullptr);
        EXPECT_NE(box->button(QMessageBox::Cancel), nullptr);
        box->button(QMessageBox::No)->click();
    });
    EXPECT_EQ(
        dialogs.Message(
            {"First line\r\nSecond line", MsgButtons::YesNoCancel, MsgIcon::Exclamation, {}, 0}),
        MsgAnswer::No);
    EXPECT_EQ(title, "Tamsl 4.00") << "no title given: the application title";
    // The CR LF of the request arrives as a single line feed.
    EXPECT_EQ(text, "First line\nSecond line");

    // No button is pressed here: WhenBoxOpens closes the box, and QMessageBox takes its only
    // button, OK, as the answer to that.
    WhenBoxOpens([&](QWidget* w) { title = w->windowTitle(); });
    EXPECT_EQ(dialogs.Message({"x", MsgButtons::Ok, MsgIcon::Critical, "Range", 0}), MsgAnswer::Ok);
    EXPECT_EQ(title, "Range");
}

TEST(QtDialogService, AQuestionCanMakeNoTheDefault) {
    QtDialogService dialogs(QStringLiteral("Tamsl 4.00"));
    bool noIsDefault = false;
    WhenBoxOpens([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(box, nullptr);
        noIsDefault =
            box->defaultButton() != nullptr && box->defaultButton() == box->button(QMessageBox::No);
    });
    MessageBoxRequest question{"Replace?", MsgButtons::YesNo, MsgIcon::Exclamation, {}, 0};
    // Counts from one, so 2 of Yes and No is No.
    question.defaultButton = 2;
    dialogs.Message(question);
    EXPECT_TRUE(noIsDefault);
}

TEST(QtDialogService, AnInputBoxGivesTheTypedTextOrNothingOnCancel) {
    QtDialogService dialogs(QStringLiteral("Tamsl 4.00"));
    int helpShown = 0;
    dialogs.SetHelpHandler([&](int topic) { helpShown = topic; });
    QString shownDefault;
    WhenBoxOpens([&](QWidget* box) {
        auto* edit = box->findChild<QLineEdit*>();
        auto* buttons = box->findChild<QDialogButtonBox*>();
        ASSERT_TRUE(edit && buttons);
        shownDefault = edit->text();
        ASSERT_NE(buttons->button(QDialogButtonBox::Help), nullptr);
        // Help must report its topic without ending the box, since the typing and the OK below
        // still need it open.
        buttons->button(QDialogButtonBox::Help)->click();
        edit->setText("45");
        buttons->button(QDialogButtonBox::Ok)->click();
    });
    EXPECT_EQ(dialogs.Input({"Days:", "Range", "30", 5}), "45");
    EXPECT_EQ(shownDefault, "30");
    EXPECT_EQ(helpShown, 5);

    WhenBoxOpens([&](QWidget* box) {
        EXPECT_EQ(box->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Help), nullptr)
            << "no topic, no Help button";
        box->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
    });
    // A null and an empty QString compare equal, so this does not tell Cancel from an emptied
    // field.
    EXPECT_EQ(dialogs.Input({"Days:", "Range", "30", 0}), QString());
}

TEST(QtDialogService, ANameWithoutExtensionGetsTheOneThatIsThereOrALowerCaseOne) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.path() + '/';
    for (const char* name : {"low.tms", "up.TMS", "rep.txt", "rep.TXT", "mixed.Txt"}) {
        QFile file(folder + QLatin1String(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // An existing file that matches apart from case wins: "up" finds up.TMS and "mixed" finds
    // mixed.Txt. Where both rep.txt and rep.TXT exist, the lower-case one is taken. Without a
    // match the extension is added in lower case, and "lo" must not be completed to low.tms. A
    // typed extension stays, and an empty default adds nothing.
    const struct {
        const char *typed, *extension, *chosen;
    } cases[] = {
        {"low", "TMS", "low.tms"}, {"up", "TMS", "up.TMS"},
        {"rep", "TXT", "rep.txt"}, {"mixed", "TXT", "mixed.Txt"},
        {"new", "TMS", "new.tms"}, {"low.qrv", "TMS", "low.qrv"},
        {"low", "", "low"},        {"lo", "TMS", "lo.tms"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QtDialogService::WithDefaultExtension(folder + QLatin1String(c.typed),
                                                        QLatin1String(c.extension)),
                  folder + QLatin1String(c.chosen))
            << c.typed;

    // Through the dialog: "low" typed in an Open dialog that wants an existing file.
    QtDialogService dialogs(QStringLiteral("Tamsl 4.00"));
    WhenBoxOpens([&](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(dialog, nullptr);
        dialog->setDirectory(folder);
        dialog->selectFile(QStringLiteral("low"));
        // accept is a protected slot of QFileDialog, so it is called by name through the
        // meta-object.
        QMetaObject::invokeMethod(dialog, "accept");
    });
    FileDialogRequest request;
    request.filter = QStringLiteral("Event Files (*.tms)|*.tms");
    request.defaultExtension = QStringLiteral("TMS");
    // No file is called plain "low", so the choice can succeed only once the name stands for
    // low.tms.
    request.fileMustExist = true;
    const FileDialogResult result = dialogs.FileDialog(request);
    EXPECT_EQ(result.outcome, DialogOutcome::Chosen);
    EXPECT_EQ(result.path, folder + "low.tms");
    EXPECT_EQ(result.fileTitle, "low.tms");
}

TEST(QtDialogService, EveryFileDialogIsReadOnlyAsAFileManager) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile kept(dir.path() + QStringLiteral("/.hidden"));
    ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
    kept.close();
    QFile plain(dir.path() + QStringLiteral("/kept.txt"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    QtDialogService dialogs(QStringLiteral("Tamsl 4.00"));
    for (const FileDialogKind kind : {FileDialogKind::Open, FileDialogKind::Save}) {
        SCOPED_TRACE(kind == FileDialogKind::Open ? "open" : "save");
        bool looked = false;
        WhenBoxOpens([&](QWidget* w) {
            auto* dialog = qobject_cast<QFileDialog*>(w);
            ASSERT_NE(dialog, nullptr);
            looked = true;
            EXPECT_TRUE(dialog->testOption(QFileDialog::ReadOnly));
            // Qt builds this model, and the named child widgets looked up below, for its own
            // widget dialog; a native platform dialog would not have them.
            auto* model = dialog->findChild<QFileSystemModel*>();
            ASSERT_NE(model, nullptr);
            EXPECT_TRUE(model->isReadOnly()) << "no rename by editing a name";
            auto* newFolder = dialog->findChild<QToolButton*>(QStringLiteral("newFolderButton"));
            ASSERT_NE(newFolder, nullptr);
            EXPECT_FALSE(newFolder->isEnabled());
            // The pop-up menu of a file, as the user opens it: nothing there may change the folder.
            auto* view = dialog->findChild<QListView*>(QStringLiteral("listView"));
            ASSERT_NE(view, nullptr);
            // Lets pending events be handled, such as the model's folder listing, before the
            // current index is used to place the menu.
            QCoreApplication::processEvents();
            QStringList offered;
            // The menu runs a loop of its own, so this look is queued before the signal that opens
            // it, just as WhenBoxOpens does for a dialog. If no popup is found, offered stays
            // empty and the check below fails.
            QTimer::singleShot(0, [&] {
                QWidget* popup = QApplication::activePopupWidget();
                if (!popup)
                    return;
                // Access key marks are stripped from the texts, as "&Rename" would not match
                // "Rename" in the comparison below.
                for (QAction* action : popup->actions())
                    if (action->isVisible() && action->isEnabled() && !action->isSeparator())
                        offered << action->text().remove('&');
                popup->close();
            });
            emit view->customContextMenuRequested(view->visualRect(view->currentIndex()).center());
            // Without this, an empty list would let the loop that follows pass without having
            // looked at anything.
            EXPECT_FALSE(offered.isEmpty()) << "the pop-up menu was shown";
            for (const char* changing : {"Rename", "Delete", "New Folder"})
                EXPECT_FALSE(offered.contains(QLatin1String(changing)))
                    << offered.join(", ").toStdString();
            dialog->reject();
        });
        FileDialogRequest request;
        request.kind = kind;
        request.initialName = dir.path() + QStringLiteral("/kept.txt");
        request.filter = QStringLiteral("All Files (*.*)|*.*");
        EXPECT_EQ(dialogs.FileDialog(request).outcome, DialogOutcome::Cancelled);
        EXPECT_TRUE(looked);
    }
    EXPECT_TRUE(QFile::exists(dir.path() + QStringLiteral("/.hidden")));
}

TEST(QtDialogService, TheServerDialogShowsItsFileAndBrowseChoosesAnother) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString first = dir.path() + QStringLiteral("/first.tms");
    const QString second = dir.path() + QStringLiteral("/second.tms");
    for (const QString& path : {first, second}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    QtDialogService dialogs(QStringLiteral("Tamsl 4.00"));
    ServerDialogRequest request;
    request.url = QStringLiteral("https://cal.example/c/");
    request.file = first;
    request.browse.filter = QStringLiteral("Event Files (*.tms)|*.tms");
    request.browse.fileMustExist = true;
    bool shown = false;
    bool labelled = false; // the file's label gives its access key to the file's field
    WhenBoxOpens([&](QWidget* box) {
        for (const QLineEdit* edit : box->findChildren<QLineEdit*>())
            shown = shown || edit->text() == first;
        // The buddy is the widget that a label's access key moves to. The cast gives null for
        // anything but a line edit, and the && then stops before text() is called on it.
        for (const QLabel* label : box->findChildren<QLabel*>())
            if (label->text() == QStringLiteral("&Event file:"))
                labelled = qobject_cast<QLineEdit*>(label->buddy()) &&
                           qobject_cast<QLineEdit*>(label->buddy())->text() == first;
        QPushButton* browse = nullptr;
        for (QPushButton* button : box->findChildren<QPushButton*>())
            if (button->text() == QStringLiteral("&Browse..."))
                browse = button;
        ASSERT_NE(browse, nullptr);
        // Queued from within the server dialog's own look, because click() below blocks until the
        // chooser closes. By the time this runs, the chooser is the active modal widget.
        WhenBoxOpens([&](QWidget* w) {
            auto* chooser = qobject_cast<QFileDialog*>(w);
            ASSERT_NE(chooser, nullptr);
            chooser->selectFile(second);
            QMetaObject::invokeMethod(chooser, "accept");
        });
        browse->click();
        auto* buttons = box->findChild<QDialogButtonBox*>();
        ASSERT_NE(buttons, nullptr);
        buttons->button(QDialogButtonBox::Ok)->click();
    });
    const ServerDialogResult result = dialogs.ServerDialog(request);
    EXPECT_TRUE(shown);
    EXPECT_TRUE(labelled);
    EXPECT_EQ(result.outcome, DialogOutcome::Chosen);
    EXPECT_EQ(result.file, second);
    EXPECT_EQ(result.url, request.url);
    // The request left sync alone and no choice was clicked, so the default comes back.
    EXPECT_FALSE(result.sync);
}

// Publishing or syncing: the dialog opens on the setting's choice and gives back the one made.
TEST(QtDialogService, TheServerDialogOffersPublishingOrSyncing) {
    QtDialogService dialogs(QStringLiteral("Tamsl 4.00"));
    // Each round opens on one choice and picks the other, so a dialog that merely echoed the
    // request would fail. With sync false it opens on publishing, syncing is clicked, and the
    // result must be true.
    for (const bool sync : {false, true}) {
        ServerDialogRequest request;
        request.url = QStringLiteral("https://cal.example/c/");
        request.sync = sync;
        bool opened = false; // on the setting's choice
        WhenBoxOpens([&](QWidget* box) {
            auto* publishing = box->findChild<QRadioButton*>(QStringLiteral("publishing"));
            auto* syncing = box->findChild<QRadioButton*>(QStringLiteral("syncing"));
            ASSERT_TRUE(publishing && syncing);
            // Both buttons are checked, so neither two marked choices nor none would pass.
            opened = syncing->isChecked() == sync && publishing->isChecked() != sync;
            (sync ? publishing : syncing)->click();
            box->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        });
        const ServerDialogResult result = dialogs.ServerDialog(request);
        EXPECT_TRUE(opened) << sync;
        EXPECT_EQ(result.sync, !sync);
    }
}

// F1 anywhere in the dialog opens its topic, as in every other box; the dialog stays open.
TEST(QtDialogService, F1InTheServerDialogOpensItsHelpTopic) {
    SKIP_WITHOUT_WINDOW_FOCUS();
    QtDialogService dialogs(QStringLiteral("Tamsl 4.00"));
    // A list rather than a single number, so that a second call of the handler for one key press
    // would show.
    std::vector<int> topics;
    dialogs.SetHelpHandler([&](int topic) { topics.push_back(topic); });
    ServerDialogRequest request;
    request.helpTopic = 8;
    bool openAfter = false;
    WhenBoxOpens([&](QWidget* box) {
        // The key press needs an active window to work as a shortcut, so wait for that before
        // sending it.
        ASSERT_TRUE(QTest::qWaitForWindowActive(box));
        auto* url = box->findChild<QLineEdit*>();
        ASSERT_NE(url, nullptr);
        QTest::keyClick(url, Qt::Key_F1);
        // Read straight after the key, because WhenBoxOpens closes the box as soon as this
        // function returns.
        openAfter = box->isVisible();
    });
    dialogs.ServerDialog(request);
    EXPECT_EQ(topics, std::vector<int>{8});
    EXPECT_TRUE(openAfter);
}
