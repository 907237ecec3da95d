#include "HelpTopics.h"
#include "HelpWindow.h"
#include "TestSupport.h"
#include "WindowFocus.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QWindow>

namespace {

class HelpWindowTest : public IsolatedTest {
protected:
    QString SmallFile() {
        return WriteFile(QStringLiteral("small.hlp"),
                         "@@ 1 Contents\n- [Range|5]\n- [Find|13]\n"
                         "@@ 5 Range\nDays ahead. See [Find|13].\n"
                         "@@ 13 Find\nSearch the events for a word.\n");
    }
};

TEST_F(HelpWindowTest, LinksBackForwardAndContents) {
    SKIP_WITHOUT_WINDOW_FOCUS(); // Alt+Left is a shortcut
    HelpWindow help(SmallFile());
    help.ShowTopic(5);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&help)); // its shortcuts work in the active window
    EXPECT_TRUE(help.isVisible());
    EXPECT_EQ(help.CurrentTopic(), 5);
    EXPECT_TRUE(help.page->toPlainText().startsWith("Range"));
    EXPECT_EQ(help.windowTitle(), "Help - Range");
    EXPECT_FALSE(help.backButton->isEnabled()) << "the contents page was never shown";

    emit help.page->anchorClicked(QUrl(QStringLiteral("topic:13")));
    EXPECT_EQ(help.CurrentTopic(), 13);
    EXPECT_TRUE(help.backButton->isEnabled());
    EXPECT_FALSE(help.forwardButton->isEnabled());

    QTest::keyClick(&help, Qt::Key_Left, Qt::AltModifier);
    EXPECT_EQ(help.CurrentTopic(), 5);
    EXPECT_TRUE(help.forwardButton->isEnabled());
    QTest::mouseClick(help.forwardButton, Qt::LeftButton);
    EXPECT_EQ(help.CurrentTopic(), 13);
    QTest::mouseClick(help.backButton, Qt::LeftButton);
    EXPECT_EQ(help.CurrentTopic(), 5) << "the topic the window opened at";
    EXPECT_FALSE(help.backButton->isEnabled());

    // A new page drops the way forward.
    emit help.page->anchorClicked(QUrl(QStringLiteral("topic:13")));
    EXPECT_FALSE(help.forwardButton->isEnabled());
    QTest::keyClick(&help, Qt::Key_Home, Qt::AltModifier);
    EXPECT_EQ(help.CurrentTopic(), 1);

    // F1 in the help window: how to use it (not in this small file, so the contents).
    QTest::keyClick(&help, Qt::Key_F1);
    EXPECT_EQ(help.CurrentTopic(), 1);

    // A topic that is not there shows the contents; a foreign link goes nowhere.
    help.ShowTopic(99);
    EXPECT_EQ(help.CurrentTopic(), 1);
    emit help.page->anchorClicked(QUrl(QStringLiteral("https://example.org/")));
    EXPECT_EQ(help.CurrentTopic(), 1);

    // Closed and opened again at a topic: the pages of the last opening are not in its history.
    help.close();
    help.ShowTopic(13);
    EXPECT_EQ(help.CurrentTopic(), 13);
    EXPECT_FALSE(help.backButton->isEnabled());
    EXPECT_FALSE(help.forwardButton->isEnabled());
}

TEST_F(HelpWindowTest, SearchFromTheKeyboard) {
    SKIP_WITHOUT_WINDOW_FOCUS();
    HelpWindow help(SmallFile());
    help.ShowTopic(1);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&help));
    EXPECT_EQ(help.results->count(), 3) << "an empty search lists every topic";
    QTest::keyClick(&help, Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(help.searchBox->hasFocus());
    QTest::keyClicks(help.searchBox, QStringLiteral("find"));
    ASSERT_EQ(help.results->count(), 3);
    EXPECT_EQ(help.results->item(0)->text(), "Find") << "the title's match first";
    QTest::keyClick(help.searchBox, Qt::Key_Down);
    EXPECT_EQ(help.results->currentRow(), 1);
    QTest::keyClick(help.searchBox, Qt::Key_Up);
    QTest::keyClick(help.searchBox, Qt::Key_Return);
    EXPECT_EQ(help.CurrentTopic(), 13);
    EXPECT_EQ(help.page->textCursor().selectedText().toLower(), "find") << "the word is shown";

    help.searchBox->setText(QStringLiteral("nowhere at all"));
    ASSERT_EQ(help.results->count(), 1);
    QTest::keyClick(help.searchBox, Qt::Key_Return);
    EXPECT_EQ(help.CurrentTopic(), 13) << "the no-match line opens nothing";

    QTest::keyClick(&help, Qt::Key_Escape);
    EXPECT_FALSE(help.isVisible());
}

TEST_F(HelpWindowTest, EnterOpensTheResultChosenWithUpAndDown) {
    SKIP_WITHOUT_WINDOW_FOCUS();
    HelpWindow help(WriteFile(QStringLiteral("four.hlp"),
                              "@@ 1 Contents\n- [Range|5]\n- [Find|13]\n"
                              "@@ 5 Range\nDays ahead. See [Find|13].\n"
                              "@@ 13 Find\nSearch the events for a word.\n"
                              "@@ 22 Help window\nUp and Down choose.\n"));
    struct Case {
        QString search;
        std::vector<Qt::Key> keys;
        int opened;
    };
    // "find": Find (its title), then Contents and Range in file order.
    const Case cases[] = {
        {"find", {}, 13},
        {"find", {Qt::Key_Down}, 1},
        {"find", {Qt::Key_Down, Qt::Key_Down}, 5},
        {"find", {Qt::Key_Down, Qt::Key_Down, Qt::Key_Down}, 5}, // the last stays chosen
        {"find", {Qt::Key_Down, Qt::Key_Up}, 13},
        {"find", {Qt::Key_Up}, 13},
        {"range", {Qt::Key_Down}, 1},
        {"", {}, 1}, // every topic, in file order
        {"", {Qt::Key_Down, Qt::Key_Down}, 13},
    };
    for (const Case& c : cases) {
        help.ShowTopic(22);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&help));
        help.searchBox->clear();
        help.searchBox->setFocus();
        QTest::keyClicks(help.searchBox, c.search);
        for (Qt::Key key : c.keys)
            QTest::keyClick(help.searchBox, key);
        QTest::keyClick(help.searchBox, Qt::Key_Return);
        EXPECT_EQ(help.CurrentTopic(), c.opened)
            << c.search.toStdString() << " after " << c.keys.size() << " keys";
    }
}

// The first opening finds a place of its own, whether F1 came from a box or from a window.
TEST_F(HelpWindowTest, TheFirstOpeningFromInsideABoxIsCentredToo) {
    SKIP_WITHOUT_WINDOW_PLACES();
    HelpWindow plain(SmallFile());
    plain.ShowTopic(1);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&plain));
    const QPoint centred = plain.pos();
    plain.close();

    HelpWindow help(SmallFile());
    QMessageBox box(QMessageBox::Question, "Confirm Clean Up", "Delete?");
    QPoint placed;
    bool shown = false;
    QTimer::singleShot(0, [&] {
        help.ShowTopic(16);
        shown = QTest::qWaitForWindowExposed(&help);
        placed = help.pos();
        box.done(0);
    });
    box.exec();
    ASSERT_TRUE(shown);
    EXPECT_EQ(placed, centred);
    EXPECT_NE(placed, QPoint(0, 0));
}

TEST_F(HelpWindowTest, AMissingFileSaysWhereItWasLookedFor) {
    HelpWindow missing(QString{});
    missing.ShowTopic(5);
    EXPECT_FALSE(missing.HasFile());
    EXPECT_TRUE(missing.page->toPlainText().contains("Tamsel400.hlp\" was not found"));
    HelpWindow unreadable(PathOf(QStringLiteral("absent.hlp")));
    unreadable.ShowTopic(5);
    EXPECT_TRUE(unreadable.page->toPlainText().contains("cannot be read"));
}

// F1 in a modal box: the help window must take input while the box waits.
TEST_F(HelpWindowTest, AModalBoxDoesNotBlockTheHelpWindow) {
    HelpWindow help(SmallFile());
    help.ShowTopic(1);
    bool checked = false;
    QMessageBox outer(QMessageBox::Question, "Range", "outer");
    QMessageBox inner(QMessageBox::Warning, "Find", "inner");
    auto joinedTo = [&help](QWidget* box) {
        return box->windowHandle() && help.windowHandle() &&
               box->windowHandle()->isAncestorOf(help.windowHandle(), QWindow::IncludeTransients);
    };
    QTimer::singleShot(0, [&] {
        ASSERT_EQ(QApplication::activeModalWidget(), &outer);
        help.ShowTopic(5);
        EXPECT_TRUE(joinedTo(&outer));
        EXPECT_TRUE(help.isVisible());
        EXPECT_EQ(help.CurrentTopic(), 5);
        // A second box over the first: the help window moves along, and back when it closes.
        QTimer::singleShot(0, [&] {
            help.ShowTopic(13);
            EXPECT_TRUE(joinedTo(&inner));
            inner.done(0);
        });
        inner.exec();
        QTest::qWait(20);
        EXPECT_TRUE(help.isVisible());
        EXPECT_TRUE(joinedTo(&outer)) << "back with the box that still waits";
        outer.done(0);
        checked = true;
    });
    outer.exec();
    ASSERT_TRUE(checked);
    QTest::qWait(20);
    // The boxes are gone; the help window stays, on its own, where it was.
    EXPECT_TRUE(help.isVisible());
    EXPECT_EQ(help.parentWidget(), nullptr);
    EXPECT_EQ(help.CurrentTopic(), 13);
}

} // namespace
