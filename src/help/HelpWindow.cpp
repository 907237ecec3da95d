#include "HelpWindow.h"

#include "HelpTopics.h"
#include "WindowLook.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QSplitter>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>

HelpWindow::HelpWindow(const QString& path, QWidget* parent) : QWidget(parent, Qt::Window) {
    setWindowTitle(QStringLiteral("Help"));
    resize(760, 540);
    if (path.isEmpty()) {
        missingText_ = QStringLiteral("The help file \"") + HelpFile::FileName +
                       QStringLiteral("\" was not found. It was looked for here:\n") +
                       HelpFile::Candidates().join('\n');
    } else if (QString error; auto loaded = HelpFile::Load(path, &error)) {
        file_ = std::move(*loaded);
        if (file_.Topics().empty())
            missingText_ =
                QStringLiteral("The help file ") + path + QStringLiteral(" holds no topics.");
    } else {
        missingText_ =
            QStringLiteral("The help file ") + path + QStringLiteral(" cannot be read: ") + error;
    }

    contentsButton = new QPushButton(QStringLiteral("&Contents"), this);
    backButton = new QPushButton(QStringLiteral("< &Back"), this);
    forwardButton = new QPushButton(QStringLiteral("&Forward >"), this);
    contentsButton->setToolTip(QStringLiteral("Alt+Home"));
    backButton->setToolTip(QStringLiteral("Alt+Left"));
    forwardButton->setToolTip(QStringLiteral("Alt+Right"));
    auto* searchLabel = new QLabel(QStringLiteral("&Search:"), this);
    searchBox = new QLineEdit(this);
    searchBox->setPlaceholderText(QStringLiteral("words to find in every topic"));
    searchBox->setClearButtonEnabled(true);
    searchLabel->setBuddy(searchBox);
    results = new QListWidget(this);
    page = new QTextBrowser(this);
    page->setOpenLinks(false);
    page->setTextInteractionFlags(Qt::TextBrowserInteraction);

    auto* bar = new QHBoxLayout;
    bar->addWidget(contentsButton);
    bar->addWidget(backButton);
    bar->addWidget(forwardButton);
    bar->addStretch();
    auto* left = new QWidget(this);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->addWidget(searchLabel);
    leftLayout->addWidget(searchBox);
    leftLayout->addWidget(results);
    auto* splitter = new QSplitter(this);
    splitter->addWidget(left);
    splitter->addWidget(page);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({220, 540});
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(splitter);
    setTabOrder(searchBox, results);
    setTabOrder(results, page);
    setTabOrder(page, contentsButton);

    connect(contentsButton, &QPushButton::clicked, this, &HelpWindow::Contents);
    connect(backButton, &QPushButton::clicked, this, &HelpWindow::Back);
    connect(forwardButton, &QPushButton::clicked, this, &HelpWindow::Forward);
    connect(page, &QTextBrowser::anchorClicked, this, &HelpWindow::FollowLink);
    connect(searchBox, &QLineEdit::textChanged, this, &HelpWindow::RunSearch);
    // Enter opens the result that Up and Down chose (the first one until they choose).
    connect(searchBox, &QLineEdit::returnPressed, this,
            [this] { OpenResult(qMax(0, results->currentRow())); });
    connect(results, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* item) { OpenResult(results->row(item)); });
    searchBox->installEventFilter(this);

    auto shortcut = [this](const QKeySequence& keys, const std::function<void()>& action) {
        auto* s = new QShortcut(keys, this);
        connect(s, &QShortcut::activated, this, action);
    };
    shortcut(QKeySequence(Qt::ALT | Qt::Key_Left), [this] { Back(); });
    shortcut(QKeySequence(Qt::ALT | Qt::Key_Right), [this] { Forward(); });
    shortcut(QKeySequence(Qt::ALT | Qt::Key_Home), [this] { Contents(); });
    shortcut(QKeySequence(Qt::Key_F1), [this] { Go(HelpTopics::HelpWindow, true); });
    shortcut(QKeySequence(QKeySequence::Find), [this] {
        searchBox->setFocus();
        searchBox->selectAll();
    });
    auto* close = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(close, &QShortcut::activated, this, &QWidget::close);

    Go(HelpTopics::Contents, false);
    RunSearch();
}

HelpWindow::~HelpWindow() = default;

void HelpWindow::ShowTopic(int number) {
    // A window that opens starts a history of its own: Back must not lead to a page the user
    // never saw.
    if (!isVisible()) {
        back_.clear();
        forward_.clear();
    }
    Go(number, isVisible());
    JoinModalBox();
    // The first opening chooses a place itself, frame included: a window manager left to place
    // it may put the inner area at the screen's corner, or ask the user to place it.
    if (!testAttribute(Qt::WA_Moved)) {
        const QWidget* front = QApplication::activeWindow();
        const QScreen* screen = front ? front->screen() : QGuiApplication::primaryScreen();
        if (screen) {
            const QRect area = screen->availableGeometry();
            PlaceWindowFrame(this, area.topLeft() + QPoint(qMax(0, area.width() - width()) / 2,
                                                           qMax(0, area.height() - height()) / 2));
        }
    }
    if (isMinimized())
        showNormal();
    else
        show();
    raise();
    activateWindow();
}

void HelpWindow::Back() {
    Step(back_, forward_);
}

void HelpWindow::Forward() {
    Step(forward_, back_);
}

// One step through the history: the last of from is shown, the current page goes onto to.
void HelpWindow::Step(std::vector<int>& from, std::vector<int>& to) {
    if (from.empty())
        return;
    to.push_back(current_);
    const int number = from.back();
    from.pop_back();
    Go(number, false);
}

void HelpWindow::Contents() {
    Go(HelpTopics::Contents, true);
}

void HelpWindow::RunSearch() {
    results->clear();
    const QString query = searchBox->text();
    // Without a query the list is the table of contents: every topic in file order.
    if (query.trimmed().isEmpty()) {
        for (const HelpTopic& topic : file_.Topics()) {
            auto* item = new QListWidgetItem(topic.title, results);
            item->setData(Qt::UserRole, topic.number);
        }
        results->setCurrentRow(0);
        return;
    }
    for (int number : file_.Search(query)) {
        auto* item = new QListWidgetItem(file_.Topic(number)->title, results);
        item->setData(Qt::UserRole, number);
    }
    if (results->count() == 0)
        new QListWidgetItem(QStringLiteral("(no topic holds these words)"), results);
    results->setCurrentRow(0);
}

void HelpWindow::OpenResult(int row) {
    QListWidgetItem* item = results->item(row);
    if (!item || !item->data(Qt::UserRole).isValid())
        return;
    Go(item->data(Qt::UserRole).toInt(), true);
    // Show where the first word stands.
    const QStringList words = searchBox->text().simplified().split(' ', Qt::SkipEmptyParts);
    if (!words.isEmpty())
        page->find(words.constFirst());
}

void HelpWindow::Go(int number, bool record) {
    if (!file_.Topic(number))
        number = file_.Topic(HelpTopics::Contents) ? HelpTopics::Contents : 0;
    if (record && current_ != 0 && number != current_) {
        back_.push_back(current_);
        forward_.clear();
    }
    current_ = number;
    if (const HelpTopic* topic = file_.Topic(number)) {
        page->setHtml(file_.Html(number));
        setWindowTitle(QStringLiteral("Help - ") + topic->title);
    } else {
        page->setPlainText(missingText_);
        setWindowTitle(QStringLiteral("Help"));
    }
    UpdateButtons();
}

void HelpWindow::FollowLink(const QUrl& url) {
    if (url.scheme() != QLatin1String("topic"))
        return;
    bool ok = false;
    const int number = url.path().toInt(&ok);
    if (ok)
        Go(number, true);
}

void HelpWindow::UpdateButtons() {
    backButton->setEnabled(!back_.empty());
    forwardButton->setEnabled(!forward_.empty());
}

bool HelpWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == searchBox && event->type() == QEvent::KeyPress) {
        // Up and Down walk the results without leaving the search box.
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Down || key == Qt::Key_Up) {
            const int row = results->currentRow() + (key == Qt::Key_Down ? 1 : -1);
            if (row >= 0 && row < results->count())
                results->setCurrentRow(row);
            return true;
        }
    }
    if (event->type() == QEvent::Hide && watched->isWidgetType()) {
        // A box the window has joined closes: back to the box it waits over, or on its own.
        auto closing = std::find(boxes_.begin(), boxes_.end(), static_cast<QWidget*>(watched));
        if (closing != boxes_.end()) {
            watched->removeEventFilter(this);
            boxes_.erase(closing);
            Rehome();
        }
    }
    return QWidget::eventFilter(watched, event);
}

// A modal box blocks every window but its own children: while one waits, the help window
// becomes one of them, and leaves it before the box closes (and would take it along). Boxes
// opened over boxes are kept innermost last.
void HelpWindow::JoinModalBox() {
    QWidget* box = QApplication::activeModalWidget();
    if (!box || box == this || isAncestorOf(box) ||
        std::find(boxes_.begin(), boxes_.end(), box) != boxes_.end())
        return;
    box->installEventFilter(this);
    boxes_.push_back(box);
    Rehome();
}

// The parent is the innermost box still open, or none.
void HelpWindow::Rehome() {
    boxes_.erase(std::remove_if(boxes_.begin(), boxes_.end(),
                                [](const QPointer<QWidget>& box) { return box.isNull(); }),
                 boxes_.end());
    QWidget* parent = boxes_.empty() ? nullptr : boxes_.back().data();
    if (parentWidget() == parent)
        return;
    const QPoint place = pos();
    const QSize size = this->size();
    const bool shown = isVisible();
    // A window never placed yet has no place to keep: its first opening still chooses one.
    const bool placed = testAttribute(Qt::WA_Moved);
    setParent(parent, Qt::Window);
    // A change of parent hides the window; it comes back where it was, frame and title bar
    // included, without taking the focus from the box the user is answering.
    resize(size);
    if (placed)
        PlaceWindowFrame(this, place);
    if (!shown)
        return;
    const bool quiet = testAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_ShowWithoutActivating, true);
    show();
    setAttribute(Qt::WA_ShowWithoutActivating, quiet);
}
