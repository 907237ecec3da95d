#pragma once

#include "HelpFile.h"

#include <QPointer>
#include <QWidget>
#include <vector>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTextBrowser;
class QUrl;

// The program's help window: one topic of the help file at a time, with its contents, links,
// back and forward, and a search over all topics. Opened by F1 anywhere in the program, also
// while a modal box waits: the window then joins that box, so the box does not block it.
class HelpWindow final : public QWidget {
    Q_OBJECT

public:
    // Reads the help file at path; an empty path or a file that cannot be read shows a page that
    // says so.
    explicit HelpWindow(const QString& path, QWidget* parent = nullptr);
    ~HelpWindow() override;

    // Shows, raises and activates the window at topic; the contents when the topic is not there.
    void ShowTopic(int number);
    int CurrentTopic() const { return current_; }

    void Back();
    void Forward();
    void Contents();
    // Fills the result list with the topics that hold every word of the search box.
    void RunSearch();
    void OpenResult(int row);

    const HelpFile& File() const { return file_; }
    bool HasFile() const { return !file_.Topics().empty(); }

    QPushButton* contentsButton = nullptr;
    QPushButton* backButton = nullptr;
    QPushButton* forwardButton = nullptr;
    QLineEdit* searchBox = nullptr;
    QListWidget* results = nullptr;
    QTextBrowser* page = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Go(int number, bool record);
    void Step(std::vector<int>& from, std::vector<int>& to);
    void FollowLink(const QUrl& url);
    void UpdateButtons();
    void JoinModalBox();
    void Rehome();

    HelpFile file_;
    QString missingText_;
    int current_ = 0;
    std::vector<int> back_;
    std::vector<int> forward_;
    std::vector<QPointer<QWidget>> boxes_; // the modal boxes joined, innermost last
};
