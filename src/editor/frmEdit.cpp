/*
 * Builds the event editor's fixed-size window and links its controls to the editor core. Input
 * goes from a control's signal or a menu entry to core_, and the window's display, focus and
 * selection methods let the core read and write the controls. syncing_ is set while the window
 * itself changes a field or the position bar, so that the resulting signals are not taken for user
 * input. The buttons and the pop-up menu lead into the same command methods as the menu bar. Once
 * CloseSteps has finished, closed_ lets later close events straight through.
 */
#include "frmEdit.h"

#include "CodePage.h"
#include "Desktop.h"
#include "HiddenTexts.h"
#include "MenuTable.h"
#include "Options.h"
#include "RecentFileMenu.h"
#include "RecentFiles.h"
#include "SettingsStore.h"
#include "Twips.h"
#include "WindowLook.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <limits>

namespace {

// The user's text as it would be stored: a line break takes two bytes there.
qsizetype StoredLength(QStringView text) {
    // QString holds a line break as one unit, so each one adds a second: two letters with a line
    // break between them count as 4.
    return text.size() + text.count(QLatin1Char('\n'));
}

// Copies the services with only the dialogs replaced. The values are matched to the members of
// EditorServices by position, so the order here must follow that struct.
EditorServices WithDialogs(const EditorServices& s, DialogService& dialogs) {
    return {s.clock,  dialogs,  s.beeper,      s.settings,   s.tempFolder,
            s.import, s.writer, s.currentFile, s.copyAccess, s.recoveryFolder};
}

// One edit of a text box, as the box may keep it: the text put in at `at` in place of `length`
// characters, without the characters that the code page lacks and cut to the room left.
struct TakenEdit {
    // Positions and lengths count UTF-16 units of the text after the edit.
    qsizetype at = 0;
    qsizetype length = 0;
    QString kept;
    QString refused; // the characters left out, each once
    // Set when the room ran out. What follows that point is neither kept nor listed in refused.
    bool cut = false;
};

// before is what the box held, after what it holds now; room is the most it may hold as stored.
TakenEdit TakeEdit(const QString& before, const QString& after, qsizetype room) {
    // Finds the edit as whatever lies between the common start and the common end of both texts.
    // From "abcd" to "abXcd", prefix is 2 and suffix is 2, so the edit is one character at 2.
    const qsizetype most = std::min(before.size(), after.size());
    qsizetype prefix = 0;
    while (prefix < most && before[prefix] == after[prefix])
        ++prefix;
    qsizetype suffix = 0;
    // The limit of most - prefix keeps the start and the end from overlapping. From "aa" to "aaa",
    // prefix is 2 and suffix must stay 0, which leaves one inserted character; without the limit,
    // suffix would count the same letters again.
    while (suffix < most - prefix &&
           before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix])
        ++suffix;
    TakenEdit edit;
    edit.at = prefix;
    edit.length = after.size() - prefix - suffix;
    // The unchanged text is charged first and the insertion gets the rest. With 998 of 1000 used,
    // a letter fits, but a line break after it needs 2 with only 1 left, so the edit is cut there.
    qsizetype left = room - StoredLength(QStringView(after).first(prefix)) -
                     StoredLength(QStringView(after).last(suffix));
    const QStringView inserted = QStringView(after).sliced(prefix, edit.length);
    for (qsizetype i = 0; i < inserted.size(); ++i) {
        // A character beyond U+FFFF is two UTF-16 units but one character.
        const qsizetype units = inserted[i].isHighSurrogate() && i + 1 < inserted.size() ? 2 : 1;
        const QStringView c = inserted.sliced(i, units);
        // The loop adds one more, so a surrogate pair moves i on by two in all.
        i += units - 1;
        // A pair is refused without asking InAnsi, which is given a single unit.
        if (units == 2 || !InAnsi(c[0])) {
            if (!edit.refused.contains(c))
                edit.refused += c;
            continue;
        }
        const qsizetype size = StoredLength(c);
        // The first character that does not fit ends the loop, even if a later one is smaller, so
        // nothing is kept from beyond a gap.
        if (size > left) {
            edit.cut = true;
            break;
        }
        left -= size;
        edit.kept += c;
    }
    return edit;
}

} // namespace

// core_ is given this window before BuildControls has run, so its constructor must not use the
// controls. The pop-up lambda is different: it reads mnPop only when it is called, after
// BuildMenus has set it.
frmEdit::frmEdit(EditorWindowServices services, QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                              Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      services_(std::move(services)), dialogs_(services_.core.dialogs, this),
      core_(WithDialogs(services_.core, dialogs_), *this),
      popupOpener_([](QWidget*) { return true; }, [this](QPoint at) { mnPop->popup(at); }, this,
                   PopupMenuOpener::MenuKey::Ignored) {
    setObjectName(QStringLiteral("frmEdit"));
    // Closing does not delete the object, so closed_ can still be asked afterwards, as
    // RequestClose does.
    setAttribute(Qt::WA_DeleteOnClose, false);
    // Wiring comes last: it needs the controls to exist, and the starting values set while
    // building then raise no calls into core_.
    BuildControls();
    BuildMenus();
    WireControls();
    // The designed client area under the menu bar; the window cannot be resized.
    centralWidget()->setFixedSize(Px(6720), Px(4455));
    // The window takes its size from its contents, and these have a fixed size.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

frmEdit::~frmEdit() = default;

frmEditControls frmEdit::Controls() const {
    return {Cmd, Lbl, HPos, HWarn, DateBoxControl, MessageControl, Cmb, Chk, mnPop,
            miF, miR, miH,  Pop};
}

// Places and sizes are given in twips, which PlaceTwips and Px turn into pixels.
void frmEdit::BuildControls() {
    auto* background = new QWidget(this);
    background->setObjectName(QStringLiteral("background"));
    background->setFont(DesignFont(8.25));
    // Qt reports pointer moves without a pressed button only to widgets with tracking on. The
    // background's hint depends on such moves, because eventFilter passes over its Enter event.
    background->setMouseTracking(true);
    setCentralWidget(background);

    // Created in the order the keyboard focus moves through them: each numbered label just
    // before the control it names.
    const std::array<const char*, 7> captions{"&Update",   "&Open",     "&Save",    "&Quit",
                                              "&New Rec.", "&Del Rec.", "Du&p Rec."};
    const std::array<double, 7> lefts{3840, 120, 1200, 2280, 3480, 4560, 5640};
    // Starts at 1, as Cmd[0] is created further down, after the fields it follows in the focus
    // order.
    for (int i = 1; i <= 6; ++i) {
        Cmd[i] = new QPushButton(QString::fromLatin1(captions[i]), background);
        PlaceTwips(Cmd[i], lefts[i], 0, 972, 372);
    }
    Ln = new QFrame(background);
    Ln->setFrameShape(QFrame::HLine);
    Ln->setFrameShadow(QFrame::Plain);
    PlaceTwips(Ln, 0, 352, 6720, 16);

    Lbl[3] = new QLabel(background);
    PlaceTwips(Lbl[3], 240, 480, 3255, 495);
    Lbl[3]->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    HPos = new QScrollBar(Qt::Horizontal, background);
    PlaceTwips(HPos, 240, 720, 3255, 255);
    // A single position to begin with; ShowPosition raises the maximum.
    HPos->setRange(1, 1);
    HPos->setPageStep(5);
    HPos->setSingleStep(1);
    // A drag moves once, where it ends, as a click does.
    HPos->setTracking(false);
    HPos->setFocusPolicy(Qt::StrongFocus);

    Lbl[0] = new QLabel(QStringLiteral("&1. Date:"), background);
    Lbl[0]->move(Px(240), Px(1080));
    DateBoxControl = new QLineEdit(background);
    PlaceTwips(DateBoxControl, 240, 1320, 3255, 285);
    DateBoxControl->setProperty("tag", QStringLiteral("0"));
    // The ampersand in a label works as a key only through a buddy: Alt+1 moves the focus to the
    // date box.
    Lbl[0]->setBuddy(DateBoxControl);

    Lbl[1] = new QLabel(QStringLiteral("&2. Messages:"), background);
    Lbl[1]->move(Px(240), Px(1680));
    MessageControl = new QPlainTextEdit(background);
    PlaceTwips(MessageControl, 240, 1920, 3255, 2055);
    MessageControl->setProperty("tag", QStringLiteral("1"));
    MessageControl->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    MessageControl->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab moves to the next control and so cannot be typed into a message.
    MessageControl->setTabChangesFocus(true);
    Lbl[1]->setBuddy(MessageControl);

    Lbl[2] = new QLabel(background);
    PlaceTwips(Lbl[2], 3840, 480, 2655, 525);
    Lbl[2]->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    HWarn = new QScrollBar(Qt::Horizontal, background);
    PlaceTwips(HWarn, 3840, 720, 2655, 255);
    HWarn->setRange(0, 49);
    HWarn->setPageStep(7);
    HWarn->setSingleStep(1);
    HWarn->setFocusPolicy(Qt::StrongFocus);
    Lbl[2]->setBuddy(HWarn);

    Lbl[5] = new QLabel(QStringLiteral("&4. Activate:"), background);
    Lbl[5]->move(Px(3840), Px(1320));
    Cmb = new QComboBox(background);
    PlaceTwips(Cmb, 4920, 1260, 1575, 315);
    // The order is part of the data: the index, 0 for Yearly to 4 for Once, is the activate value
    // that ShowFields sets and SetActivate receives.
    Cmb->addItems({QStringLiteral("Yearly"), QStringLiteral("Monthly"), QStringLiteral("Weekly"),
                   QStringLiteral("Daily"), QStringLiteral("Once")});
    Cmb->setEditable(false);
    // A wheel turn on the way past must not take the focus, and with it the choice.
    Cmb->setFocusPolicy(Qt::StrongFocus);
    Lbl[5]->setBuddy(Cmb);

    const std::array<const char*, 4> checks{"", "&5. Enabled.", "&6. Backdated warning.",
                                            "&7. Automatic Clean Up."};
    // The index is also the number that SetCheck receives. The tops come to 1800, 2280 and 2760
    // twips.
    for (int i = 1; i <= 3; ++i) {
        Chk[i] = new QCheckBox(QString::fromLatin1(checks[i]), background);
        PlaceTwips(Chk[i], 3840, 1800 + 480 * (i - 1), 2655, 375);
    }

    Cmd[0] = new QPushButton(QString::fromLatin1(captions[0]), background);
    PlaceTwips(Cmd[0], 3840, 3480, 2655, 495);

    Lbl[4] = new QLabel(background);
    PlaceTwips(Lbl[4], 0, 4200, 6735, 255);
    Lbl[4]->setFrameStyle(QFrame::Box | QFrame::Plain);
    Lbl[4]->setLineWidth(1);

    // The captions that were placed with move still need a size of their own. The labels placed
    // with PlaceTwips keep a fixed size while their text changes.
    for (QLabel* label : Lbl) {
        label->setAttribute(Qt::WA_TranslucentBackground);
        if (label->text().startsWith(QLatin1Char('&')) && label != Lbl[2])
            label->adjustSize();
    }
    // The buttons along the top come after the fields in the focus order.
    setTabOrder(Chk[3], Cmd[0]);
    // Carries the chain on from Cmd[0], which follows the last check box, through to Cmd[6].
    for (int i = 0; i < 6; ++i)
        setTabOrder(Cmd[i], Cmd[i + 1]);
}

// The entry constants have two uses: the command methods compare against them, and miF and miR are
// indexed by them. Renumbering one therefore affects both.
void frmEdit::BuildMenus() {
    constexpr auto CTRL = Qt::ControlModifier;
    using namespace EditorFileMenu;
    static constexpr MenuEntry fileMenu[]{Command(New, "&New"),
                                          Command(Open, "&Open...", CTRL | Qt::Key_O),
                                          Command(Save, "&Save", CTRL | Qt::Key_S),
                                          Command(SaveAs, "Save &As...", CTRL | Qt::Key_A),
                                          Separator(4),
                                          Command(SetAsDefault, "Set As De&fault"),
                                          Separator(6),
                                          RecentFilesPlace(),
                                          Command(Quit, "&Quit Editor", CTRL | Qt::Key_Q)};
    static constexpr MenuEntry recordsMenu[]{
        Command(EditorRecordsMenu::New, "&New", CTRL | Qt::Key_N),
        Command(EditorRecordsMenu::Delete, "&Delete", CTRL | Qt::Key_D, MenuEntry::StartsDisabled),
        Separator(2),
        Command(EditorRecordsMenu::Find, "&Find...", CTRL | Qt::Key_F),
        Command(EditorRecordsMenu::FindNext, "F&ind Next", Qt::Key_F3),
        Separator(5),
        Command(EditorRecordsMenu::Duplicate, "Du&plicate")};
    static constexpr MenuEntry helpMenu[]{
        Command(EditorHelpMenu::Contents, "&Contents"), Separator(1),
        Command(EditorHelpMenu::About, "&About...", Qt::ShiftModifier | Qt::Key_F1)};
    static constexpr MenuEntry popupMenu[]{
        Command(EditorPopupMenu::Update, "&Update"), Separator(1),
        Command(EditorPopupMenu::Find, "&Find..."), Separator(3),
        Command(EditorPopupMenu::SetAsDefault, "&Set As Default")};

    mnF = AddMenu(menuBar(), "&File", fileMenu, miF, this, [this](int n) { FileCommand(n); });
    mnR = AddMenu(menuBar(), "&Records", recordsMenu, miR, this,
                  [this](int n) { RecordsCommand(n); });
    mnH = AddMenu(menuBar(), "&Help", helpMenu, miH, this, [this](int i) { HelpCommand(i); });
    for (QMenu* menu : {mnF, mnR, mnH})
        connect(menu, &QMenu::aboutToShow, this, [this] { core_.SetHelpHint(); });

    // Not part of the menu bar: popupOpener_ shows it, and IsMenuShortcut does not look through
    // it.
    mnPop = new QMenu(this);
    BuildMenu(mnPop, popupMenu, Pop, this, [this](int i) { PopupCommand(i); });
}

// Handlers that pass a value on to core_ do nothing while syncing_ is set. Without that test,
// showing another event would come back to the core as a series of edits.
void frmEdit::WireControls() {
    for (int i = 0; i <= 6; ++i)
        connect(Cmd[i], &QPushButton::clicked, this, [this, i] { ButtonClick(i); });
    connect(DateBoxControl, &QLineEdit::textChanged, this, &frmEdit::DateEdited);
    connect(MessageControl, &QPlainTextEdit::textChanged, this, &frmEdit::MessageEdited);
    connect(Cmb, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!syncing_)
            core_.SetActivate(index);
    });
    for (int i = 1; i <= 3; ++i)
        connect(Chk[i], &QCheckBox::toggled, this, [this, i](bool checked) {
            if (!syncing_)
                core_.SetCheck(i, checked);
        });
    connect(HWarn, &QScrollBar::valueChanged, this, [this](int value) {
        if (!syncing_)
            core_.SetWarn(value);
    });
    connect(HPos, &QScrollBar::valueChanged, this, [this](int value) {
        if (syncing_)
            return;
        // The core may answer by putting the bar back through ShowPosition, and syncing_ keeps
        // that change from arriving here a second time. If 5 was asked for and the bar then stands
        // at 4, the step was taken back.
        core_.SetPosition(value);
        // A step that was taken back is not repeated while the arrow stays pressed.
        if (HPos->value() != value)
            EndScrollPresses();
    });

    // Status hints on pointer moves, the pop-up menu and the Enter key of the date box.
    centralWidget()->installEventFilter(this);
    popupOpener_.Watch(centralWidget());
    for (QLabel* label : Lbl)
        popupOpener_.Watch(label);
    for (int i = 1; i <= 3; ++i)
        popupOpener_.Watch(Chk[i]);
    for (QPushButton* button : Cmd)
        popupOpener_.Watch(button);
    // The message box receives its pointer events through its viewport, so the filter for hints
    // goes there; the filter for keys goes on the box itself below.
    for (QWidget* widget :
         std::initializer_list<QWidget*>{DateBoxControl, MessageControl->viewport(), Lbl[0], Lbl[1],
                                         Lbl[2], Lbl[3], Lbl[4], Lbl[5], Chk[1], Chk[2], Chk[3]})
        widget->installEventFilter(this);
    for (QPushButton* button : Cmd)
        button->installEventFilter(this);
    // The text boxes would claim keys such as Ctrl+A for themselves; the menus' keys win.
    MessageControl->installEventFilter(this);
    // The arrows of the scroll bars, and the wheel only where the focus is.
    for (QWidget* widget : std::initializer_list<QWidget*>{HPos, HWarn, Cmb})
        widget->installEventFilter(this);
}

// A box that opens while a scroll bar's arrow is held takes the release, so the scroll bar
// would repeat its step for ever: the press ends here instead.
void frmEdit::EndScrollPresses() {
    for (QScrollBar* bar : {HPos, HWarn}) {
        // The release the scroll bar will never see; it stops the repeat and lets go of the
        // slider.
        const QPointF inside(bar->width() / 2.0, bar->height() / 2.0);
        QMouseEvent release(QEvent::MouseButtonRelease, inside, bar->mapToGlobal(inside),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        // sendEvent delivers at once, so the press is over before the caller goes on.
        QCoreApplication::sendEvent(bar, &release);
    }
}

// The whole combination has to match, modifiers included. Disabled entries count as well, and
// entries of submenus are not looked at.
bool frmEdit::IsMenuShortcut(const QKeyEvent* key) const {
    const QKeySequence typed(key->keyCombination());
    for (const QMenu* menu : {mnF, mnR, mnH})
        for (const QAction* action : menu->actions())
            if (!action->shortcut().isEmpty() &&
                action->shortcut().matches(typed) == QKeySequence::ExactMatch)
                return true;
    return false;
}

bool frmEdit::event(QEvent* event) {
    // Qt sends this when a modal dialog blocks the window, which is when a held arrow would lose
    // its release.
    if (event->type() == QEvent::WindowBlocked)
        EndScrollPresses();
    return QMainWindow::event(event);
}

// The message box's text with its line breaks as LF; unlike toPlainText() it keeps
// non-breaking spaces. Positions in it are the box's cursor positions.
QString frmEdit::MessageText() const {
    // The raw text marks the end of a paragraph with U+2029 and a break inside one with U+2028.
    // Each is replaced one for one, so positions do not shift.
    QString text = MessageControl->document()->toRawText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    return text;
}

// What is shown is what is stored: a character the code page lacks is not taken, and an edit
// that would pass the box's limit keeps what fits, as a length-limited box does.
void frmEdit::TellNotTaken(const QString& refused, bool cut) {
    // Refused characters take the status line even if the text was cut as well; either way there
    // is a single beep.
    if (!refused.isEmpty())
        ShowStatus(QLatin1Char('"') + refused +
                   QStringLiteral("\" not taken: an event file cannot hold it."));
    else if (cut)
        ShowStatus(QStringLiteral("A message holds at most ") + QString::number(MessageLength) +
                   QStringLiteral(" characters."));
    if (!refused.isEmpty() || cut)
        services_.core.beeper.Beep();
}

void frmEdit::DateEdited(const QString& text) {
    if (syncing_)
        return;
    // The core still holds the date from before this edit, which makes it the text to compare
    // with. The room is the largest qsizetype, so a date is not cut, only cleared of characters
    // that the code page lacks.
    const TakenEdit edit =
        TakeEdit(core_.Fields().date, text, std::numeric_limits<qsizetype>::max());
    if (!edit.refused.isEmpty()) {
        syncing_ = true;
        // If 3, a refused character and 4 are pasted after "12", the box is set to "1234" and the
        // cursor to 4, just behind the kept part.
        DateBoxControl->setText(text.left(edit.at) + edit.kept + text.mid(edit.at + edit.length));
        DateBoxControl->setCursorPosition(int(edit.at + edit.kept.size()));
        syncing_ = false;
        TellNotTaken(edit.refused, false);
    }
    // Read from the box again, because the text argument may still contain the refused characters.
    core_.SetDate(DateBoxControl->text());
}

// The box holds at most 1000 bytes as stored.
void frmEdit::MessageEdited() {
    if (syncing_)
        return;
    const QString text = MessageText();
    // Compares with the message the core holds from before the edit, in the same LF form that
    // MessageText gives.
    const TakenEdit edit = TakeEdit(core_.Fields().message, text, MessageLength);
    if (edit.refused.isEmpty() && !edit.cut) {
        core_.SetMessage(text);
        return;
    }
    // The correction below raises textChanged too, and without this flag it would start this
    // method again.
    syncing_ = true;
    QTextCursor cursor(MessageControl->document());
    // One step for Undo with the edit it mends.
    cursor.joinPreviousEditBlock();
    // Selects just the inserted part, so that insertText replaces it with what may be kept and the
    // text around it stays untouched.
    cursor.setPosition(int(edit.at));
    cursor.setPosition(int(edit.at + edit.length), QTextCursor::KeepAnchor);
    cursor.insertText(edit.kept);
    cursor.endEditBlock();
    // insertText leaves this cursor behind the kept text; handing it to the box moves the visible
    // cursor there.
    MessageControl->setTextCursor(cursor);
    syncing_ = false;
    TellNotTaken(edit.refused, edit.cut);
    // The core gets the text as corrected, so the next edit is compared with what the box really
    // shows.
    core_.SetMessage(MessageText());
}

bool frmEdit::Load(const QString& currentFile) {
    Place();
    show();
    if (!core_.Load(currentFile)) {
        closed_ = true;
        close();
        return false;
    }
    return true;
}

// At the stored place, kept on a screen that is there: a place saved on a second screen that
// is gone now would leave the window out of sight.
void frmEdit::Place() {
    const AppSettingsValues& settings = services_.core.settings;
    // The size is the same client area that the constructor fixes.
    PlaceAtStoredPlace(this, settings.EditorLeft, settings.EditorTop, QSize(Px(6720), Px(4455)));
}

void frmEdit::TakePlacement() {
    // Where the desktop does not say where the window is, the kept place stays.
    if (!WindowPlacesKnown())
        return;
    AppSettingsValues& settings = services_.core.settings;
    // Only the settings in memory change here; CloseSteps is what writes them to the store.
    settings.EditorLeft = TwipsPosition(PixelsToTwips(x()));
    settings.EditorTop = TwipsPosition(PixelsToTwips(y()));
}

void frmEdit::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    // A minimised or maximised window does not stand at the place to return to, so its position is
    // not taken.
    if (IsNormalState(this))
        TakePlacement();
}

// --- Commands ---

void frmEdit::FileCommand(int n) {
    using namespace EditorFileMenu;
    switch (n) {
    case New:
        core_.FileNew();
        break;
    case Open:
        core_.FileOpen();
        break;
    case Save:
    case SaveAs:
        // The argument tells Save As from a plain Save.
        core_.FileSave(n == SaveAs);
        break;
    case SetAsDefault:
        core_.SetAsDefault();
        break;
    case FirstRecent:
    case FirstRecent + 1:
    case FirstRecent + 2:
    case LastRecent:
        // Turns the entry into a number counted from 1, as k is in ShowRecentFiles: FirstRecent
        // gives 1 and FirstRecent + 2 gives 3.
        core_.OpenRecent(n - FirstRecent + 1);
        break;
    case Quit:
        // Two steps can stop this: QuitSteps here, and then MayClose, which CloseSteps asks when
        // close() reaches closeEvent.
        if (core_.QuitSteps())
            close();
        break;
    default:
        break;
    }
}

void frmEdit::RecordsCommand(int n) {
    using namespace EditorRecordsMenu;
    switch (n) {
    case New:
        core_.RecordNew();
        break;
    case Delete:
        core_.RecordDelete();
        break;
    case Find:
    case FindNext:
        // True starts a new search from Find, false goes on with Find Next.
        core_.Find(n == Find);
        break;
    case Duplicate:
        core_.RecordDuplicate();
        break;
    default:
        break;
    }
}

// Either callback may be left unset, and its entry then does nothing.
void frmEdit::HelpCommand(int i) {
    if (i == EditorHelpMenu::Contents && services_.openHelp)
        services_.openHelp();
    else if (i == EditorHelpMenu::About && services_.openAbout)
        services_.openAbout();
}

void frmEdit::ButtonClick(int i) {
    // Update is the buttons' own; the others run an entry of the File or the Records menu.
    static constexpr std::array<int, 7> entry{0,
                                              EditorFileMenu::Open,
                                              EditorFileMenu::Save,
                                              EditorFileMenu::Quit,
                                              EditorRecordsMenu::New,
                                              EditorRecordsMenu::Delete,
                                              EditorRecordsMenu::Duplicate};
    // The focus leaves the button before the command runs, so a command that places the focus
    // itself has the last word.
    FocusBox(TextBox::Date);
    if (i == EditorButton::Update)
        core_.Update();
    else if (i > EditorButton::Update && i <= EditorButton::Quit)
        FileCommand(entry[std::size_t(i)]);
    else if (i > EditorButton::Quit && i <= EditorButton::DuplicateRecord)
        RecordsCommand(entry[std::size_t(i)]);
}

// Update goes through ButtonClick and so moves the focus to the date box first; the other two run
// their menu command directly.
void frmEdit::PopupCommand(int i) {
    if (i == EditorPopupMenu::Update)
        ButtonClick(EditorButton::Update);
    else if (i == EditorPopupMenu::Find)
        RecordsCommand(EditorRecordsMenu::Find);
    else if (i == EditorPopupMenu::SetAsDefault)
        FileCommand(EditorFileMenu::SetAsDefault);
}

// --- Closing ---

bool frmEdit::CloseSteps(bool ask) {
    // The question comes before anything is changed, so a refusal leaves the window and the
    // working copy as they were.
    if (ask && !core_.MayClose())
        return false;
    DialogService& dialogs = services_.core.dialogs;
    dialogs.SetPointer(Pointer::Busy);
    if (IsNormalState(this))
        TakePlacement();
    core_.Discard();
    // While another window is open, writing the settings is left out here. An unset
    // otherWindowOpen counts as no other window.
    if (!services_.otherWindowOpen || !services_.otherWindowOpen()) {
        SaveSettingsAndProtection(services_.store, services_.core.settings, services_.protection,
                                  false);
    }
    dialogs.SetPointer(Pointer::Normal);
    // From here on closeEvent accepts without running these steps again.
    closed_ = true;
    return true;
}

void frmEdit::CloseKeepingChanges() {
    if (closed_)
        return;
    // Must come before CloseSteps, which calls core_.Discard. Passing false leaves out the
    // question, and close() then goes straight through because closed_ is set.
    core_.KeepForRecovery();
    CloseSteps(false);
    close();
}

// True when the window is closed already or closes now, false when the close was refused.
bool frmEdit::RequestClose() {
    if (closed_)
        return true;
    return close();
}

void frmEdit::closeEvent(QCloseEvent* event) {
    // A close that starts at the window's own button runs the steps here. After Load has failed or
    // CloseKeepingChanges has run them, closed_ is already set.
    if (!closed_ && !CloseSteps()) {
        event->ignore();
        return;
    }
    event->accept();
    // The callback is the last step, so no member is used after it returns.
    if (services_.closed)
        services_.closed();
}

// --- Keys, hints and the pop-up menu ---

void frmEdit::keyPressEvent(QKeyEvent* event) {
    // Only F1 without modifiers opens help, as Shift+F1 is the shortcut of About.
    if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier && services_.openHelp) {
        services_.openHelp();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

// An empty result means that the widget has no hint, and eventFilter then leaves the status line
// as it is. The order of buttons must follow the indexes of Cmd.
QString frmEdit::HintOf(QObject* watched) const {
    static const std::array<const char*, 7> buttons{
        "Updates current record.",   "Opens a file.",         "Saves the current data into a file.",
        "Quits the Editor.",         "Creates a new record.", "Deletes current record.",
        "Duplicates current record."};
    for (int i = 0; i <= 6; ++i)
        if (watched == Cmd[i])
            return QString::fromLatin1(buttons[i]);
    if (watched == centralWidget())
        return QStringLiteral("Press F1 for help.");
    if (watched == DateBoxControl)
        return QStringLiteral("Enter a valid date.");
    if (watched == MessageControl->viewport())
        return QStringLiteral("Enter message to display.");
    if (watched == Lbl[2])
        return QStringLiteral(
            "Adjusts the number of days in advance you want to be notified of this event.");
    if (watched == Lbl[3])
        return QStringLiteral("Record position indicator.");
    if (watched == Lbl[5])
        return QStringLiteral("Sets message activation frequency.");
    if (watched == Chk[1])
        return QStringLiteral("Check this option to enable this event.");
    if (watched == Chk[2])
        return QStringLiteral("Check this option for backdated warning of this event.");
    if (watched == Chk[3])
        return QStringLiteral("Use this options to enable automatic clean up.");
    return {};
}

// Returning true ends the event here. What breaks out of the switch goes on to the base class and
// then to the widget as usual.
bool frmEdit::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::Enter:
    // For the background the Enter test comes first, so the cast to QMouseEvent is reached only
    // for a move.
    case QEvent::MouseMove: {
        // A move over a control without a hint of its own reaches the background too.
        if (watched == centralWidget() &&
            (event->type() == QEvent::Enter ||
             centralWidget()->childAt(static_cast<QMouseEvent*>(event)->position().toPoint())))
            break;
        const QString hint = HintOf(watched);
        if (!hint.isEmpty())
            ShowStatus(hint);
        break;
    }
    // A text box that accepts this event claims the key. Stopping it here unaccepted lets the menu
    // have it, so Ctrl+A in the message box means Save As and not select all.
    case QEvent::ShortcutOverride:
        if ((watched == DateBoxControl || watched == MessageControl) &&
            IsMenuShortcut(static_cast<QKeyEvent*>(event))) {
            event->ignore();
            return true;
        }
        break;
    case QEvent::Wheel:
        // A turn of the wheel over a list or a scroll bar on the way elsewhere changes nothing.
        if ((watched == HPos || watched == HWarn || watched == Cmb) &&
            !static_cast<QWidget*>(watched)->hasFocus()) {
            event->ignore();
            return true;
        }
        break;
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        // Qt's horizontal scroll bar turns Left and Right round; here Right is the next event
        // and one more day.
        if ((watched == HPos || watched == HWarn) &&
            (key->key() == Qt::Key_Left || key->key() == Qt::Key_Right) &&
            !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
            // Takes one single step and raises valueChanged, so a key follows the same path into
            // core_ as a click on the arrow.
            static_cast<QScrollBar*>(watched)->triggerAction(
                key->key() == Qt::Key_Right ? QAbstractSlider::SliderSingleStepAdd
                                            : QAbstractSlider::SliderSingleStepSub);
            return true;
        }
        // Covers both the Return key and the Enter key of the number pad.
        if (watched == DateBoxControl &&
            (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            FocusBox(TextBox::Message);
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QMainWindow::eventFilter(watched, event);
}

// --- EditorView ---

void frmEdit::ShowFields(const EditorFields& fields) {
    // The texts are set only when they differ, because setText and setPlainText would reset the
    // cursor and the undo history even for equal text. The check boxes and the bar need no such
    // test, as setting an equal value changes nothing.
    syncing_ = true;
    if (DateBoxControl->text() != fields.date)
        DateBoxControl->setText(fields.date);
    if (MessageText() != fields.message)
        MessageControl->setPlainText(fields.message);
    if (Cmb->currentIndex() != fields.activate)
        Cmb->setCurrentIndex(fields.activate);
    Chk[1]->setChecked(fields.enabled);
    Chk[2]->setChecked(fields.backDated);
    Chk[3]->setChecked(fields.cleanUp);
    HWarn->setValue(fields.warn);
    syncing_ = false;
}

void frmEdit::ShowPosition(qint32 value, qint32 maximum) {
    syncing_ = true;
    // The maximum goes first because setValue limits its argument to the range. Going from 5 of 5
    // to 6 of 6, the other order would leave the bar at 5.
    HPos->setMaximum(maximum);
    HPos->setValue(value);
    syncing_ = false;
}

void frmEdit::ShowCounter(const QString& text) {
    Lbl[3]->setText(text);
}

void frmEdit::ShowWarnLabel(const QString& text) {
    Lbl[2]->setText(text);
}

void frmEdit::ShowStatus(const QString& text) {
    Lbl[4]->setText(text);
}

void frmEdit::ShowCaption(const QString& text) {
    setWindowTitle(text);
}

void frmEdit::EnableDeleteAndFind(bool enabled) {
    miR[EditorRecordsMenu::Delete]->setEnabled(enabled);
    miR[EditorRecordsMenu::Find]->setEnabled(enabled);
}

void frmEdit::EnableChecks(bool backDated, bool cleanUp) {
    Chk[2]->setEnabled(backDated);
    Chk[3]->setEnabled(cleanUp);
}

void frmEdit::ShowRecentFiles(const RecentFiles& list, int count) {
    // With a count of 2, entries 1 and 2 are shown and 3 and 4 are hidden. Hidden entries get a
    // text too, so the list is read at indexes 0 to 3 whatever the count is.
    for (int k = 1; k <= 4; ++k) {
        QAction* item = miF[EditorFileMenu::FirstRecent - 1 + k];
        item->setVisible(k <= count);
        item->setText(RecentMenuText(RecentFileCaption(k, list[std::size_t(k - 1)])));
    }
    miF[11]->setVisible(count > 0);
}

std::optional<TextBox> frmEdit::FocusedBox() const {
    // The window's own focus widget: the editor need not be the active window.
    const QWidget* focus = focusWidget();
    if (focus == DateBoxControl)
        return TextBox::Date;
    // The focus may also lie on a child of the message box, which still counts as the box.
    if (focus == MessageControl || (focus && MessageControl->isAncestorOf(focus)))
        return TextBox::Message;
    return std::nullopt;
}

void frmEdit::FocusBox(TextBox box) {
    if (box == TextBox::Date)
        DateBoxControl->setFocus(Qt::OtherFocusReason);
    else
        MessageControl->setFocus(Qt::OtherFocusReason);
}

BoxSelection frmEdit::Selection(TextBox box) const {
    if (box == TextBox::Date) {
        // Asked first because selectionStart gives -1 when nothing is selected; the cursor
        // position with length 0 is returned then.
        if (DateBoxControl->hasSelectedText())
            return {DateBoxControl->selectionStart(), int(DateBoxControl->selectedText().size())};
        return {DateBoxControl->cursorPosition(), 0};
    }
    const QTextCursor cursor = MessageControl->textCursor();
    // Without a selection both ends equal the cursor position, so the length comes out as 0.
    // Positions agree with those in MessageText.
    return {cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart()};
}

void frmEdit::Select(TextBox box, int start, int length) {
    if (box == TextBox::Date) {
        DateBoxControl->setSelection(start, length);
        return;
    }
    QTextCursor cursor = MessageControl->textCursor();
    // The first call sets the anchor and the second moves only the cursor, which selects the text
    // between them. Both positions must lie within the text.
    cursor.setPosition(start);
    cursor.setPosition(start + length, QTextCursor::KeepAnchor);
    MessageControl->setTextCursor(cursor);
}
