#pragma once

#include <QPointer>
#include <QString>
#include <functional>

class About;
class DialogService;
class HelpWindow;
class QWidget;

// The program's one help window, made on first use and kept for the run, and the About box,
// made anew for each opening. Windows reach both through the owner of the windows.
class HelpService {
public:
    // helpFile: the help file's path; empty for the lookup of HelpFile::Find.
    explicit HelpService(DialogService& dialogs, QString helpFile = {});
    ~HelpService();
    HelpService(const HelpService&) = delete;
    HelpService& operator=(const HelpService&) = delete;

    // Opens the help window at topic, also while a modal box waits.
    void ShowTopic(int topic);
    // Help > About...: the hourglass while the box is built, then the box, modal to parent.
    void ShowAbout(QWidget* parent);

    // The help window once it exists; null before.
    HelpWindow* Window() const;
    // For tests: called with the About box just before it is shown modally.
    void SetAboutProbe(std::function<void(About&)> probe) { aboutProbe_ = std::move(probe); }

private:
    DialogService& dialogs_;
    QString helpFile_;
    QPointer<HelpWindow> window_;
    std::function<void(About&)> aboutProbe_;
};
