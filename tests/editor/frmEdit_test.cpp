/*
 * Drives a real editor window through its controls with key, mouse and wheel events, and checks
 * both what the window shows and what arrives in the stored records. The fixture gives the window
 * a fixed clock, scripted dialogs and a beeper that counts, so answers have to be queued before
 * the action that asks. Dialogs, beeper and settings last for a whole test while each opening
 * replaces the window, which is why counts are cleared or compared as differences. Tests that
 * depend on the real keyboard focus or on window positions are skipped where the platform has none
 * to offer.
 */
#include "AppSettings.h"
#include "Clock.h"
#include "Desktop.h"
#include "DialogService.h"
#include "Doubles.h"
#include "EditorDoubles.h"
#include "EventFiles.h"
#include "HiddenTexts.h"
#include "Protection.h"
#include "ScriptedDialogs.h"
#include "SettingsStore.h"
#include "TestSupport.h"
#include "Twips.h"
#include "UserFolders.h"
#include "WindowFocus.h"
#include "frmEdit.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QWheelEvent>
#include <memory>

namespace {

// Typed as a keyboard or an input method delivers it: one key event a character, also for the
// characters that have no key of their own (keyClicks knows only ASCII).
void Type(QWidget* widget, const QString& text) {
    // Going by code points keeps a surrogate pair together: an emoji is two QChars but arrives as
    // one key event, as from an input method.
    for (const char32_t c : text.toUcs4())
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString::fromUcs4(&c, 1),
                            Qt::NoModifier);
}

class EditorWindowTest : public IsolatedTest {
protected:
    void SetUp() override {
        IsolatedTest::SetUp();
        // The tests close and replace their only window, which by default makes Qt tell the
        // application to quit.
        QApplication::setQuitOnLastWindowClosed(false);
        store_ = std::make_unique<IniSettingsStore>(SettingsFilePath(AppTitle()));
    }
    void TearDown() override {
        // The window goes first, since it was given a reference to the store and callbacks into
        // this fixture.
        window_.reset();
        store_.reset();
        IsolatedTest::TearDown();
    }

    // Calling this again builds the new window before the old one is destroyed. References and
    // control pointers taken from the earlier window are dangling afterwards.
    frmEdit& Open(const QString& currentFile = {}) {
        window_ = std::make_unique<frmEdit>(
            EditorWindowServices{{clock_, dialogs_, beeper_, settings_, TempFolderPath(),
                                  std::ref(import_), nullptr, [] { return QString(); }},
                                 *store_,
                                 protection_,
                                 [this] { return mainOpen_; },
                                 [this] { ++helps_; },
                                 {},
                                 [this] { ++closedCalls_; }});
        EXPECT_TRUE(window_->Load(currentFile));
        // Delivers the events posted so far, so that a test begins with a settled window.
        QCoreApplication::processEvents();
        return *window_;
    }
    // Four events with different repetitions, warning days and messages, so that a control left
    // showing the previous event is noticed after a move.
    QString FourEventFile() {
        return WriteFile("four.tms", FileOf({Event("Jan051997", Yearly, 3, "Mom's birthday"),
                                             Event("Feb101997", Monthly, 0, "Dentist"),
                                             Event("Mar011997", Once, 7, "party"),
                                             Event("Apr011997", Daily, 1, "Car")}));
    }

    FixedClock clock_{QDate(1996, 1, 15)};
    ScriptedDialogs dialogs_{AppTitle()};
    CountingBeeper beeper_;
    AppSettingsValues settings_;
    FailingImport import_;
    std::unique_ptr<IniSettingsStore> store_;
    // Built from dialogs_, which therefore has to be declared above it: members are initialised in
    // the order of their declaration.
    Protection protection_{StoredPassword(), ProtectionFile(ProtectionFilePath(), dialogs_)};
    std::unique_ptr<frmEdit> window_;
    // False makes the editor the last window of the program, which is when closing it writes the
    // settings.
    bool mainOpen_ = true;
    int helps_ = 0;
    int closedCalls_ = 0;
};

TEST_F(EditorWindowTest, ControlsAtTheirPlacesWithTheirCaptions) {
    frmEdit& w = Open();
    struct Placed {
        QWidget* control;
        QRect twips;
        QString caption;
    };
    // Places are in twips and go through Px before they are compared. An empty caption stands for
    // a control that is neither a button nor a label, whose text is not checked.
    const std::vector<Placed> placed{
        {w.Controls().Cmd[1], {120, 0, 972, 372}, "&Open"},
        {w.Controls().Cmd[2], {1200, 0, 972, 372}, "&Save"},
        {w.Controls().Cmd[3], {2280, 0, 972, 372}, "&Quit"},
        {w.Controls().Cmd[4], {3480, 0, 972, 372}, "&New Rec."},
        {w.Controls().Cmd[5], {4560, 0, 972, 372}, "&Del Rec."},
        {w.Controls().Cmd[6], {5640, 0, 972, 372}, "Du&p Rec."},
        {w.Controls().Cmd[0], {3840, 3480, 2655, 495}, "&Update"},
        {w.Controls().Lbl[3], {240, 480, 3255, 495}, "Current Record:"},
        {w.Controls().HPos, {240, 720, 3255, 255}, {}},
        {w.Controls().DateBox, {240, 1320, 3255, 285}, {}},
        {w.Controls().MessageBox, {240, 1920, 3255, 2055}, {}},
        {w.Controls().Lbl[2], {3840, 480, 2655, 525}, "&3. Warn in advance:"},
        {w.Controls().HWarn, {3840, 720, 2655, 255}, {}},
        {w.Controls().Cmb, {4920, 1260, 1575, 315}, {}},
        {w.Controls().Chk[1], {3840, 1800, 2655, 375}, "&5. Enabled."},
        {w.Controls().Chk[2], {3840, 2280, 2655, 375}, "&6. Backdated warning."},
        {w.Controls().Chk[3], {3840, 2760, 2655, 375}, "&7. Automatic Clean Up."},
        {w.Controls().Lbl[4], {0, 4200, 6735, 255}, ""},
    };
    for (const Placed& p : placed) {
        EXPECT_EQ(p.control->geometry(), QRect(Px(p.twips.x()), Px(p.twips.y()),
                                               Px(p.twips.width()), Px(p.twips.height())))
            << p.caption.toStdString();
        // Check boxes are QAbstractButtons as well, so their captions are compared here too.
        if (auto* button = qobject_cast<QAbstractButton*>(p.control)) {
            EXPECT_EQ(button->text(), p.caption);
        }
        if (auto* label = qobject_cast<QLabel*>(p.control)) {
            EXPECT_EQ(label->text(), p.caption);
        }
    }
    EXPECT_EQ(w.Controls().Lbl[0]->pos(), QPoint(Px(240), Px(1080)));
    EXPECT_EQ(w.Controls().Lbl[0]->text(), "&1. Date:");
    // The buddy makes the label's mnemonic work: Alt+1 puts the focus into the date box.
    EXPECT_EQ(w.Controls().Lbl[0]->buddy(), w.Controls().DateBox);
    EXPECT_EQ(w.Controls().Lbl[1]->text(), "&2. Messages:");
    EXPECT_EQ(w.Controls().Lbl[1]->buddy(), w.Controls().MessageBox);
    EXPECT_EQ(w.Controls().Lbl[5]->text(), "&4. Activate:");
    EXPECT_EQ(w.Controls().Lbl[5]->buddy(), w.Controls().Cmb);
    // The position in the list is the number of the repetition itself, so the order of the items
    // must not change: index 4 is Once.
    EXPECT_EQ(w.Controls().Cmb->count(), 5);
    EXPECT_EQ(w.Controls().Cmb->itemText(4), "Once");
    // With 0 to 49 days and a page of 7, a page moves the warning by a week.
    EXPECT_EQ(w.Controls().HWarn->maximum(), 49);
    EXPECT_EQ(w.Controls().HWarn->pageStep(), 7);
    EXPECT_EQ(w.Controls().HPos->pageStep(), 5);
    EXPECT_EQ(w.windowTitle(), AppTitle() + " Editor");
    EXPECT_FALSE(w.windowFlags() & Qt::WindowMaximizeButtonHint);
    // Equal smallest and largest sizes are what keeps the user from resizing the window.
    EXPECT_EQ(w.minimumSize(), w.maximumSize());

    struct Entry {
        QAction* action;
        const char* text;
        QKeySequence keys;
    };
    // Empty keys mean that the entry must have no shortcut. The pop-up's Find has none although
    // the menu's has Ctrl+F, because Qt treats one key on two active actions as ambiguous and
    // triggers neither.
    const std::vector<Entry> entries{
        {w.Controls().miF[0], "&New", {}},
        {w.Controls().miF[1], "&Open...", QKeySequence(Qt::CTRL | Qt::Key_O)},
        {w.Controls().miF[2], "&Save", QKeySequence(Qt::CTRL | Qt::Key_S)},
        {w.Controls().miF[3], "Save &As...", QKeySequence(Qt::CTRL | Qt::Key_A)},
        {w.Controls().miF[5], "Set As De&fault", {}},
        {w.Controls().miF[12], "&Quit Editor", QKeySequence(Qt::CTRL | Qt::Key_Q)},
        {w.Controls().miR[0], "&New", QKeySequence(Qt::CTRL | Qt::Key_N)},
        {w.Controls().miR[1], "&Delete", QKeySequence(Qt::CTRL | Qt::Key_D)},
        {w.Controls().miR[3], "&Find...", QKeySequence(Qt::CTRL | Qt::Key_F)},
        {w.Controls().miR[4], "F&ind Next", QKeySequence(Qt::Key_F3)},
        {w.Controls().miR[6], "Du&plicate", {}},
        {w.Controls().miH[0], "&Contents", {}},
        {w.Controls().miH[2], "&About...", QKeySequence(Qt::SHIFT | Qt::Key_F1)},
        {w.Controls().Pop[0], "&Update", {}},
        {w.Controls().Pop[2], "&Find...", {}},
        {w.Controls().Pop[4], "&Set As Default", {}},
    };
    for (const Entry& e : entries) {
        EXPECT_EQ(e.action->text(), e.text);
        EXPECT_EQ(e.action->shortcut(), e.keys) << e.text;
    }
    for (int n : {4, 6, 11})
        EXPECT_TRUE(w.Controls().miF[n]->isSeparator());
    // Entry 11 is in both loops: it is a separator and is hidden together with entries 7 to 10.
    for (int n = 7; n <= 11; ++n)
        EXPECT_FALSE(w.Controls().miF[n]->isVisible());
    // Without events the menu's Delete is disabled, while Find and the Del Rec. button stay
    // enabled.
    EXPECT_FALSE(w.Controls().miR[1]->isEnabled());
    EXPECT_TRUE(w.Controls().miR[3]->isEnabled());
    EXPECT_TRUE(w.Controls().Cmd[5]->isEnabled());
}

TEST_F(EditorWindowTest, TypingNavigatingAndTheEnterKey) {
    SKIP_WITHOUT_WINDOW_FOCUS();
    frmEdit& w = Open(FourEventFile());
    EXPECT_EQ(w.Controls().Lbl[3]->text(), "Current Record: 1 of 4");
    EXPECT_EQ(w.Controls().DateBox->text(), "Jan 05, 1997");
    EXPECT_EQ(w.windowTitle(), AppTitle() + " Editor [four.tms]");
    EXPECT_TRUE(w.Controls().miR[1]->isEnabled());

    // The scroll bar's own step is used, so the move takes the same way as a click on the arrow.
    // The bar counts events from 1.
    w.Controls().HPos->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(w.Controls().Lbl[3]->text(), "Current Record: 2 of 4");
    EXPECT_EQ(w.Controls().MessageBox->toPlainText(), "Dentist");
    EXPECT_EQ(w.Controls().Cmb->currentIndex(), Monthly);

    // Enter in the date box moves on to the message box and adds nothing.
    w.Controls().DateBox->setFocus();
    // With everything selected, the typed text replaces the old date instead of being added to it.
    w.Controls().DateBox->selectAll();
    QTest::keyClicks(w.Controls().DateBox, "Jan 5");
    QTest::keyClick(w.Controls().DateBox, Qt::Key_Return);
    EXPECT_TRUE(w.Controls().MessageBox->hasFocus());
    EXPECT_EQ(w.Controls().DateBox->text(), "Jan 5");
    // The caret is at the start of the loaded message, so the input comes before "Dentist". The
    // tags check that the box treats them as plain text.
    QTest::keyClicks(w.Controls().MessageBox->viewport(), "<b>x</b>");
    EXPECT_TRUE(w.Core().RecChanged());

    // Daily disables the backdated warning; the label follows the warning days.
    w.Controls().Cmb->setCurrentIndex(Daily);
    EXPECT_FALSE(w.Controls().Chk[2]->isEnabled());
    w.Controls().HWarn->setValue(2);
    EXPECT_EQ(w.Controls().Lbl[2]->text(), "&3. Warn in advance: 2 days");

    // Leaving event 2 stores its changes. No Update is made before this, so the record read next
    // proves it.
    w.Controls().HPos->setValue(4);
    EXPECT_EQ(w.Controls().Lbl[3]->text(), "Current Record: 4 of 4");
    // Records count from 1 and the header is the first, so event n is record n + 1: event 2 is
    // read as record 3.
    const auto stored = EventRecord::FromBytes(*w.Core().WorkingCopy().Read(3));
    // "Jan 5" was typed without a year, and the year comes from the fixed clock, which stands in
    // 1996.
    EXPECT_EQ(stored.Date, "Jan051996");
    EXPECT_EQ(TrimSpaces(stored.Message), "<b>x</b>Dentist");
    EXPECT_EQ(stored.Activate, Daily);
    EXPECT_EQ(stored.Warn, 2);
}

TEST_F(EditorWindowTest, EachNumberedLabelComesJustBeforeItsControlInTheFocusOrder) {
    frmEdit& w = Open();
    const auto c = w.Controls();
    // The order follows the numbered labels 1 to 7, then the buttons with Update first, and ends
    // with the position bar.
    const std::vector<QWidget*> expected{c.DateBox, c.MessageBox, c.HWarn,  c.Cmb,    c.Chk[1],
                                         c.Chk[2],  c.Chk[3],     c.Cmd[0], c.Cmd[1], c.Cmd[2],
                                         c.Cmd[3],  c.Cmd[4],     c.Cmd[5], c.Cmd[6], c.HPos};
    EXPECT_FALSE(c.Chk[3]->isEnabled()); // Yearly: Tab passes it over
    QWidget* at = c.DateBox;
    for (std::size_t i = 1; i < expected.size(); ++i) {
        if (!expected[i]->isEnabled())
            continue;
        // Walks on past widgets where Tab does not stop, such as the labels. The focus chain is a
        // ring, so the walk ends at the latest when it is back at the date box.
        do
            at = at->nextInFocusChain();
        while (!(at->focusPolicy() & Qt::TabFocus) || !at->isEnabled());
        EXPECT_EQ(at, expected[i]) << i;
    }
    for (int i : {0, 1, 2, 5})
        EXPECT_EQ(c.Lbl[i]->buddy(), (std::vector<QWidget*>{c.DateBox, c.MessageBox, c.HWarn,
                                                            nullptr, nullptr, c.Cmb})[i]);
}

TEST_F(EditorWindowTest, TheMessageBoxHoldsAThousandStoredBytes) {
    frmEdit& w = Open();
    // 999 bytes leave room for one more. Enter needs two, which would make 1001, so it is refused.
    // The first b fills the thousandth byte and the second is refused.
    w.Controls().MessageBox->setPlainText(QString(999, 'a'));
    // setPlainText leaves the caret at the start, while the typing is to go on at the end.
    w.Controls().MessageBox->moveCursor(QTextCursor::End);
    QTest::keyClick(w.Controls().MessageBox->viewport(),
                    Qt::Key_Return); // two bytes on file: too many
    EXPECT_EQ(w.Controls().MessageBox->toPlainText(), QString(999, 'a'));
    QTest::keyClick(w.Controls().MessageBox->viewport(), Qt::Key_B);
    QTest::keyClick(w.Controls().MessageBox->viewport(), Qt::Key_B);
    EXPECT_EQ(w.Controls().MessageBox->toPlainText(), QString(999, 'a') + "b");
    EXPECT_EQ(w.Core().Fields().message, QString(999, 'a') + "b");
}

// Left and Right by real key presses on both scroll bars: Right is the next event and one more
// day; the other keys step as a scroll bar's do.
TEST_F(EditorWindowTest, TheArrowKeysOfBothScrollBars) {
    std::vector<EventRecord> twelve;
    // Twelve events leave room on both sides of position 6 for a page of 5: Page Up ends at 1 and
    // Page Down at 11, neither cut off by the end of the bar.
    for (int i = 1; i <= 12; ++i)
        twelve.push_back(Event(QDate(1997, 1, i), Yearly, 0, "event " + QByteArray::number(i)));
    frmEdit& w = Open(WriteFile("twelve.tms", FileOf(twelve)));
    const struct {
        bool position; // HPos, else HWarn
        Qt::Key key;
        int from, to;
    } cases[] = {
        {true, Qt::Key_Right, 6, 7},       {true, Qt::Key_Left, 6, 5},
        {true, Qt::Key_Up, 6, 5},          {true, Qt::Key_Down, 6, 7},
        {true, Qt::Key_PageUp, 6, 1},      {true, Qt::Key_PageDown, 6, 11},
        {true, Qt::Key_Home, 6, 1},        {true, Qt::Key_End, 6, 12},
        {true, Qt::Key_Right, 12, 12},     {false, Qt::Key_Right, 10, 11},
        {false, Qt::Key_Left, 10, 9},      {false, Qt::Key_Up, 10, 9},
        {false, Qt::Key_Down, 10, 11},     {false, Qt::Key_PageUp, 10, 3},
        {false, Qt::Key_PageDown, 10, 17}, {false, Qt::Key_Home, 10, 0},
        {false, Qt::Key_End, 10, 49},      {false, Qt::Key_Left, 0, 0},
    };
    for (const auto& c : cases) {
        QScrollBar* bar = c.position ? w.Controls().HPos : w.Controls().HWarn;
        // Each case sets its own start, so it does not depend on where the case before it ended.
        bar->setValue(c.from);
        bar->setFocus();
        QTest::keyClick(bar, c.key);
        EXPECT_EQ(bar->value(), c.to) << (c.position ? "HPos " : "HWarn ") << c.key;
        // A moved bar is not enough: the shown event or the stored warning days must have followed
        // it.
        if (c.position) {
            EXPECT_EQ(w.Controls().Lbl[3]->text(),
                      "Current Record: " + QString::number(c.to) + " of 12");
        } else {
            EXPECT_EQ(w.Core().Fields().warn, c.to);
        }
    }
}

// A wheel turned over the list or a scroll bar on the way to somewhere else changes nothing; with
// the focus there it does.
TEST_F(EditorWindowTest, TheWheelChangesOnlyTheControlWithTheFocus) {
    SKIP_WITHOUT_WINDOW_FOCUS();
    frmEdit& w = Open(FourEventFile());
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    const frmEditControls c = w.Controls();
    // A step is one notch, which Qt reports as 120. The negative sign turns the wheel towards the
    // user, so positive steps go down the list and raise a scroll bar's value. The event is sent
    // straight to the control, whatever has the focus.
    const auto turn = [](QWidget* control, int steps) {
        const QPointF at(control->width() / 2.0, control->height() / 2.0);
        QWheelEvent wheel(at, control->mapToGlobal(at), {}, QPoint(0, -120 * steps), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(control, &wheel);
    };
    // With the focus in the date box, none of the three turns below may reach a value.
    c.DateBox->setFocus();
    const int activate = c.Cmb->currentIndex();
    const int warn = c.HWarn->value();
    turn(c.Cmb, 2);
    turn(c.HWarn, 1);
    turn(c.HPos, 1);
    EXPECT_EQ(c.Cmb->currentIndex(), activate);
    EXPECT_EQ(c.HWarn->value(), warn);
    EXPECT_EQ(c.HPos->value(), 1);
    EXPECT_FALSE(w.Core().RecChanged());
    // The wheel does not take the focus to the list by itself either.
    EXPECT_NE(c.Cmb->focusPolicy(), Qt::WheelFocus);

    c.HWarn->setFocus();
    turn(c.HWarn, 1);
    EXPECT_NE(c.HWarn->value(), warn);
    c.Cmb->setFocus();
    turn(c.Cmb, 1);
    EXPECT_NE(c.Cmb->currentIndex(), activate);
}

// What the message box shows is what is stored: each edit, then Update, then the record's
// bytes in the working copy.
TEST_F(EditorWindowTest, MessageEditsRoundTripThroughTheStoredBytes) {
    SKIP_WITHOUT_WINDOW_FOCUS(); // pasting needs a seat's clipboard
    // The non-breaking space has a byte of its own in the code page, A0. The smiley has none, and
    // the emoji not only has none but is also two QChars long.
    const QString nbsp(QChar(0x00A0));
    const QString smiley(QChar(0x263A));
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    // A paste is cut where the next character no longer fits. In "a line break takes two", 995 + b
    // + CR LF + c makes 999 bytes. The second break would make 1001, so the paste ends there and d
    // is dropped as well.
    const struct {
        const char* name;
        QString before; // in the box, caret at its end
        bool paste;     // else typed
        QString input;
        // Some literals are written in two parts because a hex escape takes in all hex digits that
        // follow: the b after A0 would be read as part of the number.
        QByteArray stored;
        // Typing beeps for each refused character, so two foreign ones give 2. A paste beeps once,
        // however many characters it loses.
        int beeps;
    } cases[] = {
        {"paste past the limit", QString(990, 'a'), true, QString(20, 'b'),
         QByteArray(990, 'a') + QByteArray(10, 'b'), 1},
        {"a line break takes two", QString(995, 'a'), true, "b\nc\nd",
         QByteArray(995, 'a') + "b\r\nc", 1},
        {"paste that fits", "x", true, "yz", "xyz", 0},
        {"typed at the limit", QString(1000, 'a'), false, "b", QByteArray(1000, 'a'), 1},
        {"non-breaking space typed", "a", false, nbsp + "b",
         "a\xA0"
         "b",
         0},
        {"non-breaking space pasted", "", true, "1" + nbsp + "000",
         "1\xA0"
         "000",
         0},
        {"outside the code page typed", "x", false, smiley + QChar(0x03A9) + "y", "xy", 2},
        {"outside the code page pasted", "x", true, smiley + "y" + QChar(0x03A9), "xy", 1},
        {"an emoji counts for nothing", QString(999, 'a'), true, emoji + "z",
         QByteArray(999, 'a') + "z", 1},
        {"the euro sign is ours", "", false, QString(QChar(0x20AC)), "\x80", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with a new window on a newly written file, so nothing stored by the
        // case before remains.
        frmEdit& w = Open(WriteFile("one.tms", FileOf({Event("Jan051997", Yearly, 0, "old")})));
        QPlainTextEdit* box = w.Controls().MessageBox;
        box->setPlainText(c.before);
        box->moveCursor(QTextCursor::End);
        box->setFocus();
        // The beeper counts on through all cases, so only the difference belongs to this one.
        const int beeps = beeper_.Count();
        if (c.paste) {
            QApplication::clipboard()->setText(c.input);
            QTest::keyClick(box->viewport(), Qt::Key_V, Qt::ControlModifier);
        } else {
            Type(box->viewport(), c.input);
        }
        EXPECT_EQ(beeper_.Count() - beeps, c.beeps);
        if (c.beeps > 0) {
            EXPECT_FALSE(w.Controls().Lbl[4]->text().isEmpty());
        }
        // Stores the fields in the working copy, where the only event is record 2, after the
        // header.
        w.ButtonClick(EditorButton::Update);
        const auto stored = EventRecord::FromBytes(*w.Core().WorkingCopy().Read(2));
        EXPECT_EQ(TrimSpaces(stored.Message), c.stored);
        // toPlainText would turn non-breaking spaces into ordinary ones and hide a difference. The
        // raw text keeps them but separates its lines with a Unicode paragraph separator, which is
        // replaced to allow the comparison.
        QString shown = box->document()->toRawText();
        shown.replace(QChar::ParagraphSeparator, '\n');
        EXPECT_EQ(shown, ShownMessage(stored.Message)) << "shown is stored";
    }
}

// The date box takes no character that the code page lacks either.
TEST_F(EditorWindowTest, TheDateBoxTellsOfACharacterItCannotStore) {
    frmEdit& w = Open(FourEventFile());
    QLineEdit* box = w.Controls().DateBox;
    box->setFocus();
    box->selectAll();
    // The five characters before the smiley are taken. The smiley is refused with one beep and
    // named in the hint line, and the caret stays at 5, behind the last accepted character.
    Type(box, QString("Jan 6") + QChar(0x263A));
    EXPECT_EQ(box->text(), "Jan 6");
    EXPECT_EQ(w.Core().Fields().date, "Jan 6");
    EXPECT_EQ(beeper_.Count(), 1);
    EXPECT_TRUE(w.Controls().Lbl[4]->text().contains(QChar(0x263A)));
    EXPECT_EQ(box->cursorPosition(), 5);
}

TEST_F(EditorWindowTest, HintsAndThePopUpMenu) {
    SKIP_WITHOUT_WINDOW_FOCUS(); // the hints follow the focus
    frmEdit& w = Open();
    QEvent enter(QEvent::Enter);
    // The event is sent by hand, so the hint does not depend on where the real pointer is.
    QApplication::sendEvent(w.Controls().Cmd[1], &enter);
    EXPECT_EQ(w.Controls().Lbl[4]->text(), "Opens a file.");
    QApplication::sendEvent(w.Controls().Chk[3], &enter);
    EXPECT_EQ(w.Controls().Lbl[4]->text(), "Use this options to enable automatic clean up.");
    // Over the date label the line stays; the bare background asks for F1.
    QTest::mouseMove(w.Controls().Lbl[0]);
    EXPECT_EQ(w.Controls().Lbl[4]->text(), "Use this options to enable automatic clean up.");
    // This point lies in the gap between the columns: the left controls end at 240 + 3255 = 3495
    // twips and the right ones begin at 3840.
    QTest::mouseMove(w.centralWidget(), QPoint(Px(3700), Px(3300)));
    EXPECT_EQ(w.Controls().Lbl[4]->text(), "Press F1 for help.");

    // A right click in the text box must not bring up the editor's pop-up menu.
    QTest::mouseClick(w.Controls().DateBox, Qt::RightButton);
    EXPECT_FALSE(w.Controls().mnPop->isVisible());
    // The press alone opens the menu and returns while it is open, so the test can look at it and
    // then has to hide it.
    QTest::mousePress(w.Controls().Cmd[0], Qt::RightButton);
    EXPECT_TRUE(w.Controls().mnPop->isVisible());
    w.Controls().mnPop->hide();
}

TEST_F(EditorWindowTest, ClosingAsksAndTheLastWindowSavesTheSettings) {
    frmEdit& w = Open(FourEventFile());
    w.Controls().DateBox->setText("Feb 2, 1997");
    dialogs_.Then(MsgAnswer::Cancel);
    // close() returns false when the window refuses, as it must after Cancel.
    EXPECT_FALSE(w.close());
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(dialogs_.Messages().back().message.text, "Save changes?");
    // From here on the editor is the last window, so closing it has to write the settings.
    mainOpen_ = false;
    settings_.EditorRecentFiles[3] = "kept";
    dialogs_.Then(MsgAnswer::No);
    w.FileCommand(EditorFileMenu::Quit);
    EXPECT_FALSE(w.isVisible());
    // The cancelled attempt must not have reported a close, so the count is 1 after two attempts.
    EXPECT_EQ(closedCalls_, 1);
    // A second store on the same path reads what is really on file and not what the window's store
    // holds in memory.
    IniSettingsStore written(SettingsFilePath(AppTitle()));
    EXPECT_TRUE(written.Read("Editor", "Left", "").has_value());
    // The working copy must be gone too, although the changes were not saved.
    EXPECT_TRUE(QDir(TempFolderPath()).entryList({"~tm*"}, QDir::Files).isEmpty());
}

// Quit in an editor without events, after typing an event: one question; Yes stores the typed
// values as event 1 and saves them, through Save As as there is no file yet. Every box is the
// editor's own, over the editor.
TEST_F(EditorWindowTest, QuitWithoutEventsAsksOnceAndYesSavesWhatWasTyped) {
    frmEdit& w = Open();
    w.Controls().DateBox->setText("Mar 3, 1997");
    w.Controls().MessageBox->setPlainText("typed");
    const QString path = PathOf("new.tms");
    // The answers are used in the order in which they are queued: Yes to the question, then the
    // path for Save As.
    dialogs_.Then(MsgAnswer::Yes).ThenChoose(path);
    w.FileCommand(EditorFileMenu::Quit);
    EXPECT_FALSE(w.isVisible());
    ASSERT_EQ(dialogs_.Messages().size(), 1u);
    EXPECT_EQ(dialogs_.Messages()[0].message.text, "Save changes?");
    // Calls holds both messages and file dialogs, and the kind tells which of the two parts of a
    // call is filled in.
    for (const ScriptedDialogs::Call& call : dialogs_.Calls())
        EXPECT_EQ(call.kind == ScriptedDialogs::Call::Message ? call.message.over : call.file.over,
                  &w);
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray bytes = saved.readAll();
    // The header record and one event. More would mean that the typed values were stored twice.
    ASSERT_EQ(bytes.size(), 2 * EventRecordSize);
    const auto event = EventRecord::FromBytes(bytes.mid(EventRecordSize));
    EXPECT_EQ(event.Date, "Mar031997");
    EXPECT_EQ(TrimSpaces(event.Message), "typed");
}

// Typed values that are no event: the user hears why, and the editor stays open with them.
TEST_F(EditorWindowTest, QuitWithoutEventsAndWithoutADateSaysWhyAndStaysOpen) {
    frmEdit& w = Open();
    w.Controls().MessageBox->setPlainText("no date yet");
    // Yes leads to storing the typed values first. That fails on the empty date, so nothing is
    // saved and the quit is called off.
    dialogs_.Then(MsgAnswer::Yes);
    w.FileCommand(EditorFileMenu::Quit);
    EXPECT_TRUE(w.isVisible());
    QStringList texts;
    for (const auto& call : dialogs_.Messages())
        texts << call.message.text;
    EXPECT_EQ(texts, QStringList({"Save changes?", "Date is of invalid format."}));
    EXPECT_EQ(w.Controls().MessageBox->toPlainText(), "no date yet");
    EXPECT_TRUE(w.Core().FileChanged());
    // With No the values are not stored, so the bad date no longer stands in the way of closing.
    dialogs_.Then(MsgAnswer::No);
    w.FileCommand(EditorFileMenu::Quit);
    EXPECT_FALSE(w.isVisible());
}

TEST_F(EditorWindowTest, APlaceOffEveryScreenComesBackToOne) {
    SKIP_WITHOUT_WINDOW_PLACES();
    // The places are set before the window opens, since it takes its position from them. Both are
    // at the ends of the 16-bit range, far off any usual screen.
    settings_.EditorLeft = 32767;
    settings_.EditorTop = -32768;
    frmEdit& w = Open();
    EXPECT_TRUE(QGuiApplication::primaryScreen()->availableGeometry().contains(w.pos()));
}

// A held arrow of the position bar on a changed record whose date is not valid: one message and
// one set-back, not a step repeated for as long as the arrow is held. On valid records the held
// arrow goes on stepping.
TEST_F(EditorWindowTest, AHeldArrowOnABadDateTellsOnce) {
    frmEdit& w = Open(FourEventFile());
    QScrollBar* bar = w.Controls().HPos;
    // Three pixels from the right edge at half height, which is inside the bar's right arrow.
    const QPoint arrow(bar->width() - 3, bar->height() / 2);
    w.Controls().DateBox->setText("not a date");
    dialogs_.ClearCalls();
    QTest::mousePress(bar, Qt::LeftButton, {}, arrow);
    // Longer than the delay after which a held arrow begins to repeat, so a press that went on
    // would ask again and again.
    QTest::qWait(800);
    QTest::mouseRelease(bar, Qt::LeftButton, {}, arrow);
    ASSERT_EQ(dialogs_.Messages().size(), 1u);
    EXPECT_EQ(dialogs_.Messages()[0].message.text, "Date is of invalid format.");
    EXPECT_EQ(bar->value(), 1);
    EXPECT_EQ(w.Controls().Lbl[3]->text(), "Current Record: 1 of 4");

    w.Controls().DateBox->setText("Jan 5, 1997");
    QTest::mousePress(bar, Qt::LeftButton, {}, arrow);
    QTest::qWait(800);
    QTest::mouseRelease(bar, Qt::LeftButton, {}, arrow);
    // One press moves by one event, so getting from 1 to 4 takes the repetition. This shows that
    // the set-back before did not switch it off for good.
    EXPECT_EQ(bar->value(), 4);
    EXPECT_EQ(dialogs_.Messages().size(), 1u);
}

// A modal box takes the release of a press on either scroll bar: the press ends when it opens.
TEST_F(EditorWindowTest, AModalBoxEndsAHeldArrow) {
    frmEdit& w = Open(FourEventFile());
    for (QScrollBar* bar : {w.Controls().HWarn, w.Controls().HPos}) {
        bar->setValue(bar->minimum());
        QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(bar->width() - 3, bar->height() / 2));
        // The timer opens the box only once events are processed again, when the press is already
        // under way. The box closes itself after 50 ms, well within the 100 ms waited below.
        QTimer::singleShot(0, &w, [&w] {
            QDialog box(&w);
            box.setModal(true);
            QTimer::singleShot(50, &box, &QDialog::accept);
            box.exec();
        });
        QTest::qWait(100);
        const int atClose = bar->value();
        // Once more longer than the delay before repeating, so a press that had outlived the box
        // would show as a changed value.
        QTest::qWait(700);
        EXPECT_EQ(bar->value(), atClose) << (bar == w.Controls().HPos ? "HPos" : "HWarn");
        // A bar that has run to its end stands still as well, so the comparison above means
        // something only below the maximum.
        EXPECT_LT(bar->value(), bar->maximum());
        QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(bar->width() - 3, bar->height() / 2));
    }
}

// The menus' keys reach the menus from the text boxes too, which would take some of them for
// themselves (Ctrl+A selects all, Ctrl+D deletes a character).
TEST_F(EditorWindowTest, MenuKeysWinInTheTextBoxes) {
    SKIP_WITHOUT_WINDOW_FOCUS();
    for (TextBox box : {TextBox::Date, TextBox::Message}) {
        SCOPED_TRACE(int(box));
        frmEdit& w = Open(FourEventFile());
        // Shortcuts work only in the active window, so the test waits for it to become active.
        w.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
        const frmEditControls c = w.Controls();
        // The cast gives both branches a common type, as the two boxes are of unrelated pointer
        // types otherwise.
        QWidget* focus = box == TextBox::Date ? static_cast<QWidget*>(c.DateBox) : c.MessageBox;
        // The keys also carry out their commands. Ctrl+Q therefore stands last, since it closes
        // the window that the others need.
        const struct {
            QAction* entry;
            QKeyCombination keys;
        } cases[] = {
            {c.miF[3], Qt::CTRL | Qt::Key_A},  {c.miR[1], Qt::CTRL | Qt::Key_D},
            {c.miR[3], Qt::CTRL | Qt::Key_F},  {c.miR[4], QKeyCombination(Qt::Key_F3)},
            {c.miF[1], Qt::CTRL | Qt::Key_O},  {c.miF[2], Qt::CTRL | Qt::Key_S},
            {c.miR[0], Qt::CTRL | Qt::Key_N},  {c.miH[2], Qt::SHIFT | Qt::Key_F1},
            {c.miF[12], Qt::CTRL | Qt::Key_Q},
        };
        for (const auto& k : cases) {
            int triggered = 0;
            const auto counting =
                QObject::connect(k.entry, &QAction::triggered, [&triggered] { ++triggered; });
            // Set again for each key, because the command before it may have moved the focus.
            focus->setFocus();
            QTest::keyClick(focus, k.keys.key(), k.keys.keyboardModifiers());
            // The counter lives for one round of the loop only, so the connection that refers to
            // it must not outlast it.
            QObject::disconnect(counting);
            EXPECT_EQ(triggered, 1) << k.entry->text().toStdString();
        }
    }
}

} // namespace
