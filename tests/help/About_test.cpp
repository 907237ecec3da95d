/*
 * Checks the About box through its own widgets: size, place and texts, the double-click that
 * switches to the acknowledgements, and the keys that close it. Each test gives the box a
 * ScriptedDialogs, whose title ends up in the window title and which tells the current pointer.
 * The last test opens the box through HelpService, where ShowAbout does not return until the box
 * closes, so its checks run from a timer inside that call.
 */
#include "About.h"
#include "DialogService.h"
#include "HelpService.h"
#include "HelpWindow.h"
#include "ScriptedDialogs.h"
#include "TestSupport.h"
#include "WindowFocus.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

void DoubleClick(QWidget* widget) {
    QTest::mouseDClick(widget, Qt::LeftButton);
}

TEST(About, TheBoxAsDrawn) {
    ScriptedDialogs dialogs(QStringLiteral("Tamsl 4.00"));
    About box(dialogs);
    box.show();
    EXPECT_EQ(box.windowTitle(), "About Tamsl 4.00");
    // A pixel is 15 twips here: 5520 / 15 = 368 and 4020 / 15 = 268.
    EXPECT_EQ(box.size(), QSize(368, 268)); // 5520 x 4020 twips
    // Equal limits keep the user from resizing the box.
    EXPECT_EQ(box.minimumSize(), box.maximumSize());
    EXPECT_FALSE(box.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(box.isModal());
    const QRect screen = box.screen()->geometry();
    if (WindowPlacesKnown()) {
        // Centred on its screen: with a width of 1920 the box starts at (1920 - 368) / 2 = 776,
        // plus the screen's own x, which need not be 0 with several screens.
        EXPECT_EQ(box.pos(), QPoint(screen.x() + (screen.width() - box.width()) / 2,
                                    screen.y() + (screen.height() - box.height()) / 2));
    }
    EXPECT_EQ(box.Lbl[0]->text(), "Tamsl (TM) for Windows 95");
    EXPECT_TRUE(box.Lbl[0]->font().bold());
    EXPECT_TRUE(box.Lbl[1]->text().contains("Tamsl"));
    EXPECT_TRUE(box.Lbl[1]->text().endsWith("Version 4.00"));
    EXPECT_TRUE(box.Lbl[1]->font().bold());
    EXPECT_TRUE(box.Lbl[1]->alignment() & Qt::AlignLeft);
    // 1600 / 15 is 106.67, so the height is rounded up to 107.
    EXPECT_EQ(box.Lbl[1]->size(), QSize(249, 107)); // 3735 x 1600 twips
    for (QLabel* image : {box.Img[0], box.Img[2]}) {
        EXPECT_EQ(image->size(), QSize(32, 32));
        EXPECT_FALSE(image->pixmap().isNull()) << "the program's icon";
    }
    // y grows downwards, so Img[2] is the picture below the line and Img[0] the one above it.
    EXPECT_GT(box.Img[2]->y(), box.Line1->y());
    EXPECT_LT(box.Img[0]->y(), box.Line1->y());
    EXPECT_EQ(box.Line1->height(), 2);
    EXPECT_EQ(box.Cmd_OK->text(), "OK");
    EXPECT_TRUE(box.Cmd_OK->isDefault());
    EXPECT_GT(box.Cmd_OK->x(), box.width() / 2);
}

TEST(About, DoubleClicksSwitchToTheAcknowledgementsAndBack) {
    ScriptedDialogs dialogs;
    About box(dialogs);
    box.show();
    DoubleClick(box.Img[2]);
    EXPECT_TRUE(box.ShowsAcknowledgements());
    // Kept to compare with the text after the third switch, which must be the same again.
    const QString thanks = box.Lbl[1]->text();
    for (const char* name : {"Qt", "Lesser General Public License v3", "libsodium", "ISC",
                             "GoogleTest", "BSD 3-Clause"})
        EXPECT_TRUE(thanks.contains(QLatin1String(name))) << name;
    EXPECT_FALSE(box.Lbl[1]->font().bold());
    EXPECT_TRUE(box.Lbl[1]->alignment() & Qt::AlignHCenter);
    DoubleClick(box.Img[0]);
    EXPECT_TRUE(box.ShowsAcknowledgements()) << "only the lower picture switches";
    DoubleClick(box.Img[2]);
    EXPECT_FALSE(box.ShowsAcknowledgements());
    EXPECT_EQ(box.Lbl[1]->text(), About::InformationText());
    EXPECT_TRUE(box.Lbl[1]->font().bold());
    EXPECT_TRUE(box.Lbl[1]->alignment() & Qt::AlignLeft);
    DoubleClick(box.Img[2]);
    EXPECT_TRUE(box.ShowsAcknowledgements()) << "an odd number of double-clicks";
    EXPECT_EQ(box.Lbl[1]->text(), thanks);

    // Every opening is a new box: the information text first.
    About again(dialogs);
    // The first box still shows the acknowledgements here, so a state shared between boxes would
    // be noticed.
    EXPECT_FALSE(again.ShowsAcknowledgements());
    EXPECT_EQ(again.Lbl[1]->text(), About::InformationText());
}

TEST(About, EnterAndEscPressOk) {
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        ScriptedDialogs dialogs;
        About box(dialogs);
        box.show();
        QTest::keyClick(&box, key);
        EXPECT_FALSE(box.isVisible()) << key;
        // QDialog by itself rejects on Escape, so Accepted proves that the key was led to OK.
        EXPECT_EQ(box.result(), QDialog::Accepted) << key;
        EXPECT_EQ(dialogs.CurrentPointer(), Pointer::Busy) << "until the entry resets it";
    }
}

TEST(About, ShownModallyByTheHelpServiceWithItsOwnHelpTopic) {
    SKIP_WITHOUT_WINDOW_FOCUS(); // F1 is a shortcut of the active box
    ScriptedDialogs dialogs;
    HelpService help(dialogs);
    bool shown = false;
    help.SetAboutProbe([&](About& box) {
        // The probe runs before the box waits for input; a zero timer puts the checks into the
        // box's own event loop. With the box as context, the timer is dropped if the box goes
        // first.
        QTimer::singleShot(0, &box, [&] {
            ASSERT_EQ(QApplication::activeModalWidget(), &box);
            EXPECT_EQ(dialogs.CurrentPointer(), Pointer::Normal) << "normal once built";
            ASSERT_TRUE(QTest::qWaitForWindowActive(&box));
            QTest::keyClick(&box, Qt::Key_F1);
            ASSERT_NE(help.Window(), nullptr);
            EXPECT_EQ(help.Window()->CurrentTopic(), 6);
            EXPECT_TRUE(help.Window()->isVisible());
            // An ASSERT in this lambda leaves only the lambda, so the flag tells the test that the
            // checks above it got through.
            shown = true;
            // Closing the box is what lets ShowAbout return.
            QTest::keyClick(&box, Qt::Key_Escape);
        });
    });
    help.ShowAbout(nullptr);
    EXPECT_TRUE(shown);
    EXPECT_EQ(dialogs.CurrentPointer(), Pointer::Normal) << "set back when the box has closed";
    EXPECT_GE(dialogs.BusyCount(), 2) << "while built, and at OK";
    ASSERT_NE(help.Window(), nullptr) << "the help window outlives the box";
    EXPECT_TRUE(help.Window()->isVisible());
}

} // namespace
