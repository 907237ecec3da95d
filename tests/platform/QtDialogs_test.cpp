#include "QtDialogs.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

TEST(QtFilter, TurnsPairsIntoQtsFilterForm) {
    struct Case {
        const char *filter, *expected;
    };
    const Case cases[] = {
        // "*.*" is every file, also one without a dot in its name.
        {"Text Files (*.txt)|*.txt|All Files (*.*)|*.*", "Text Files (*.txt);;All Files (*)"},
        {"Event Files|*.tms", "Event Files (*.tms)"},
        {"Tamsel Files (*.tms;*.qrv)|*.tms;*.qrv", "Tamsel Files (*.tms *.qrv)"},
        {"Old (wrong)|*.qrv", "Old (*.qrv)"},
        {"Text Files (*.txt)|*.txt|dangling", "Text Files (*.txt)"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QtDialogService::QtFilter(QString::fromLatin1(c.filter)),
                  QString::fromLatin1(c.expected))
            << c.filter;
}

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
    QTimer::singleShot(0, [act] {
        QWidget* box = QApplication::activeModalWidget();
        if (!box) {
            ADD_FAILURE() << "no box was open";
            return;
        }
        act(box);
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
    EXPECT_EQ(text, "First line\nSecond line");

    WhenBoxOpens([&](QWidget* w) { title = w->windowTitle(); });
    EXPECT_EQ(dialogs.Message({"x", MsgButtons::Ok, MsgIcon::Critical, "Range", 0}), MsgAnswer::Ok);
    EXPECT_EQ(title, "Range");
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
    EXPECT_EQ(dialogs.Input({"Days:", "Range", "30", 0}), QString());
}
