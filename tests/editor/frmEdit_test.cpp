#include "AppSettings.h"
#include "Clock.h"
#include "Desktop.h"
#include "DialogService.h"
#include "Doubles.h"
#include "EditorDoubles.h"
#include "EventFiles.h"
#include "HiddenTexts.h"
#include "OsFiles.h"
#include "Protection.h"
#include "QtDialogs.h"
#include "ScriptedDialogs.h"
#include "SettingsStore.h"
#include "TestSupport.h"
#include "frmEdit.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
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
#include <QTimer>
#include <memory>

namespace {

int Px(double twips) {
    return TwipsToPixels(twips);
}

class EditorWindowTest : public IsolatedTest {
protected:
    void SetUp() override {
        IsolatedTest::SetUp();
        QApplication::setQuitOnLastWindowClosed(false);
        store_ = std::make_unique<IniSettingsStore>(SettingsFilePath(AppTitle()));
    }
    void TearDown() override {
        window_.reset();
        store_.reset();
        IsolatedTest::TearDown();
    }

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
        QCoreApplication::processEvents();
        return *window_;
    }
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
    Protection protection_{StoredPassword(), ProtectionFile(ProtectionFilePath(), dialogs_)};
    std::unique_ptr<frmEdit> window_;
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
        if (auto* button = qobject_cast<QAbstractButton*>(p.control)) {
            EXPECT_EQ(button->text(), p.caption);
        }
        if (auto* label = qobject_cast<QLabel*>(p.control)) {
            EXPECT_EQ(label->text(), p.caption);
        }
    }
    EXPECT_EQ(w.Controls().Lbl[0]->pos(), QPoint(Px(240), Px(1080)));
    EXPECT_EQ(w.Controls().Lbl[0]->text(), "&1. Date:");
    EXPECT_EQ(w.Controls().Lbl[0]->buddy(), w.Controls().DateBox);
    EXPECT_EQ(w.Controls().Lbl[1]->text(), "&2. Messages:");
    EXPECT_EQ(w.Controls().Lbl[1]->buddy(), w.Controls().MessageBox);
    EXPECT_EQ(w.Controls().Lbl[5]->text(), "&4. Activate:");
    EXPECT_EQ(w.Controls().Lbl[5]->buddy(), w.Controls().Cmb);
    EXPECT_EQ(w.Controls().Cmb->count(), 5);
    EXPECT_EQ(w.Controls().Cmb->itemText(4), "Once");
    EXPECT_EQ(w.Controls().HWarn->maximum(), 49);
    EXPECT_EQ(w.Controls().HWarn->pageStep(), 7);
    EXPECT_EQ(w.Controls().HPos->pageStep(), 5);
    EXPECT_EQ(w.windowTitle(), AppTitle() + " Editor");
    EXPECT_FALSE(w.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(w.minimumSize(), w.maximumSize());

    struct Entry {
        QAction* action;
        const char* text;
        QKeySequence keys;
    };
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
    for (int n = 7; n <= 11; ++n)
        EXPECT_FALSE(w.Controls().miF[n]->isVisible());
    EXPECT_FALSE(w.Controls().miR[1]->isEnabled());
    EXPECT_TRUE(w.Controls().miR[3]->isEnabled());
    EXPECT_TRUE(w.Controls().Cmd[5]->isEnabled());
}

TEST_F(EditorWindowTest, TypingNavigatingAndTheEnterKey) {
    frmEdit& w = Open(FourEventFile());
    EXPECT_EQ(w.Controls().Lbl[3]->text(), "Current Record: 1 of 4");
    EXPECT_EQ(w.Controls().DateBox->text(), "Jan 05, 1997");
    EXPECT_EQ(w.windowTitle(), AppTitle() + " Editor [four.tms]");
    EXPECT_TRUE(w.Controls().miR[1]->isEnabled());

    w.Controls().HPos->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(w.Controls().Lbl[3]->text(), "Current Record: 2 of 4");
    EXPECT_EQ(w.Controls().MessageBox->toPlainText(), "Dentist");
    EXPECT_EQ(w.Controls().Cmb->currentIndex(), Monthly);

    // Enter in the date box moves on to the message box and adds nothing.
    w.Controls().DateBox->setFocus();
    w.Controls().DateBox->selectAll();
    QTest::keyClicks(w.Controls().DateBox, "Jan 5");
    QTest::keyClick(w.Controls().DateBox, Qt::Key_Return);
    EXPECT_TRUE(w.Controls().MessageBox->hasFocus());
    EXPECT_EQ(w.Controls().DateBox->text(), "Jan 5");
    QTest::keyClicks(w.Controls().MessageBox->viewport(), "<b>x</b>");
    EXPECT_TRUE(w.Core().RecChanged());

    // Daily disables the backdated warning; the label follows the warning days.
    w.Controls().Cmb->setCurrentIndex(Daily);
    EXPECT_FALSE(w.Controls().Chk[2]->isEnabled());
    w.Controls().HWarn->setValue(2);
    EXPECT_EQ(w.Controls().Lbl[2]->text(), "&3. Warn in advance: 2 days");

    w.Controls().HPos->setValue(4);
    EXPECT_EQ(w.Controls().Lbl[3]->text(), "Current Record: 4 of 4");
    const auto stored = EventRecord::FromBytes(*w.Core().WorkingCopy().Read(3));
    EXPECT_EQ(stored.Date, "Jan051996");
    EXPECT_EQ(TrimSpaces(stored.Message), "<b>x</b>Dentist");
    EXPECT_EQ(stored.Activate, Daily);
    EXPECT_EQ(stored.Warn, 2);
}

TEST_F(EditorWindowTest, EachNumberedLabelComesJustBeforeItsControlInTheFocusOrder) {
    frmEdit& w = Open();
    const auto c = w.Controls();
    const std::vector<QWidget*> expected{c.DateBox, c.MessageBox, c.HWarn,  c.Cmb,    c.Chk[1],
                                         c.Chk[2],  c.Chk[3],     c.Cmd[0], c.Cmd[1], c.Cmd[2],
                                         c.Cmd[3],  c.Cmd[4],     c.Cmd[5], c.Cmd[6], c.HPos};
    EXPECT_FALSE(c.Chk[3]->isEnabled()); // Yearly: Tab passes it over
    QWidget* at = c.DateBox;
    for (std::size_t i = 1; i < expected.size(); ++i) {
        if (!expected[i]->isEnabled())
            continue;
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
    w.Controls().MessageBox->setPlainText(QString(999, 'a'));
    w.Controls().MessageBox->moveCursor(QTextCursor::End);
    QTest::keyClick(w.Controls().MessageBox->viewport(),
                    Qt::Key_Return); // two bytes on file: too many
    EXPECT_EQ(w.Controls().MessageBox->toPlainText(), QString(999, 'a'));
    QTest::keyClick(w.Controls().MessageBox->viewport(), Qt::Key_B);
    QTest::keyClick(w.Controls().MessageBox->viewport(), Qt::Key_B);
    EXPECT_EQ(w.Controls().MessageBox->toPlainText(), QString(999, 'a') + "b");
    EXPECT_EQ(w.Core().Fields().message, QString(999, 'a') + "b");
}

TEST_F(EditorWindowTest, HintsAndThePopUpMenu) {
    frmEdit& w = Open();
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(w.Controls().Cmd[1], &enter);
    EXPECT_EQ(w.Controls().Lbl[4]->text(), "Opens a file.");
    QApplication::sendEvent(w.Controls().Chk[3], &enter);
    EXPECT_EQ(w.Controls().Lbl[4]->text(), "Use this options to enable automatic clean up.");
    // Over the date label the line stays; the bare background asks for F1.
    QTest::mouseMove(w.Controls().Lbl[0]);
    EXPECT_EQ(w.Controls().Lbl[4]->text(), "Use this options to enable automatic clean up.");
    QTest::mouseMove(w.centralWidget(), QPoint(Px(3700), Px(3300)));
    EXPECT_EQ(w.Controls().Lbl[4]->text(), "Press F1 for help.");

    QTest::mouseClick(w.Controls().DateBox, Qt::RightButton);
    EXPECT_FALSE(w.Controls().mnPop->isVisible());
    QTest::mousePress(w.Controls().Cmd[0], Qt::RightButton);
    EXPECT_TRUE(w.Controls().mnPop->isVisible());
    w.Controls().mnPop->hide();
}

TEST_F(EditorWindowTest, ClosingAsksAndTheLastWindowSavesTheSettings) {
    frmEdit& w = Open(FourEventFile());
    w.Controls().DateBox->setText("Feb 2, 1997");
    dialogs_.Then(MsgAnswer::Cancel);
    EXPECT_FALSE(w.close());
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(dialogs_.Messages().back().message.text, "Save changes?");
    mainOpen_ = false;
    settings_.EditorRecentFiles[3] = "kept";
    dialogs_.Then(MsgAnswer::No);
    w.FileCommand(12); // Quit Editor
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(closedCalls_, 1);
    IniSettingsStore written(SettingsFilePath(AppTitle()));
    EXPECT_TRUE(written.Read("Editor", "Left", "").has_value());
    EXPECT_TRUE(QDir(TempFolderPath()).entryList({"~tm*"}, QDir::Files).isEmpty());
}

TEST_F(EditorWindowTest, APlaceOffEveryScreenComesBackToOne) {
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
    const QPoint arrow(bar->width() - 3, bar->height() / 2);
    w.Controls().DateBox->setText("not a date");
    dialogs_.ClearCalls();
    QTest::mousePress(bar, Qt::LeftButton, {}, arrow);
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
    EXPECT_EQ(bar->value(), 4);
    EXPECT_EQ(dialogs_.Messages().size(), 1u);
}

// A modal box takes the release of a press on either scroll bar: the press ends when it opens.
TEST_F(EditorWindowTest, AModalBoxEndsAHeldArrow) {
    frmEdit& w = Open(FourEventFile());
    for (QScrollBar* bar : {w.Controls().HWarn, w.Controls().HPos}) {
        bar->setValue(bar->minimum());
        QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(bar->width() - 3, bar->height() / 2));
        QTimer::singleShot(0, &w, [&w] {
            QDialog box(&w);
            box.setModal(true);
            QTimer::singleShot(50, &box, &QDialog::accept);
            box.exec();
        });
        QTest::qWait(100);
        const int atClose = bar->value();
        QTest::qWait(700);
        EXPECT_EQ(bar->value(), atClose) << (bar == w.Controls().HPos ? "HPos" : "HWarn");
        EXPECT_LT(bar->value(), bar->maximum());
        QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(bar->width() - 3, bar->height() / 2));
    }
}

// The menus' keys reach the menus from the text boxes too, which would take some of them for
// themselves (Ctrl+A selects all, Ctrl+D deletes a character).
TEST_F(EditorWindowTest, MenuKeysWinInTheTextBoxes) {
    for (int box : {DateBox, MessageBox}) {
        SCOPED_TRACE(box);
        frmEdit& w = Open(FourEventFile());
        w.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
        const frmEditControls c = w.Controls();
        QWidget* focus = box == DateBox ? static_cast<QWidget*>(c.DateBox) : c.MessageBox;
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
            focus->setFocus();
            QTest::keyClick(focus, k.keys.key(), k.keys.keyboardModifiers());
            QObject::disconnect(counting);
            EXPECT_EQ(triggered, 1) << k.entry->text().toStdString();
        }
    }
}

} // namespace
