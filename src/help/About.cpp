/*
 * Builds a modal box of fixed size, laid out in twips that Px converts, with one text label that
 * serves two texts. The constructor creates the widgets and ends with ShowText, which fills that
 * label according to acknowledgements_. A double-click on the lower picture reaches eventFilter,
 * which flips the flag and has the label filled again. OK, Esc and the window's close button all
 * end in OkClick, so the box closes as accepted.
 */
#include "About.h"

#include "DialogService.h"
#include "HelpTopics.h"
#include "HiddenTexts.h"
#include "Twips.h"

#include <QEvent>
#include <QFont>
#include <QFrame>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>

namespace {

QLabel* Picture(QWidget* parent, int left, int top) {
    auto* image = new QLabel(parent);
    image->setPixmap(QPixmap(QStringLiteral(":/help/tamsel.xpm")));
    // Stretches the pixmap to the label, so the picture fills the 480-twip square whatever its own
    // size.
    image->setScaledContents(true);
    image->setGeometry(Px(left), Px(top), Px(480), Px(480));
    return image;
}

} // namespace

About::About(DialogService& dialogs, QWidget* parent) : QDialog(parent), dialogs_(dialogs) {
    // A fixed border, no minimise or maximise button; as a dialog of its window it stays out of
    // the taskbar.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("About ") + AppTitle());
    setModal(true);
    auto* f1 = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(f1, &QShortcut::activated, this, &About::HelpKey);
    setFixedSize(Px(5520), Px(4020));

    Img[0] = Picture(this, 240, 240);

    Lbl[0] = new QLabel(Heading(), this);
    QFont heading(QStringLiteral("MS Sans Serif"));
    heading.setPointSizeF(9.75);
    heading.setBold(true);
    Lbl[0]->setFont(heading);
    Lbl[0]->move(Px(1020), Px(240));
    Lbl[0]->adjustSize();

    Lbl[1] = new QLabel(this);
    Lbl[1]->setGeometry(Px(1020), Px(720), Px(3735), Px(1600));
    Lbl[1]->setWordWrap(true);

    Line1 = new QFrame(this);
    Line1->setFrameShape(QFrame::HLine);
    Line1->setFrameShadow(QFrame::Sunken);
    Line1->setLineWidth(1);
    Line1->setMidLineWidth(0);
    // Starting at 240 and 5520 - 480 = 5040 wide, the line ends at 5280, which leaves the same 240
    // margin on the right.
    Line1->setGeometry(Px(240), Px(2520), Px(5520 - 480), 2);

    Img[2] = Picture(this, 240, 2880);
    Img[2]->setToolTip(QStringLiteral("Double-click for the acknowledgements"));
    Img[2]->installEventFilter(this);

    Cmd_OK = new QPushButton(QStringLiteral("OK"), this);
    Cmd_OK->setGeometry(Px(5520 - 240 - 1215), Px(240), Px(1215), Px(375));
    Cmd_OK->setDefault(true);
    connect(Cmd_OK, &QPushButton::clicked, this, &About::OkClick);

    // Has to come after Lbl[1] is made, since ShowText reads and sets that label's font.
    ShowText();
}

QString About::Heading() {
    return AppTitle().left(5) + QStringLiteral(" (TM) for Windows 95");
}

// Relies on the form of the title: its first five characters are shown as the name and its last
// four as the version.
QString About::InformationText() {
    return AppTitle().left(5) + QStringLiteral(", the desktop date reminder\nVersion ") +
           AppTitle().right(4);
}

QString About::AcknowledgementsText() {
    return QStringLiteral("Built on Qt 6, used under the GNU Lesser General Public License v3,\n"
                          "and libsodium, under the ISC licence.\n"
                          "The tests use GoogleTest, under the BSD 3-Clause licence.");
}

void About::ToggleText() {
    acknowledgements_ = !acknowledgements_;
    ShowText();
}

void About::ShowText() {
    QFont font = Lbl[1]->font();
    font.setBold(!acknowledgements_);
    Lbl[1]->setFont(font);
    Lbl[1]->setAlignment(acknowledgements_ ? Qt::AlignHCenter | Qt::AlignTop
                                           : Qt::AlignLeft | Qt::AlignTop);
    Lbl[1]->setText(acknowledgements_ ? AcknowledgementsText() : InformationText());
}

void About::OkClick() {
    dialogs_.SetPointer(Pointer::Busy);
    accept();
}

// QDialog also calls this when the window is closed from its title bar.
void About::reject() {
    // Esc presses OK.
    OkClick();
}

void About::showEvent(QShowEvent* event) {
    // Centred on the screen: (screen - box) / 2 each way.
    if (QScreen* screen = this->screen()) {
        const QRect area = screen->geometry();
        // On a screen that starts at x = 1920 and is 1920 wide, a box 400 wide goes to 1920 + 760
        // = 2680; without area.x() it would land on the first screen.
        move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
    }
    QDialog::showEvent(event);
}

bool About::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Img[2] && event->type() == QEvent::MouseButtonDblClick) {
        ToggleText();
        // The double-click stops here and the label never sees it.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void About::HelpKey() {
    // F1 does nothing while no help callback is set.
    if (help_)
        help_(HelpTopics::AboutBox);
}
