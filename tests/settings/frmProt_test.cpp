/*
 * Drives the password dialog with simulated keys and clicks, using a StoredPassword and a scripted
 * dialog service that records message boxes and the pointer. Whether a password is set when the
 * dialog opens decides its mode: without one it asks for a new password twice, with one it asks
 * once in order to remove it. Tests therefore prepare password_ before calling Open(). They then
 * read the outcome from the dialog, password_ and dialogs_.
 */
#include "DialogService.h"
#include "Protection.h"
#include "ScriptedDialogs.h"
#include "TestSupport.h"
#include "WindowFocus.h"
#include "frmProt.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

// The dialog works on the fixture's password_ and dialogs_, so it must not outlive them. Tests
// hold it in a local unique_ptr, which is destroyed before the fixture's members.
class frmProtTest : public IsolatedTest {
protected:
    // Opens the dialog as the Protection... entry does, types into its fields and presses key.
    std::unique_ptr<frmProt> Open() {
        // show() returns at once, where exec() would hold the test in its own event loop. Typing
        // and clicking are left to the caller.
        auto dialog = std::make_unique<frmProt>(password_, dialogs_, nullptr);
        dialog->show();
        return dialog;
    }

    static bool Matches(const StoredPassword& stored, const char* typed) {
        QString text = QString::fromUtf8(typed);
        return stored.Matches(text);
    }

    // ASSERT_TRUE needs a void function and leaves only this helper on failure; the calling test
    // carries on.
    void SetPassword(const char* typed) {
        QString text = QString::fromUtf8(typed);
        ASSERT_TRUE(password_.SetFrom(text));
    }

    StoredPassword password_;
    ScriptedDialogs dialogs_{QStringLiteral("Tamsl 4.00")};
};

TEST_F(frmProtTest, TheDialogAsDrawn) {
    auto dialog = Open();
    EXPECT_EQ(dialog->windowTitle(), "Protection");
    // 15 twips make one pixel here: 3480 / 15 = 232 and 2295 / 15 = 153. The position below
    // follows the same scale.
    EXPECT_EQ(dialog->size(), QSize(232, 153)); // 3480 x 2295 twips
    EXPECT_EQ(dialog->pos(), QPoint(220, 159)); // 3300, 2385 twips
    EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize()) << "fixed border";
    const Qt::WindowFlags flags = dialog->windowFlags();
    EXPECT_FALSE(flags & Qt::WindowSystemMenuHint);
    EXPECT_FALSE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(dialog->isModal());
    EXPECT_EQ(dialog->Lbl[0]->text(), "&Enter Password:");
    EXPECT_EQ(dialog->Lbl[1]->text(), "&Retype Password:");
    EXPECT_EQ(dialog->Lbl[0]->buddy(), dialog->Txt[0]);
    EXPECT_EQ(dialog->Lbl[1]->buddy(), dialog->Txt[1]);
    EXPECT_EQ(dialog->Cmd[0]->text(), "&OK");
    EXPECT_EQ(dialog->Cmd[1]->text(), "&Cancel");
    EXPECT_TRUE(dialog->Cmd[0]->isDefault());
    for (QLineEdit* field : dialog->Txt) {
        EXPECT_EQ(field->echoMode(), QLineEdit::Password);
        EXPECT_TRUE(field->text().isEmpty());
        // A 21st character cannot be typed.
        QTest::keyClicks(field, QStringLiteral("abcdefghijklmnopqrstuvwxyz"));
        EXPECT_EQ(field->text(), "abcdefghijklmnopqrst");
        // displayText() is what appears on screen: one asterisk for each of the 20 characters kept
        // out of 26 typed.
        EXPECT_EQ(field->displayText(), QString(20, QLatin1Char('*')));
    }
    // The fixture starts without a password, so the dialog is in setting mode and the second field
    // is usable.
    EXPECT_FALSE(dialog->Removing());
    EXPECT_TRUE(dialog->Txt[1]->isEnabled());
    EXPECT_TRUE(dialog->Lbl[1]->isEnabled());
}

TEST_F(frmProtTest, SettingAPassword) {
    const struct {
        const char* first;
        const char* second;
        bool closes;
        bool set;
    } cases[] = {
        {"", "", true, false},              // empty: no password, nothing written
        {"Secret", "secret", false, false}, // letter case counts
        {"abc", "", false, false},
        {"", "abc", false, false},
        {"abc", "abc", true, true},
        {"a b", "a b", true, true},
    };
    for (const auto& c : cases) {
        // Must come before Open(): the "abc" case leaves a password behind, and the next dialog
        // would otherwise open in removal mode.
        password_.Clear();
        // Drops the messages of earlier cases, so the count of one below belongs to this case
        // alone.
        dialogs_.ClearCalls();
        auto dialog = Open();
        QTest::keyClicks(dialog->Txt[0], QString::fromLatin1(c.first));
        QTest::keyClicks(dialog->Txt[1], QString::fromLatin1(c.second));
        QTest::keyClick(dialog->Txt[1], Qt::Key_Return); // OK is the default button
        EXPECT_EQ(dialog->isVisible(), !c.closes) << c.first << "/" << c.second;
        EXPECT_EQ(password_.IsSet(), c.set) << c.first << "/" << c.second;
        if (c.set) {
            EXPECT_TRUE(Matches(password_, c.first));
        }
        if (c.closes) {
            EXPECT_EQ(dialog->result(), QDialog::Accepted);
            EXPECT_TRUE(dialogs_.Messages().empty());
            EXPECT_EQ(dialogs_.CurrentPointer(), Pointer::Busy) << "until the entry resets it";
        } else {
            // ASSERT stops the test here if no message came, before the first element is read.
            ASSERT_EQ(dialogs_.Messages().size(), 1u);
            EXPECT_EQ(dialogs_.Messages()[0].message.text, "Entries do not match");
            EXPECT_EQ(dialogs_.Messages()[0].message.icon, MsgIcon::Exclamation);
            // Both texts stay as typed.
            EXPECT_EQ(dialog->Txt[0]->text(), QString::fromLatin1(c.first));
            EXPECT_EQ(dialog->Txt[1]->text(), QString::fromLatin1(c.second));
        }
    }
}

TEST_F(frmProtTest, RemovingThePassword) {
    SetPassword("Secret");
    auto dialog = Open();
    EXPECT_TRUE(dialog->Removing());
    EXPECT_FALSE(dialog->Txt[1]->isEnabled());
    EXPECT_FALSE(dialog->Lbl[1]->isEnabled());

    // Three near misses: other letter case, nothing at all, and a trailing space, which shows that
    // the entry is not trimmed. setText replaces the whole field, so no attempt adds to the one
    // before.
    for (const char* wrong : {"secret", "", "Secret "}) {
        dialog->Txt[0]->setText(QString::fromLatin1(wrong));
        QTest::mouseClick(dialog->Cmd[0], Qt::LeftButton);
        EXPECT_TRUE(dialog->isVisible()) << wrong;
        EXPECT_TRUE(password_.IsSet());
    }
    const auto messages = dialogs_.Messages();
    ASSERT_EQ(messages.size(), 3u) << "as often as the user tries";
    EXPECT_EQ(messages[2].message.text, "Wrong password.");
    EXPECT_EQ(messages[2].message.icon, MsgIcon::Exclamation);

    dialog->Txt[0]->setText(QStringLiteral("Secret"));
    QTest::keyClick(dialog->Txt[0], Qt::Key_Return);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_FALSE(password_.IsSet());
    // The closed dialog is only hidden and still owned by the unique_ptr, so its field can be
    // read.
    EXPECT_TRUE(dialog->Txt[0]->text().isEmpty()) << "the typed text does not linger";
}

TEST_F(frmProtTest, AnEmptyOlderPasswordIsRemovedWithAnEmptyField) {
    // An empty line from the file counts as a set password, unlike two empty fields in the dialog,
    // which set nothing. Removal mode therefore opens, and the untouched field already matches.
    ASSERT_TRUE(password_.TakeFileLine(QByteArray()));
    auto dialog = Open();
    ASSERT_TRUE(dialog->Removing());
    QTest::mouseClick(dialog->Cmd[0], Qt::LeftButton);
    EXPECT_FALSE(password_.IsSet());
}

TEST_F(frmProtTest, CancelAndEscChangeNothing) {
    for (bool esc : {false, true}) {
        for (bool set : {false, true}) {
            password_.Clear();
            if (set)
                SetPassword("pw");
            // The stored line is compared as bytes, which covers both the unset and the set state.
            const QByteArray before = password_.Line();
            auto dialog = Open();
            // The entry is one that OK would accept: the right password in removal mode, a
            // matching pair in setting mode. If Cancel or Esc took the OK path, the stored line
            // would change and the test would notice.
            QTest::keyClicks(dialog->Txt[0], QStringLiteral("pw"));
            // The second field is disabled while a password is set, so it is filled only in
            // setting mode.
            if (!set)
                QTest::keyClicks(dialog->Txt[1], QStringLiteral("pw"));
            if (esc)
                QTest::keyClick(dialog->Txt[0], Qt::Key_Escape);
            else
                QTest::mouseClick(dialog->Cmd[1], Qt::LeftButton);
            EXPECT_FALSE(dialog->isVisible());
            EXPECT_EQ(dialog->result(), QDialog::Rejected);
            EXPECT_EQ(password_.Line(), before) << "esc " << esc << " set " << set;
            EXPECT_EQ(dialogs_.CurrentPointer(), Pointer::Busy);
        }
    }
    // Nothing clears the recorder between the rounds, so this one check covers all four
    // combinations.
    EXPECT_TRUE(dialogs_.Messages().empty());
}

TEST_F(frmProtTest, F1ShowsTheDialogsTopic) {
    // The key test depends on the window becoming active, which not every platform grants.
    SKIP_WITHOUT_WINDOW_FOCUS();
    auto dialog = Open();
    std::vector<int> topics;
    dialog->SetHelp([&topics](int topic) { topics.push_back(topic); });
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
    QTest::keyClick(dialog->Txt[0], Qt::Key_F1);
    // Comparing the whole vector also proves that the help handler ran exactly once.
    EXPECT_EQ(topics, std::vector<int>{4});
    EXPECT_TRUE(dialog->isVisible());
}

} // namespace
